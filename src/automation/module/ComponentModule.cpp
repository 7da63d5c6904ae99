// The loadable module: the component's public classes behind the in-process server
// entry points. Only the entry points are exported (see module.map); everything else
// stays inside the module, so a host that links its own copy of any library is safe.

#include "automation/ClassFactory.h"
#include "automation/DispatchException.h"
#include "automation/DispatchObject.h"
#include "automation/HostApplication.h"
#include "automation/ModuleAbi.h"
#include "automation/Registry.h"
#include "automation/RunSettingValue.h"
#include "automation/TerminalProgress.h"
#include "automation/TypeLibraryListing.h"
#include "component/clsOpenConnection.h"
#include "component/clsSOA.h"
#include "context/PrintSetup.h"
#include "context/Settings.h"
#include "context/StatementContext.h"
#include "master/clsMaster.h"
#include "values/ComponentError.h"
#include "values/Interruption.h"
#include "values/ProcessHooks.h"
#include "values/Values.h"

#include "consolidated/ConsolidatedStatement.h"
#include "context/OpenDatabase.h"
#include "textstatement/StatementTotals.h"
#include "windows/StatementWindow.h"
#include "windows/WindowsPart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <unistd.h>
#include <variant>
#include <vector>

using tavorin::ClassDescription;
using tavorin::ClassFactory;
using tavorin::DispatchObject;
using tavorin::RunSettingValue;
namespace runsetting = tavorin::runsetting;

namespace {

const QString typeLibrary = QStringLiteral("prjTavorin");
const QString typeLibraryId = QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D000}");

QString modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

const QVector<ClassDescription>& classes() {
    static const QVector<ClassDescription> list = {
        {QStringLiteral("prjTavorin.clsSOA"), QStringLiteral("clsSOA"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}"), QStringLiteral("_clsSOA"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D201}"),
         [] { return std::unique_ptr<QObject>(new tavorin::clsSOA); },
         &tavorin::clsSOA::staticMetaObject},
        {QStringLiteral("prjTavorin.clsOpenConnection"), QStringLiteral("clsOpenConnection"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D102}"),
         QStringLiteral("_clsOpenConnection"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D202}"),
         [] { return std::unique_ptr<QObject>(new tavorin::clsOpenConnection); },
         &tavorin::clsOpenConnection::staticMetaObject},
        {QStringLiteral("prjTavorin.clsMaster"), QStringLiteral("clsMaster"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D103}"), QStringLiteral("_clsMaster"),
         QStringLiteral("{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D203}"),
         [] { return std::unique_ptr<QObject>(new tavorin::clsMaster); },
         &tavorin::clsMaster::staticMetaObject},
    };
    return list;
}

