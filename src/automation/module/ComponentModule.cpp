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
#include "reportengine/PaintPart.h"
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

using namespace Qt::StringLiterals;

using tavorin::ClassDescription;
using tavorin::ClassFactory;
using tavorin::DispatchObject;
using tavorin::RunSettingValue;
namespace runsetting = tavorin::runsetting;

namespace {

const QString typeLibrary = u"prjTavorin"_s;
const QString typeLibraryId = u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D000}"_s;

// Asks the dynamic linker which file holds this very function, which gives the module's own path
// and not the host program's. Empty when the linker cannot tell; callers must check for that.
QString modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

const QVector<ClassDescription>& classes() {
    static const QVector<ClassDescription> list = {
        {u"prjTavorin.clsSOA"_s, u"clsSOA"_s, u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D101}"_s,
         u"_clsSOA"_s, u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D201}"_s,
         [] { return std::unique_ptr<QObject>(new tavorin::clsSOA); },
         &tavorin::clsSOA::staticMetaObject},
        {u"prjTavorin.clsOpenConnection"_s, u"clsOpenConnection"_s,
         u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D102}"_s, u"_clsOpenConnection"_s,
         u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D202}"_s,
         [] { return std::unique_ptr<QObject>(new tavorin::clsOpenConnection); },
         &tavorin::clsOpenConnection::staticMetaObject},
        {u"prjTavorin.clsMaster"_s, u"clsMaster"_s, u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D103}"_s,
         u"_clsMaster"_s, u"{6F1C2A40-3B7E-4D8A-9C15-2E4B7A90D203}"_s,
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
        {ComponentError::Application, u"invalid procedure call or argument: a "
                                      u"value or setting the component refuses"_s},
        {ComponentError::Overflow, u"overflow: a number outside its type's range"_s},
        {7, u"out of memory"_s},
        {ComponentError::SubscriptOutOfRange, u"subscript out of range"_s},
        {ComponentError::TypeMismatch,
         u"type mismatch: an argument or value that is not of the member's type"_s},
        {ComponentError::UserInterrupt,
         u"user interrupt: the host asked the running request to stop "
         u"(TavorinInterrupt); what it began is rolled back"_s},
        {51, u"internal error"_s},
        {53, u"file not found: the component module (creating an object)"_s},
        {ComponentError::DeviceUnavailable,
         u"device unavailable: a window was asked for (Show_Statement, ShowSOA "
         u"without the run setting Unattended) and no display can show it; the "
         u"text names the display and why"_s},
        {DispatchException::ObjectNotSet,
         u"object variable not set: the object was released (or never was one)"_s},
        {ComponentError::InvalidUseOfNull, u"invalid use of null"_s},
        {429, u"the ProgID is not registered, or the class cannot be created"_s},
        {DispatchException::ObjectDoesNotSupport,
         u"object doesn't support this property or method"_s},
        {DispatchException::WrongNumberOfArguments,
         u"wrong number of arguments or invalid property assignment"_s},
        {3021, u"no current record: a lookup found no row it needs, among them an "
               u"admission that is not in the billing database or not of the "
               u"request's hospital number (CheckAdmission)"_s},
        {3265, u"item not found: a procedure of the billing database does not "
               u"return a column the component reads"_s},
        {ComponentError::DataAccess,
         u"operation is not allowed when the connection or recordset is closed "
         u"(or open)"_s},
        {ComponentError::ReportEngine,
         u"report engine: a template that cannot be read, a refused logon, a "
         u"parameter that cannot take its value"_s},
        {ComponentError::Database,
         u"database: the driver's or the server's error, in its words; also "
         u"left on a clsOpenConnection whose EstablishedConnection answered "
         u"False, when the driver gave no number of its own"_s},
        {ComponentError::Timeout,
         u"time-out: a statement ran past the 120 s command time-out, or a "
         u"build waited too long for another build of the same user id"_s},
        {DispatchException::CallRejected,
         u"call rejected: a call of this thread is still running (from the "
         u"host's own event handling inside a component window), or the process "
         u"is ending"_s},
        {DispatchException::WrongThread,
         u"wrong thread: a Qt host called from a thread other than its "
         u"application's"_s},
    };
}

tavorin::ErrorInfo translateError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const tavorin::ComponentError& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {7, u"Out of memory"_s};
    } catch (const std::exception& e) {
        return {51, QString::fromUtf8(e.what())};
    } catch (...) {
        return {51, u"Internal error"_s};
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
        // Not even a run whose settings name a PDF paints from the start: a form report's
        // PDF is written without Qt's GUI, and a lines report's replaces the application
        // when its first page is painted.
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
    // An unattended run's plain application becomes one that paints when a report is first
    // painted, made by the paint part, which brings Qt's GUI library.
    tavorin::hooks::paintingApplication().install([](tavorin::PaintPart& part) {
        tavorin::HostApplication::ensurePainting(
            [&part](int& argc, char** argv) { part.createApplication(argc, argv); });
    });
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
            tavorin::releaseConsolidatedMaster();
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
    tavorin::context().VatNo = tavorin::blankControlCharacters(tavorin::Settings::vatNo());
    prepared = true;
}

