// tavorin: the component's own front-end. It drives the component only by ProgID and
// member name through the host library, as the billing front-end does.

#include "ArchiveCommands.h"
#include "Commands.h"
#include "HostError.h"
#include "StopSignals.h"
#include "UsageError.h"
#include "UsageTexts.h"
#include "prjTavorin.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "values/ComponentError.h"

using namespace Qt::StringLiterals;

namespace {

// A failure is one line: a driver's message may run over several, with tabs.
QByteArray oneLine(const QString& text) {
    return text.simplified().toUtf8();
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavorin;
    StopSignals::install();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!arguments.isEmpty() &&
        (arguments.front() == QLatin1String("--help") || arguments.front() == QLatin1String("-h") ||
         arguments.front() == QLatin1String("help"))) {
        std::fputs(usage::program, stdout);
        return 0;
    }
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("--version")) {
        // The program and the host library it loaded: a front-end's installation may
        // mix them after a partial upgrade.
        std::printf("tavorin %s (host library %s)\n", PRJTAVORIN_VERSION, TavorinVersion());
        return 0;
    }
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {u"register"_s, runRegister},
        {u"unregister"_s, runUnregister},
        {u"master"_s, runMaster},
        {u"statement"_s, runStatement},
        {u"consolidated"_s, runConsolidated},
        {u"init-db"_s, runInitDb},
        {u"demo"_s, runDemo},
        {u"describe"_s, runDescribe},
        {u"admissions"_s, runAdmissions},
        {u"batch"_s, runBatch},
        {u"history"_s, runHistory},
        {u"reprint"_s, runReprint},
        {u"verify"_s, runVerify},
    };
    if (arguments.isEmpty()) {
        // A usage error: the short usage and the commands, from this table, so that none
        // is left out of the list.
        QString list = u"Commands:"_s;
        qsizetype lineStart = 0;
        for (auto it = commands.begin(); it != commands.end(); ++it) {
            const QString word = it->first + (std::next(it) == commands.end() ? "." : ",");
            if (list.size() - lineStart + 1 + word.size() > 80) {
                list += QLatin1Char('\n');
                lineStart = list.size();
                list += u"  "_s + word;
            } else {
                list += QLatin1Char(' ') + word;
            }
        }
        std::fprintf(stderr, "%s\n%s\n%s", usage::brief, list.toUtf8().constData(),
                     usage::briefEnd);
        return 1;
    }
    const QString name = arguments.takeFirst();
    StopSignals::setCommand(name.toUtf8());
    const auto command = commands.find(name);
    if (command == commands.end()) {
        std::fprintf(stderr, "tavorin: unknown command \"%s\" (tavorin --help lists them)\n",
                     name.toUtf8().constData());
        return 1;
    }
    // The component's windows close with the windowing it opened, before the process
    // takes its libraries down.
    struct Uninitialize {
        ~Uninitialize() { TavorinUninitialize(); }
    } uninitialize;
    // A run told to stop says so instead of the failure its unwinding caused.
    const auto stopped = [&name] {
        std::fprintf(stderr, "tavorin %s: stopped by %s\n", name.toUtf8().constData(),
                     StopSignals::signalName(StopSignals::received()));
        return StopSignals::exitCode();
    };
    try {
        try {
            const int rc = command->second(arguments);
            requireStandardOutputWritten();
            return StopSignals::received() != 0 ? stopped() : rc;
        } catch (...) {
            if (StopSignals::received() != 0) {
                return stopped();
            }
            throw;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tavorin %s: %s (tavorin %s --help shows the options)\n",
                     name.toUtf8().constData(), oneLine(e.message()).constData(),
                     name.toUtf8().constData());
    } catch (const HostError& e) {
        std::fprintf(stderr, "tavorin %s: %s\n", name.toUtf8().constData(),
                     oneLine(e.message()).constData());
    } catch (const tavorin::ComponentError& e) {
        std::fprintf(stderr, "tavorin %s: error %d: %s\n", name.toUtf8().constData(), e.number(),
                     oneLine(e.description()).constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavorin %s: %s\n", name.toUtf8().constData(),
                     oneLine(QString::fromLocal8Bit(e.what())).constData());
    }
    return 1;
}
