/*
 * Gives the commands the steps they share: refusing contradictory options, gathering the
 * database's address, turning options into request properties and laying out listings as text. The
 * functions that take a CommandLine expect it parsed already. requestOptionNames() and
 * requestProperties() walk the same table with the same filter, so the options a command accepts
 * and the properties it sets stay in step.
 */
#include "CommandParts.h"

#include "CommandLine.h"
#include "Commands.h"
#include "UsageError.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tavorin {

const QStringList& connectionOptions() {
    static const QStringList options{u"server"_s, u"database"_s, u"password-file"_s};
    return options;
}

bool handledHelp(const CommandLine& line, const char* usage) {
    if (line.helpRequested()) {
        std::fputs(usage, stdout);
        return true;
    }
    return false;
}

void requireOneListing(const CommandLine& line) {
    if (line.isSet(u"summary-only"_s) && line.isSet(u"detailed-only"_s)) {
        throw UsageError(u"--summary-only and --detailed-only contradict each other: "
                         u"give one of them, or neither for the full statement"_s);
    }
}

// The server and the database are required first, so a missing option is reported before any
// password is read.
DatabaseAddress databaseAddress(const CommandLine& line) {
    DatabaseAddress where;
    where.server = line.required(u"server"_s);
    where.database = line.required(u"database"_s);
    where.password = connectionPassword(line);
    return where;
}

// simplified() folds line breaks and runs of blanks into single spaces, which keeps the failure to
// one line.
HostError referenceReadError(const ReferenceRead& read, const QString& server,
                             const ComponentError& error) {
    return HostError(
        u"%1 %2: %3"_s.arg(QLatin1String(read.failing), server, error.description().simplified()));
}

QString withControlsShown(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t') {
            shown += QLatin1String("\\t");
        } else if (u == u'\n') {
            shown += QLatin1String("\\n");
        } else if (u == u'\r') {
            shown += QLatin1String("\\r");
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            // Two hexadecimal digits, padded with a zero: 0x07 becomes \x07 and 0x9b becomes \x9b.
            shown += u"\\x%1"_s.arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

QString textTable(const QList<TableColumn>& columns, const QList<QStringList>& rows,
                  const char* rowNoun) {
    // The width only pads: a longer cell is kept whole and pushes the rest of its line to the
    // right.
    const auto line = [&columns](const auto& field) {
        QStringList cells;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            cells << u"%1"_s.arg(field(i), columns[i].width);
        }
        return cells.join(QLatin1Char(' ')) + QLatin1Char('\n');
    };
    QString table = line([&](qsizetype i) { return QString::fromLatin1(columns[i].heading); });
    // A row with too few cells gets blanks for the rest, as value() gives an empty string past the
    // end.
    for (const QStringList& row : rows) {
        // A stored text with a line break or a terminal's escape in it would break the
        // table or drive the terminal.
        table += line([&](qsizetype i) { return withControlsShown(row.value(i)); });
    }
    return table + u"%1 %2%3.\n"_s.arg(rows.size())
                       .arg(QLatin1String(rowNoun), QLatin1String(rows.size() == 1 ? "" : "s"));
}

QStringList requestOptionNames(bool consolidated) {
    QStringList names;
    for (const RequestOption& o : requestOptions) {
        if (o.consolidated || !consolidated) {
            names << QString::fromLatin1(o.option);
        }
    }
    return names;
}

// An option given with an empty value is set as empty; the fallback serves only one left out, so
// no --sorting gives SortingType "1". For the consolidated statement the skip comes before the
// fallback, and SortingType is not set at all.
RequestProperties requestProperties(const CommandLine& line, bool consolidated) {
    RequestProperties given;
    for (const RequestOption& o : requestOptions) {
        const QString option = QString::fromLatin1(o.option);
        if (consolidated && !o.consolidated) {
            continue;
        }
        if (line.isSet(option)) {
            given.append({o.property, line.value(option)});
        } else if (o.fallback != nullptr) {
            given.append({o.property, QString::fromLatin1(o.fallback)});
        }
    }
    return given;
}

} // namespace tavorin