const QVector<ClassFactory*>& factories() {
    // Owned here for the module's life; the host only borrows them.
    static std::vector<std::unique_ptr<ClassFactory>> owned;
    // Built on the first call and then fixed, one factory for each row of classes(), in the same
    // order.
    static const QVector<ClassFactory*> list = [] {
        QVector<ClassFactory*> made;
        for (const ClassDescription& c : classes()) {
            // The vector may move its unique_ptrs as it grows, but the factories stay where they
            // are on the heap, so the raw pointers gathered in made remain valid. Each factory is
            // given prepareComponent, so building the list does not itself open any windowing.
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

// Ties a setting's public name to the field that holds it. The field's type, carried by the
// variant, decides how the text is converted in store and storedText.
struct StoredRunSetting {
    const tavorin::RunSetting& setting;
    RunSettingMember member;
};

// A row here is enough for a setting to be both written and read, provided its field has one of
// the four types of RunSettingMember. A new type needs a branch in store and storedText as well.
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

// Names match exactly, upper and lower case included. Null is not yet an error: the callers go on
// to the names that have no field.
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
    // The visitor is compiled once for each field type, and the constexpr tests keep only the
    // matching conversion. A text that flag or count cannot read falls back to false or 0 without
    // a word, so the caller must check it with mismatch first. The last branch serves both int and
    // qint64 fields.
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
                return value ? u"1"_s : u"0"_s;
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
        const std::optional<tavorin::ComponentError> error = tavorin::lastStatementFailure();
        return error ? u"error %1: %2"_s.arg(error->number()).arg(error->description()) : QString();
    }
    if (key == QLatin1String(runsetting::AmountToPay.name)) {
        return tavorin::lastAmountToPay();
    }
    if (key == QLatin1String(runsetting::LastConnectionError.name)) {
        return tavorin::lastConnectionError();
    }
    if (key == QLatin1String(runsetting::ConsolidatedArrays.name)) {
        const tavorin::ConsolidatedArrays& arrays = tavorin::lastConsolidatedArrays();
        if (arrays.main.isEmpty() && arrays.subreport.isEmpty()) {
            return QString();
        }
        return QString::fromUtf8(tavorin::consolidatedArraysJson(arrays));
    }
    return std::nullopt;
}

} // namespace

extern "C" {

TAVORIN_API int DllRegisterServer(void) {
    try {
        // The registry gets the path of the file now running, and the host later loads exactly
        // that path. A module that is moved must therefore be registered again.
        const QString path = modulePath();
        if (path.isEmpty()) {
            return TAVORIN_E_MODULE;
        }
        // An empty result means success. Any other result is reduced to the return code, since
        // this interface has no place for a text.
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
    // A null or empty interface id counts as a request for IClassFactory; any other name must
    // match it exactly.
    if (interfaceId != nullptr && *interfaceId != '\0' &&
        std::strcmp(interfaceId, "IClassFactory") != 0) {
        return TAVORIN_E_INVALIDARG;
    }
    try {
        // The caller gets a pointer to a factory that the module keeps, not a new one, so it must
        // not free it. Every way out before this succeeds leaves the caller's pointer null.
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
    // Follows the COM convention: 0 says the module may be unloaded, 1 that objects are still
    // alive.
    return DispatchObject::liveObjects() == 0 ? 0 : 1;
}

TAVORIN_API int TavorinModuleUninitialize(void) {
    try {
        // The flag in prepareComponent stays set, so opening again makes a new application object
        // but does not repeat the hooks or the settings.
        tavorin::HostApplication::shutdown();
        return TAVORIN_OK;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

TAVORIN_API int TavorinModuleInterrupt(int signal) {
    // The host calls this directly, possibly from a signal handler and while a request runs on
    // another thread. Anything added here must be allowed in a signal handler: no allocation, no
    // lock, no Qt strings.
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
        // The host library checks too, but store relies on this check and the entry point can be
        // called without that library.
        if (!RunSettingValue::mismatch(key, text).isEmpty()) {
            return TAVORIN_E_TYPEMISMATCH;
        }
        // Works without prepareComponent, so the host can replay its settings right after loading
        // the module, before the application object reads any of them.
        tavorin::RunSettings& run = tavorin::context().run;
        if (const StoredRunSetting* stored = storedRunSetting(key)) {
            store(run, stored->member, text);
        } else if (key == QLatin1String(runsetting::PrintedJobs.name)) {
            // For the printed jobs, setting means emptying the list; the value itself is not kept.
            // The other reported names cannot be set and end as unknown.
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
