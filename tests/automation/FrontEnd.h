#pragma once

// What the front-end tests share: values made as a C caller makes them, one call's
// outcome as a front-end sees it, and a small reference database of their own.

#include "prjTavorin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace frontend {

inline TavorinVariant text(const char* value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_BSTR;
    v.value.text = const_cast<char*>(value);
    return v;
}

inline TavorinVariant i2(int16_t value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_I2;
    v.value.i2 = value;
    return v;
}

inline TavorinVariant i4(int32_t value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_I4;
    v.value.i4 = value;
    return v;
}

inline TavorinVariant r8(double value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_R8;
    v.value.r8 = value;
    return v;
}

inline TavorinVariant boolean(bool value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_BOOL;
    v.value.boolValue = value ? -1 : 0;
    return v;
}

inline TavorinVariant date(double value) {
    TavorinVariant v{};
    v.type = TAVORIN_VT_DATE;
    v.value.date = value;
    return v;
}

inline TavorinVariant typed(int32_t type) {
    TavorinVariant v{};
    v.type = type;
    return v;
}

// One call as the front-end sees it: the return code, the error number and text left on
// the object, and the value that came back, written out.
struct Outcome {
    int rc = 0;
    int32_t number = 0;
    std::string description;
    std::string value;

    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{rc " << o.rc << ", error " << o.number << " \"" << o.description
               << "\", value \"" << o.value << "\"}";
}

inline std::string written(const TavorinVariant& v) {
    switch (v.type) {
    case TAVORIN_VT_EMPTY:
        return "(empty)";
    case TAVORIN_VT_NULL:
        return "(null)";
    case TAVORIN_VT_I2:
        return "i2:" + std::to_string(v.value.i2);
    case TAVORIN_VT_I4:
        return "i4:" + std::to_string(v.value.i4);
    case TAVORIN_VT_R8:
    case TAVORIN_VT_DATE:
        return "r8:" + std::to_string(v.value.r8);
    case TAVORIN_VT_BOOL:
        return v.value.boolValue != 0 ? "True" : "False";
    case TAVORIN_VT_BSTR:
        return std::string("\"") + (v.value.text != nullptr ? v.value.text : "") + "\"";
    default:
        return "type " + std::to_string(v.type);
    }
}

inline Outcome invoke(TavorinObject* object, const char* member, int kind,
                      std::initializer_list<TavorinVariant> args = {}) {
    const std::vector<TavorinVariant> list(args);
    TavorinVariant result{};
    Outcome o;
    o.rc = TavorinInvoke(object, member, kind, list.empty() ? nullptr : list.data(),
                         static_cast<int>(list.size()), &result);
    o.number = TavorinErrorNumber(object);
    o.description = TavorinErrorDescription(object);
    o.value = written(result);
    TavorinVariantClear(&result);
    return o;
}

inline Outcome put(TavorinObject* object, const char* property, TavorinVariant value) {
    return invoke(object, property, TAVORIN_INVOKE_PROPERTYPUT, {value});
}

inline Outcome get(TavorinObject* object, const char* property) {
    return invoke(object, property, TAVORIN_INVOKE_PROPERTYGET);
}

inline Outcome call(TavorinObject* object, const char* method,
                    std::initializer_list<TavorinVariant> args = {}) {
    return invoke(object, method, TAVORIN_INVOKE_METHOD, args);
}

// The scratch folders of this process, removed when it ends. An atexit handler rather
// than a static object's destructor: it is registered before the component starts, so it
// runs after the component's own teardown, which still writes the registry and closes the
// database files that live in the folder.
inline std::vector<std::filesystem::path>& scratchFolders() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

inline void removeScratchFolders() {
    for (const auto& folder : scratchFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// A fresh folder of the test's own, with the registry of its own inside.
inline std::filesystem::path scratchFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    if (scratchFolders().empty()) {
        std::atexit(removeScratchFolders);
    }
    const std::filesystem::path folder = pattern;
    scratchFolders().push_back(folder);
    setenv("TAVORIN_REGISTRY", (folder / "registry.ini").c_str(), 1);
    return folder;
}

#ifdef TAVORIN_PROGRAM
// The embedded reference database, made by the tavorin program as an administrator would.
inline std::string makeDatabase(const std::filesystem::path& folder) {
    const std::filesystem::path db = folder / "db";
    const std::string command = std::string("'") + TAVORIN_PROGRAM + "' init-db '" + db.string() +
                                "' --patients 3 --transactions-per-admission 20 >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the database: %s\n", command.c_str());
        std::abort();
    }
    return "sqlite:" + db.string();
}
#endif

} // namespace frontend
