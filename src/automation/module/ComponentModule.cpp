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
#include "values/Values.h"

#include "consolidated/ConsolidatedStatement.h"
#include "context/OpenDatabase.h"
#include "windows/StatementWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <vector>

using tavorin::automation::ClassDescription;
using tavorin::automation::ClassFactory;
using tavorin::automation::DispatchObject;
using tavorin::automation::RunSettingValue;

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
QVector<tavorin::automation::ErrorNumber> errorNumbers() {
    using tavorin::ComponentError;
    using tavorin::automation::DispatchException;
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
        {ComponentError::InvalidUseOfNull, QStringLiteral("invalid use of null")},
        {429, QStringLiteral("the ProgID is not registered, or the class cannot be created")},
        {DispatchException::ObjectDoesNotSupport,
         QStringLiteral("object doesn't support this property or method")},
        {DispatchException::WrongNumberOfArguments,
         QStringLiteral("wrong number of arguments or invalid property assignment")},
        {ComponentError::DataAccess,
         QStringLiteral("operation is not allowed when the connection or recordset is closed "
                        "(or open)")},
        {ComponentError::ReportEngine,
         QStringLiteral("report engine: a template that cannot be read, a refused logon, a "
                        "parameter that cannot take its value")},
        {ComponentError::Database,
         QStringLiteral("database: the driver's or the server's error, in its words")},
    };
}

