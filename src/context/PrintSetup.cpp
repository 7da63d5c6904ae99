/*
 * Turns the print settings' texts into the PrintSettings that printing works with, and keeps the
 * list of accepted print jobs. printSettings takes the printer and mode from the run held in the
 * statement context before it asks Settings, and throws an error naming the setting when a value
 * cannot be used. controlString decodes the written form of printer control bytes; Settings.cpp
 * also calls it while its files are being loaded, so it must not read a setting itself. Recorded
 * jobs stay in the run's state, from which printedJobsText builds its text.
 */
#include "context/PrintSetup.h"

#include "context/Settings.h"
#include "context/StatementContext.h"
#include "values/ComponentError.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Does not return, so a branch that ends in it needs no value or break after it.
[[noreturn]] void refuse(const QString& key, const QString& value, const QString& expected) {
    throw ComponentError(ComponentError::Application,
                         u"The %1 setting \"%2\" is not %3"_s.arg(key, value, expected));
}

// An empty run value counts as not given, so a run can replace a configured setting with another
// text but cannot blank it out.
QString runOrSetting(const QString& runValue, const QString& key) {
    return runValue.isEmpty() ? Settings::value(key) : runValue;
}

// Gives 0 to 15, or -1 (indexOf's "not found") for any other character; controlString relies on
// the negative value to refuse a bad digit.
int hexDigit(QChar c) {
    const int value = u"0123456789abcdef"_s.indexOf(c.toLower());
    return value;
}

} // namespace

QByteArray controlString(const QString& key, const QString& text) {
    const QString expected = u"a control string (ASCII, with \\xHH, \\e, \\r, \\n, "
                             u"\\t, \\f or \\\\ for the control characters)"_s;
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
        // Steps onto the character after the backslash. A backslash that ends the text has none
        // and is refused before at() could read past the end.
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
            // Both digits are required. For "\x1b" they give 1 and 11, so the byte is 1 * 16 + 11
            // = 27; "\x1" at the end of the text leaves low at -1 and is refused.
            const int high = i + 1 < text.size() ? hexDigit(text.at(i + 1)) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text.at(i + 2)) : -1;
            if (high < 0 || low < 0) {
                refuse(key, text, expected);
            }
            bytes += static_cast<char>(high * 16 + low);
            // Leaves i on the second digit; the loop's own ++i then moves past it.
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
    settings.printer = runOrSetting(run.printer, u"Printer"_s).trimmed();

    const QString mode = runOrSetting(run.printMode, u"PrintMode"_s).trimmed();
    if (mode.isEmpty() || mode.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        settings.mode = PrintSettings::Mode::Pdf;
    } else if (mode.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0) {
        settings.mode = PrintSettings::Mode::Text;
    } else {
        refuse(u"PrintMode"_s, mode, u"pdf or text"_s);
    }

    static const QRegularExpression separators(u"[,;\\s]+"_s);
    // "lp1, lp2;lp3" gives three names: a run of separators counts as one, and a blank setting
    // gives an empty list.
    settings.textPrinters =
        Settings::value(u"TextPrinters"_s).split(separators, Qt::SkipEmptyParts);

    // A setting that is present but empty comes back empty, not as the default given here, so the
    // test below takes empty as crlf too.
    const QString lineEnd = Settings::value(u"TextLineEnd"_s, u"crlf"_s);
    if (lineEnd.isEmpty() || lineEnd.compare(QLatin1String("crlf"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\r\n";
    } else if (lineEnd.compare(QLatin1String("lf"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\n";
    } else if (lineEnd.compare(QLatin1String("cr"), Qt::CaseInsensitive) == 0) {
        settings.lineEnd = "\r";
    } else {
        refuse(u"TextLineEnd"_s, lineEnd, u"crlf, lf or cr"_s);
    }

    // Epson ESC/P and ESC/P 2 and the IBM ProPrinter all take SI for condensed print
    // (17 characters to the inch, so 120 columns fit on a form 8 inches wide) and DC2 to
    // end it; any other printer's strings are written out.
    const QString condensed = Settings::value(u"TextCondensed"_s).trimmed();
    QByteArray off = "\x12";
    if (condensed.isEmpty() || condensed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        off.clear();
    } else if (condensed.compare(QLatin1String("escp"), Qt::CaseInsensitive) == 0 ||
               condensed.compare(QLatin1String("escp2"), Qt::CaseInsensitive) == 0 ||
               condensed.compare(QLatin1String("proprinter"), Qt::CaseInsensitive) == 0) {
        settings.textStart = "\x0f";
    } else {
        settings.textStart = controlString(u"TextCondensed"_s, condensed);
        // Letters alone would be printed on the form: a mistyped keyword ("epson").
        if (std::none_of(settings.textStart.begin(), settings.textStart.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            refuse(u"TextCondensed"_s, condensed,
                   u"none, escp, escp2, proprinter or a control string"_s);
        }
        off.clear();
    }
    const QString condensedOff = Settings::value(u"TextCondensedOff"_s);
    // An explicit TextCondensedOff wins whatever TextCondensed is, even none.
    settings.textEnd =
        condensedOff.isEmpty() ? off : controlString(u"TextCondensedOff"_s, condensedOff);

    settings.encoding = Settings::value(u"TextEncoding"_s, u"UTF-8"_s).trimmed();
    return settings;
}

void recordPrintedJob(const PrintedJob& job) {
    context().run.printedJobs.push_back(job);
}

QString printedJobsText() {
    QString text;
    for (const PrintedJob& job : context().run.printedJobs) {
        // One line per job in the order recorded, each closed by a newline; without jobs the text
        // is empty.
        text += u"%1\t%2\t%3\n"_s.arg(job.queue).arg(job.id).arg(job.name);
    }
    return text;
}

} // namespace tavorin