// Every number a call can leave in TavorinErrorNumber, for the reference.
QVector<tavorin::ErrorNumber> errorNumbers() {
    using tavorin::ComponentError;
    using tavorin::DispatchException;
    return {
        {ComponentError::Application, QStringLiteral("invalid procedure call or argument: a "
                                                     "value or setting the component refuses")},
        {ComponentError::Overflow, QStringLiteral("overflow: a number outside its type's range")},
        {7, QStringLiteral("out of memory")},
        {ComponentError::SubscriptOutOfRange, QStringLiteral("subscript out of range")},
        {ComponentError::TypeMismatch,
         QStringLiteral("type mismatch: an argument or value that is not of the member's type")},
        {ComponentError::UserInterrupt,
         QStringLiteral("user interrupt: the host asked the running request to stop "
                        "(TavorinInterrupt); what it began is rolled back")},
        {51, QStringLiteral("internal error")},
        {53, QStringLiteral("file not found: the component module (creating an object)")},
        {ComponentError::DeviceUnavailable,
         QStringLiteral("device unavailable: a window was asked for (Show_Statement, ShowSOA "
                        "without the run setting Unattended) and no display can show it; the "
                        "text names the display and why")},
        {DispatchException::ObjectNotSet,
         QStringLiteral("object variable not set: the object was released (or never was one)")},
        {ComponentError::InvalidUseOfNull, QStringLiteral("invalid use of null")},
        {429, QStringLiteral("the ProgID is not registered, or the class cannot be created")},
        {DispatchException::ObjectDoesNotSupport,
         QStringLiteral("object doesn't support this property or method")},
        {DispatchException::WrongNumberOfArguments,
         QStringLiteral("wrong number of arguments or invalid property assignment")},
        {3021, QStringLiteral("no current record: a lookup found no row it needs, among them an "
                              "admission that is not in the billing database or not of the "
                              "request's hospital number (CheckAdmission)")},
        {3265, QStringLiteral("item not found: a procedure of the billing database does not "
                              "return a column the component reads")},
        {ComponentError::DataAccess,
         QStringLiteral("operation is not allowed when the connection or recordset is closed "
                        "(or open)")},
        {ComponentError::ReportEngine,
         QStringLiteral("report engine: a template that cannot be read, a refused logon, a "
                        "parameter that cannot take its value")},
        {ComponentError::Database,
         QStringLiteral("database: the driver's or the server's error, in its words; also "
                        "left on a clsOpenConnection whose EstablishedConnection answered "
                        "False, when the driver gave no number of its own")},
        {ComponentError::Timeout,
         QStringLiteral("time-out: a statement ran past the 120 s command time-out, or a "
                        "build waited too long for another build of the same user id")},
        {DispatchException::CallRejected,
         QStringLiteral("call rejected: a call of this thread is still running (from the "
                        "host's own event handling inside a component window), or the process "
                        "is ending")},
        {DispatchException::WrongThread,
         QStringLiteral("wrong thread: a Qt host called from a thread other than its "
                        "application's")},
    };
}

tavorin::ErrorInfo translateError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const tavorin::ComponentError& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {7, QStringLiteral("Out of memory")};
    } catch (const std::exception& e) {
        return {51, QString::fromUtf8(e.what())};
    } catch (...) {
        return {51, QStringLiteral("Internal error")};
    }
}

// A statement built without its window draws its bar on the terminal, as the window's bar
// is drawn there when the window is offscreen.
void installUnattendedProgress() {
    static bool installed = false;
    if (installed || isatty(STDERR_FILENO) == 0) {
        return;
    }
    installed = true;
    tavorin::hooks::unattendedProgress().install([](int minimum, int maximum, int value) {
        static auto* bar = new tavorin::TerminalProgress();
        if (value < 0) {
            bar->finish();
        } else {
            bar->drawValue(minimum, maximum, value);
        }
    });
}

// Everything the component needs before its first object: the error reading of the
// call machinery, the folder beside the module for its templates and settings, the
// setting that the summary header prints, and an application object for its windows.
void prepareComponent() {
    // The component's errors keep their numbers from the first step on: the windowing
    // below may already fail with one (a windows part that cannot be loaded).
    static const bool translating =
        (tavorin::hooks::errorTranslator().install(translateError), true);
    (void)translating;
    // After TavorinUninitialize the next object opens the windowing again.
    if (QCoreApplication::instance() == nullptr) {
        tavorin::HostApplication::ensure(
            tavorin::context().run.unattended,
            [](int& argc, char** argv) { tavorin::windowsPart().createApplication(argc, argv); });
        if (tavorin::context().run.unattended) {
            tavorin::TerminalProgress::installWhenOnTerminal();
        }
        installUnattendedProgress();
    }
    static bool prepared = false;
    if (prepared) {
        return;
    }
    tavorin::hooks::beforeCall().install(prepareComponent);
    tavorin::hooks::windowless().install([] { return tavorin::HostApplication::windowless(); });
    // Whatever the component keeps between requests goes with its application object, so
    // a host may close it and open it again any number of times, and a host that ends
    // without releasing its connection object still has the connection closed before the
    // database driver's own state is gone.
    tavorin::hooks::beforeShutdown().install([] {
        try {
            tavorin::StatementContext& ctx = tavorin::context();
            ctx.releaseConnection();
            ctx.CurrentReport.reset();
            tavorin::releaseConsolidatedRequest();
            tavorin::ReleaseConsolidatedMaster();
        } catch (...) {
        }
    });
    const QString path = modulePath();
    if (!path.isEmpty()) {
        tavorin::Settings::setModuleDir(QFileInfo(path).absolutePath());
    }
    // Every setting is checked before the first request runs: a value a key does not take
    // stops the component here, naming its file and line, not midway through a statement.
    tavorin::Settings::check();
    tavorin::context().VatNo = tavorin::BlankControlCharacters(tavorin::Settings::vatNo());
    prepared = true;
}

