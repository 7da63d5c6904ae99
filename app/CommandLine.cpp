/*
 * Sorts the arguments of one command into values, switches and positionals, to be asked for by
 * option name. The constructor takes the names the command allows, without their dashes. parse()
 * must run before the other methods, which only read what it stored. A mistake ends parse() with a
 * UsageError, and what was stored before it stays.
 */
#include "CommandLine.h"

#include "UsageError.h"

using namespace Qt::StringLiterals;

namespace tavorin {

CommandLine::CommandLine(QStringList valueOptions, QStringList switches, int maxPositionals)
    : m_valueOptions(std::move(valueOptions)), m_switchOptions(std::move(switches)),
      m_maxPositionals(maxPositionals) {}

void CommandLine::parse(const QStringList& arguments) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // "--" itself comes in here too: the first one ends the options, a later one is kept as a
        // positional.
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (arg == QLatin1String("-h")) {
                m_help = true;
                continue;
            }
            if (m_positionals.size() >= m_maxPositionals) {
                throw UsageError(u"unexpected argument \"%1\""_s.arg(arg));
            }
            m_positionals << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString inlineValue;
        bool hasInline = false;
        // Only the first "=" divides: "--pdf=a=b.pdf" gives the value "a=b.pdf", and "--pdf=" an
        // empty value that still counts as given.
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
            hasInline = true;
        }
        if (name == QLatin1String("help")) {
            m_help = true;
            continue;
        }
        if (name == QLatin1String("password")) {
            throw UsageError(u"a password is never taken from the command line; "
                             u"set TAVORIN_PASSWORD, use --password-file FILE, "
                             u"or type it at the prompt"_s);
        }
        if (m_values.contains(name) || m_switches.contains(name)) {
            // Which of the two did the user mean? Guessing could bill the wrong patient.
            throw UsageError(u"option --%1 is given more than once"_s.arg(name));
        }
        if (m_valueOptions.contains(name)) {
            if (hasInline) {
                m_values.insert(name, inlineValue);
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like: "--user --print" stores
                // "--print" as the user, and the increment keeps it from being read again as a
                // switch.
                m_values.insert(name, arguments[++i]);
            } else {
                throw UsageError(u"option --%1 needs a value"_s.arg(name));
            }
        } else if (m_switchOptions.contains(name)) {
            if (hasInline) {
                throw UsageError(u"option --%1 takes no value"_s.arg(name));
            }
            m_switches.insert(name);
        } else {
            throw UsageError(u"unknown option --%1"_s.arg(name));
        }
    }
}

QString CommandLine::required(const QString& name) const {
    if (!m_values.contains(name)) {
        throw UsageError(u"option --%1 is required"_s.arg(name));
    }
    return m_values.value(name);
}

// A value goes out as an argument of its own, so parse() takes it back unchanged even when it is
// empty or begins with "--". Names that were not given are left out.
QStringList CommandLine::passedOn(const QStringList& names) const {
    QStringList arguments;
    for (const QString& name : names) {
        if (m_values.contains(name)) {
            arguments << u"--"_s + name << m_values.value(name);
        } else if (m_switches.contains(name)) {
            arguments << u"--"_s + name;
        }
    }
    return arguments;
}

} // namespace tavorin