DispatchObject::ErrorInfo translateError(std::exception_ptr error) {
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

// Everything the component needs before its first object: the error reading of the
// call machinery, the folder beside the module for its templates and settings, the
// setting that the summary header prints, and an application object for its windows.
void prepareComponent() {
    // After TavorinUninitialize the next object opens the windowing again.
    if (QCoreApplication::instance() == nullptr) {
        tavorin::automation::HostApplication::ensure(tavorin::context().run.unattended);
        if (tavorin::context().run.unattended) {
            tavorin::automation::TerminalProgress::installWhenOnTerminal();
        }
    }
    static bool prepared = false;
    if (prepared) {
        return;
    }
    DispatchObject::setErrorTranslator(translateError);
    DispatchObject::setBeforeCall(prepareComponent);
    // Whatever the component keeps between requests goes with its application object, so
    // a host may close it and open it again any number of times, and a host that ends
    // without releasing its connection object still has the connection closed before the
    // database driver's own state is gone.
    tavorin::automation::HostApplication::setBeforeShutdown([] {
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

int copyOut(const QString& value, char* buffer, int size) {
    const QByteArray utf8 = value.toUtf8();
    if (buffer != nullptr && size > 0) {
        const int n = static_cast<int>(std::min<qsizetype>(utf8.size(), size - 1));
        std::memcpy(buffer, utf8.constData(), static_cast<size_t>(n));
        buffer[n] = '\0';
    }
    return static_cast<int>(utf8.size());
}

} // namespace

extern "C" {

TAVORIN_API int DllRegisterServer(void) {
    try {
        const QString path = modulePath();
        if (path.isEmpty()) {
            return TAVORIN_E_MODULE;
        }
        return tavorin::automation::Registry::registerClasses(classes(), typeLibrary, typeLibraryId,
                                                              path)
                       .isEmpty()
                   ? TAVORIN_OK
                   : TAVORIN_E_REGISTRY;
    } catch (...) {
        return TAVORIN_E_REGISTRY;
    }
}

TAVORIN_API int DllUnregisterServer(void) {
    try {
        return tavorin::automation::Registry::unregisterClasses(classes()).isEmpty()
                   ? TAVORIN_OK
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
        tavorin::automation::HostApplication::shutdown();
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
        tavorin::RunSettings& run = tavorin::context().run;
        const auto setFlag = [&text](bool& setting) {
            const std::optional<bool> flag = RunSettingValue::flag(text);
            if (!flag) {
                return TAVORIN_E_TYPEMISMATCH;
            }
            setting = *flag;
            return TAVORIN_OK;
        };
        if (key == QLatin1String("Unattended")) {
            return setFlag(run.unattended);
        } else if (key == QLatin1String("CheckAdmission")) {
            return setFlag(run.checkAdmission);
        } else if (key == QLatin1String("PdfPath")) {
            run.pdfPath = text;
        } else if (key == QLatin1String("TextPath")) {
            run.textPath = text;
        } else if (key == QLatin1String("ReportsWritten")) {
            const std::optional<int> count = RunSettingValue::count(text);
            if (!count) {
                return TAVORIN_E_TYPEMISMATCH;
            }
            run.reportsWritten = *count;
        } else if (key == QLatin1String("Printer")) {
            run.printer = text;
        } else if (key == QLatin1String("PrintMode")) {
            if (!text.isEmpty() && text.compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0 &&
                text.compare(QLatin1String("text"), Qt::CaseInsensitive) != 0) {
                return TAVORIN_E_TYPEMISMATCH;
            }
            run.printMode = text;
        } else if (key == QLatin1String("PrintShown")) {
            return setFlag(run.printShown);
        } else if (key == QLatin1String("PrintedJobs")) {
            // Only clearing: the jobs are what the scheduler said.
            if (!text.isEmpty()) {
                return TAVORIN_E_TYPEMISMATCH;
            }
            run.printedJobs.clear();
        } else if (key == QLatin1String("Reprint")) {
            const std::optional<int> number = RunSettingValue::count(text);
            if (!number || *number < 0) {
                return TAVORIN_E_TYPEMISMATCH;
            }
            run.reprintNumber = *number;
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
        const tavorin::RunSettings& run = tavorin::context().run;
        if (key == QLatin1String("Unattended")) {
            return copyOut(run.unattended ? QStringLiteral("1") : QStringLiteral("0"), buffer,
                           size);
        }
        if (key == QLatin1String("CheckAdmission")) {
            return copyOut(run.checkAdmission ? QStringLiteral("1") : QStringLiteral("0"), buffer,
                           size);
        }
        if (key == QLatin1String("PdfPath")) {
            return copyOut(run.pdfPath, buffer, size);
        }
        if (key == QLatin1String("TextPath")) {
            return copyOut(run.textPath, buffer, size);
        }
        if (key == QLatin1String("ReportsWritten")) {
            return copyOut(QString::number(run.reportsWritten), buffer, size);
        }
        if (key == QLatin1String("TypeLibrary")) {
            return copyOut(tavorin::automation::typeLibraryListing(
                               {typeLibrary, typeLibraryId, QStringLiteral(PRJTAVORIN_VERSION)},
                               classes(), errorNumbers()),
                           buffer, size);
        }
        if (key == QLatin1String("LastStatementError")) {
            const std::optional<tavorin::ComponentError> error = tavorin::LastStatementError();
            return copyOut(
                error
                    ? QStringLiteral("error %1: %2").arg(error->number()).arg(error->description())
                    : QString(),
                buffer, size);
        }
        if (key == QLatin1String("Printer")) {
            return copyOut(run.printer, buffer, size);
        }
        if (key == QLatin1String("PrintMode")) {
            return copyOut(run.printMode, buffer, size);
        }
        if (key == QLatin1String("PrintShown")) {
            return copyOut(run.printShown ? QStringLiteral("1") : QStringLiteral("0"), buffer,
                           size);
        }
        if (key == QLatin1String("PrintedJobs")) {
            return copyOut(tavorin::printedJobsText(), buffer, size);
        }
        if (key == QLatin1String("LastConnectionError")) {
            return copyOut(tavorin::lastConnectionError(), buffer, size);
        }
        if (key == QLatin1String("ConsolidatedArrays")) {
            const tavorin::ConsolidatedArrays& arrays = tavorin::lastConsolidatedArrays();
            if (arrays.main.isEmpty() && arrays.subreport.isEmpty()) {
                return copyOut(QString(), buffer, size);
            }
            return copyOut(QString::fromUtf8(tavorin::ConsolidatedArraysJson(arrays)), buffer,
                           size);
        }
        return TAVORIN_E_UNKNOWNNAME;
    } catch (...) {
        return TAVORIN_E_EXCEPTION;
    }
}

} // extern "C"