const QVector<ClassFactory*>& factories() {
    // Owned here for the module's life; the host only borrows them.
    static std::vector<std::unique_ptr<ClassFactory>> owned;
    static const QVector<ClassFactory*> list = [] {
        QVector<ClassFactory*> made;
        for (const ClassDescription& c : classes()) {
            owned.push_back(std::make_unique<ClassFactory>(c, prepareComponent));
            made.push_back(owned.back().get());
        }
        return made;
    }();
    return list;
}

// Where the run settings the host may set live in the component's run state.
using RunSettingMember = std::variant<bool tavorin::RunSettings::*, QString tavorin::RunSettings::*,
                                      int tavorin::RunSettings::*, qint64 tavorin::RunSettings::*>;

struct StoredRunSetting {
    const tavorin::RunSetting& setting;
    RunSettingMember member;
};

const StoredRunSetting storedRunSettings[] = {
    {runsetting::Unattended, &tavorin::RunSettings::unattended},
    {runsetting::CheckAdmission, &tavorin::RunSettings::checkAdmission},
    {runsetting::PdfPath, &tavorin::RunSettings::pdfPath},
    {runsetting::TextPath, &tavorin::RunSettings::textPath},
    {runsetting::PdfDestination, &tavorin::RunSettings::pdfDestination},
    {runsetting::TextDestination, &tavorin::RunSettings::textDestination},
    {runsetting::ReportsWritten, &tavorin::RunSettings::reportsWritten},
    {runsetting::Printer, &tavorin::RunSettings::printer},
    {runsetting::PrintMode, &tavorin::RunSettings::printMode},
    {runsetting::PrintShown, &tavorin::RunSettings::printShown},
    {runsetting::Reprint, &tavorin::RunSettings::reprintNumber},
};

const StoredRunSetting* storedRunSetting(const QString& name) {
    for (const StoredRunSetting& stored : storedRunSettings) {
        if (name == QLatin1String(stored.setting.name)) {
            return &stored;
        }
    }
    return nullptr;
}

// A value the table's check let through, kept in its member.
void store(tavorin::RunSettings& run, const RunSettingMember& member, const QString& text) {
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(run.*field)>;
            if constexpr (std::is_same_v<Value, bool>) {
                run.*field = RunSettingValue::flag(text).value_or(false);
            } else if constexpr (std::is_same_v<Value, QString>) {
                run.*field = text;
            } else {
                run.*field = RunSettingValue::count(text).value_or(0);
            }
        },
        member);
}

QString storedText(const tavorin::RunSettings& run, const RunSettingMember& member) {
    return std::visit(
        [&](auto field) {
            const auto& value = run.*field;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                return value ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<Value, QString>) {
                return value;
            } else {
                return QString::number(value);
            }
        },
        member);
}

