#include "context/PrintSetup.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "values/ComponentError.h"

#include <QRegularExpression>
#include <algorithm>

namespace tavorin {

namespace {

[[noreturn]] void refuse(const QString& key, const QString& value, const QString& expected) {
    throw ComponentError(
        ComponentError::Application,
        QStringLiteral("The %1 setting \"%2\" is not %3").arg(key, value, expected));
}

QString runOrSetting(const QString& runValue, const QString& key) {
    return runValue.isEmpty() ? Settings::value(key) : runValue;
}

int hexDigit(QChar c) {
    const int value = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    return value;
}

} // namespace

QByteArray controlString(const QString& key, const QString& text) {
    const QString expected = QStringLiteral("a control string (ASCII, with \\xHH, \\e, \\r, \\n, "
                                            "\\t, \\f or \\\\ for the control characters)");
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0x7f) {
            refuse(key, text, expected);
        }
        if (c != QLatin1Char('\\')) {
            bytes += static_cast<char>(c.unicode());
            continue;
        }
        if (++i >= text.size()) {
            refuse(key, text, expected);
        }
        switch (text.at(i).unicode()) {
        case 'e':
            bytes += '\x1b';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'f':
            bytes += '\f';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const int high = i + 1 < text.size() ? hexDigit(text.at(i + 1)) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text.at(i + 2)) : -1;
            if (high < 0 || low < 0) {
                refuse(key, text, expected);
            }
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            refuse(key, text, expected);
        }
    }
    return bytes;
}

PrintSettings printSettings() {
    const RunSettings& run = context().run;
    PrintSettings settings;
    settings.printer = runOrSetting(run.printer, QStringLiteral("Printer")).trimmed();

    const QString mode = runOrSetting(run.printMode, QStringLiteral("PrintMode")).trimmed();
    if (mode.isEmpty() || mode.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        settings.mode = PrintSettings::Mode::Pdf;
    } else if (mode.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0) {
        settings.mode = PrintSettings::Mode::Text;
    } else {
        refuse(QStringLiteral("PrintMode"), mode, QStringLiteral("pdf or text"));
    }

    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    settings.textPrinters =
        Settings::value(QStringLiteral("TextPrinters")).split(separators, Qt::SkipEmptyParts);

    const QString lineEnd = Settings::value(QStringLiteral("TextLineEnd"), QStringLiteral("crlf"));
    if (lineEnd.isEmpty() || lineEnd.compare(QLatin1String("crlf"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\r\n";
    } else if (lineEnd.compare(QLatin1String("lf"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\n";
    } else if (lineEnd.compare(QLatin1String("cr"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\r";
    } else {
        refuse(QStringLiteral("TextLineEnd"), lineEnd, QStringLiteral("crlf, lf or cr"));
    }

    // Epson ESC/P and ESC/P 2 and the IBM ProPrinter all take SI for condensed print
    // (17 characters to the inch, so 120 columns fit on a form 8 inches wide) and DC2 to
    // end it; any other printer's strings are written out.
    const QString condensed = Settings::value(QStringLiteral("TextCondensed")).trimmed();
    QByteArray off = "\x12";
    if (condensed.isEmpty() || condensed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        off.clear();
    } else if (condensed.compare(QLatin1String("escp"), Qt::CaseInsensitive) == 0 ||
               condensed.compare(QLatin1String("escp2"), Qt::CaseInsensitive) == 0 ||
               condensed.compare(QLatin1String("proprinter"), Qt::CaseInsensitive) == 0) {
        settings.textStart = "\x0f";
    } else {
        settings.textStart = controlString(QStringLiteral("TextCondensed"), condensed);
        // Letters alone would be printed on the form: a mistyped keyword ("epson").
        if (std::none_of(settings.textStart.begin(), settings.textStart.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            refuse(QStringLiteral("TextCondensed"), condensed,
                   QStringLiteral("none, escp, escp2, proprinter or a control string"));
        }
        off.clear();
    }
    const QString condensedOff = Settings::value(QStringLiteral("TextCondensedOff"));
    settings.textEnd = condensedOff.isEmpty()
                           ? off
                           : controlString(QStringLiteral("TextCondensedOff"), condensedOff);

    settings.encoding =
        Settings::value(QStringLiteral("TextEncoding"), QStringLiteral("UTF-8")).trimmed();
    return settings;
}

void recordPrintedJob(const PrintedJob& job) {
    context().run.printedJobs.push_back(job);
}

QString printedJobsText() {
    QString text;
    for (const PrintedJob& job : context().run.printedJobs) {
        text += QStringLiteral("%1\t%2\t%3\n").arg(job.queue).arg(job.id).arg(job.name);
    }
    return text;
}

} // namespace tavorin
