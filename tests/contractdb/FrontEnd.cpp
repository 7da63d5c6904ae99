// A billing front-end cut down to one request, driving the component through its C
// interface alone, with the run settings a front-end leaves as they are (no admission
// check). It prints what the front-end gets back so that a test can compare two runs.
//
//   contractdb_frontend MODULE SERVER DATABASE statement H A USER SORTING DEPARTMENT
//                       CHOICE TEXTFILE            (CHOICE: full, summary or detailed)
//   contractdb_frontend MODULE SERVER DATABASE consolidated H A
//   contractdb_frontend MODULE SERVER DATABASE master H
//
// The password comes from TAVORIN_PASSWORD. Exit 0 when the request succeeded; otherwise 1
// with the component's error number and text on standard error.

#include "prjTavorin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TavorinVariant text(const char* value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_BSTR;
    v.value.text = const_cast<char*>(value);
    return v;
}

TavorinVariant boolean(bool value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_BOOL;
    v.value.boolValue = value ? -1 : 0;
    return v;
}

TavorinVariant i2(int value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_I2;
    v.value.i2 = static_cast<int16_t>(value);
    return v;
}

[[noreturn]] void failed(const TavorinObject* object, const char* what) {
    std::fprintf(stderr, "%s failed with error %d: %s\n", what,
                 static_cast<int>(TavorinErrorNumber(object)), TavorinErrorDescription(object));
    std::exit(1);
}

TavorinObject* create(const char* progId) {
    TavorinObject* object = nullptr;
    if (TavorinCreateObject(progId, &object) != TAVORIN_OK) {
        failed(nullptr, progId);
    }
    return object;
}

void put(TavorinObject* object, const char* name, TavorinVariant value) {
    if (TavorinInvoke(object, name, TAVORIN_INVOKE_PROPERTYPUT, &value, 1, nullptr) != TAVORIN_OK) {
        failed(object, name);
    }
}

TavorinVariant call(TavorinObject* object, const char* name, std::vector<TavorinVariant> args) {
    TavorinVariant result{};
    if (TavorinInvoke(object, name, TAVORIN_INVOKE_METHOD, args.data(),
                      static_cast<int>(args.size()), &result) != TAVORIN_OK) {
        failed(object, name);
    }
    return result;
}

std::string runSetting(const char* name) {
    const int size = TavorinGetRunSetting(name, nullptr, 0);
    if (size < 0) {
        std::fprintf(stderr, "run setting %s: %d\n", name, size);
        std::exit(1);
    }
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    TavorinGetRunSetting(name, buffer.data(), size + 1);
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// The value of a property as text, the way a front-end shows it.
std::string shown(TavorinObject* object, const char* name) {
    TavorinVariant value{};
    if (TavorinInvoke(object, name, TAVORIN_INVOKE_PROPERTYGET, nullptr, 0, &value) != TAVORIN_OK) {
        failed(object, name);
    }
    std::string out;
    switch (value.type) {
    case TAVORIN_VT_BSTR:
        out = value.value.text;
        break;
    case TAVORIN_VT_BOOL:
        out = value.value.boolValue != 0 ? "True" : "False";
        break;
    default:
        out = "(type " + std::to_string(value.type) + ")";
        break;
    }
    TavorinVariantClear(&value);
    return out;
}

const char* const masterProperties[] = {"HospitalNumber",  "Sex",
                                        "CivilStatus",     "Housestreet",
                                        "Barangay",        "Town",
                                        "BirthDate",       "Telephone",
                                        "Nationality",     "Religion",
                                        "Spouse",          "SeniorCitizen",
                                        "MiddleName",      "FirstName",
                                        "LastName",        "EmployerName",
                                        "EmployerAddress", "EmployerTelNum",
                                        "ContactName",     "ContactAddress",
                                        "ContactTelNum",   "ContactRelation",
                                        "BarangayCaptain", "SpouseName",
                                        "SpouseAddress",   "SpouseTelNum",
                                        "FatherName",      "FatherAddress",
                                        "FatherTelNum",    "MotherName",
                                        "MotherAddress",   "MotherTelNum",
                                        "SSSGSISNum",      "Occupation",
                                        "PatientStatus"};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: contractdb_frontend MODULE SERVER DATABASE FLOW ...\n");
        return 2;
    }
    const std::string flow = argv[4];
    if (TavorinRegisterServer(argv[1]) != TAVORIN_OK) {
        failed(nullptr, "registering the component");
    }
    TavorinSetRunSetting("Unattended", "1");
    const char* password = std::getenv("TAVORIN_PASSWORD");
    TavorinObject* connection = create("prjTavorin.clsOpenConnection");
    TavorinVariant opened = call(connection, "EstablishedConnection",
                                 {text(argv[2]), text(argv[3]), text(password ? password : "")});
    if (opened.type != TAVORIN_VT_BOOL || opened.value.boolValue == 0) {
        std::fprintf(stderr, "no connection: %s\n", runSetting("LastConnectionError").c_str());
        return 1;
    }

    if (flow == "statement" && argc == 12) {
        TavorinSetRunSetting("TextPath", argv[11]);
        TavorinObject* soa = create("prjTavorin.clsSOA");
        put(soa, "HospitalNumber", text(argv[5]));
        put(soa, "AdmissionNumber", text(argv[6]));
        put(soa, "UserId", text(argv[7]));
        put(soa, "SortingType", i2(std::atoi(argv[8])));
        put(soa, "DepartmentName", text(argv[9]));
        put(soa, "SummaryOnly", boolean(std::strcmp(argv[10], "summary") == 0));
        put(soa, "DetailedOnly", boolean(std::strcmp(argv[10], "detailed") == 0));
        call(soa, "Show_Statement", {});
        const std::string error = runSetting("LastStatementError");
        if (!error.empty()) {
            std::fprintf(stderr, "Show_Statement: %s\n", error.c_str());
            return 1;
        }
        TavorinRelease(soa);
    } else if (flow == "consolidated" && argc == 7) {
        TavorinObject* soa = create("prjTavorin.clsSOA");
        put(soa, "HospitalNumber", text(argv[5]));
        call(soa, "ShowSOA", {text(argv[6])});
        std::printf("%s\n", runSetting("ConsolidatedArrays").c_str());
        TavorinRelease(soa);
    } else if (flow == "master" && argc == 6) {
        TavorinObject* master = create("prjTavorin.clsMaster");
        TavorinVariant found = call(master, "OpenMasterFile", {text(argv[5]), boolean(false)});
        std::printf("found=%s\n", found.value.boolValue != 0 ? "True" : "False");
        for (const char* name : masterProperties) {
            std::printf("%s=%s\n", name, shown(master, name).c_str());
        }
        TavorinRelease(master);
    } else {
        std::fprintf(stderr, "unknown flow or wrong arguments: %s\n", flow.c_str());
        return 2;
    }
    TavorinRelease(connection);
    return 0;
}