// What the component reports of itself, computed each time it is read.
std::optional<QString> reportedRunSetting(const QString& key) {
    if (key == QLatin1String(runsetting::PrintedJobs.name)) {
        return tavorin::printedJobsText();
    }
    if (key == QLatin1String(runsetting::TypeLibrary.name)) {
        return tavorin::typeLibraryListing(
            {typeLibrary, typeLibraryId, QStringLiteral(PRJTAVORIN_VERSION)}, classes(),
            errorNumbers());
    }
    if (key == QLatin1String(runsetting::LastStatementError.name)) {
        const std::optional<tavorin::ComponentError> error = tavorin::LastStatementError();
        return error ? QStringLiteral("error %1: %2").arg(error->number()).arg(error->description())
                     : QString();
    }
    if (key == QLatin1String(runsetting::AmountToPay.name)) {
        return tavorin::LastAmountToPay();
    }
    if (key == QLatin1String(runsetting::LastConnectionError.name)) {
        return tavorin::lastConnectionError();
    }
    if (key == QLatin1String(runsetting::ConsolidatedArrays.name)) {
        const tavorin::ConsolidatedArrays& arrays = tavorin::lastConsolidatedArrays();
        if (arrays.main.isEmpty() && arrays.subreport.isEmpty()) {
            return QString();
        }
        return QString::fromUtf8(tavorin::ConsolidatedArraysJson(arrays));
    }
    return std::nullopt;
}

} // namespace

extern "C" {

TAVORIN_API int DllRegisterServer(void) {
    try {
        const QString path = modulePath();
        if (path.isEmpty()) {
            return TAVORIN_E_MODULE;
        }
        return tavorin::Registry::registerClasses(classes(), typeLibrary, typeLibraryId, path)
                       .isEmpty()
                   ? TAVORIN_OK
                   : TAVORIN_E_REGISTRY;
    } catch (...) {
        return TAVORIN_E_REGISTRY;
    }
}

TAVORIN_API int DllUnregisterServer(void) {
    try {
        return tavorin::Registry::unregisterClasses(classes()).isEmpty() ? TAVORIN_OK
                                                                         : TAVORIN_E_REGISTRY;
    } catch (...) {
        return TAVORIN_E_REGISTRY;
    }
}

TAVORIN_API int DllGetClassObject(const char* classId, const char* interfaceId,
                                  TavorinClassFactory** factory) {
    if (factory == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    *factory = nullptr;
    if (classId == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    if (interfaceId != nullptr && *interfaceId != '\0' &&
        std::strcmp(interfaceId, "IClassFactory") != 0) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        ClassFactory* found = ClassFactory::find(factories(), QString::fromUtf8(classId));
        if (found == nullptr) {
            return TAVORIN_E_NOTREGISTERED;
        }
        *factory = found;
        return TAVORIN_OK;
    } catch (...) {
        return TAVORIN_E_MODULE;
    }
}

TAVORIN_API int DllCanUnloadNow(void) {
    return DispatchObject::liveObjects() == 0 ? 0 : 1;
}

TAVORIN_API int TavorinModuleUninitialize(void) {
    try {
        tavorin::HostApplication::shutdown();
        return TAVORIN_OK;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinModuleInterrupt(int signal) {
    tavorin::requestInterruption(signal);
    return TAVORIN_OK;
}

TAVORIN_API int TavorinModuleSetRunSetting(const char* name, const char* value) {
    if (name == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        const QString key = QString::fromUtf8(name);
        const QString text = value == nullptr ? QString() : QString::fromUtf8(value);
        if (!RunSettingValue::mismatch(key, text).isEmpty()) {
            return TAVORIN_E_TYPEMISMATCH;
        }
        tavorin::RunSettings& run = tavorin::context().run;
        if (const StoredRunSetting* stored = storedRunSetting(key)) {
            store(run, stored->member, text);
        } else if (key == QLatin1String(runsetting::PrintedJobs.name)) {
            run.printedJobs.clear();
        } else {
            return TAVORIN_E_UNKNOWNNAME;
        }
        return TAVORIN_OK;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinModuleGetRunSetting(const char* name, char* buffer, int size) {
    if (name == nullptr) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        const QString key = QString::fromUtf8(name);
        if (const StoredRunSetting* stored = storedRunSetting(key)) {
            return RunSettingValue::copyOut(storedText(tavorin::context().run, stored->member),
                                            buffer, size);
        }
        if (const std::optional<QString> reported = reportedRunSetting(key)) {
            return RunSettingValue::copyOut(*reported, buffer, size);
        }
        return TAVORIN_E_UNKNOWNNAME;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

} // extern "C"
