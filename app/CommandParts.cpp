#include "CommandParts.h"

#include "CommandLine.h"
#include "UsageError.h"

#include <cstdio>

namespace tavorin::app {

const QStringList& connectionOptions() {
    static const QStringList options{QStringLiteral("server"), QStringLiteral("database"),
                                     QStringLiteral("password-file")};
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
    if (line.isSet(QStringLiteral("summary-only")) && line.isSet(QStringLiteral("detailed-only"))) {
        throw UsageError(QStringLiteral("--summary-only and --detailed-only contradict each other: "
                                        "give one of them, or neither for the full statement"));
    }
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

} // namespace tavorin::app
