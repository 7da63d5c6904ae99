#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavorin {

// The options of one command: "--name VALUE" or "--name=VALUE" for the options that
// take a value, "--name" for switches, the rest positional. Values are kept exactly as
// given; the component decides what it normalises.
class CommandLine {
public:
    CommandLine(QStringList valueOptions, QStringList switches, int maxPositionals);

    // Throws HostError naming an unknown option, a missing value or a surplus argument.
    void parse(const QStringList& arguments);

    bool isSet(const QString& name) const {
        return m_values.contains(name) || m_switches.contains(name);
    }
    QString value(const QString& name, const QString& fallback = QString()) const {
        return m_values.value(name, fallback);
    }
    // The value of an option that must be given; throws HostError otherwise.
    QString required(const QString& name) const;
    const QStringList& positionals() const { return m_positionals; }
    // The named options that were given, written out again as arguments ("--name VALUE",
    // "--name" for a switch) in the order of names: what a command passes on to another.
    QStringList passedOn(const QStringList& names) const;
    bool helpRequested() const { return m_help; }

private:
    QStringList m_valueOptions;
    QStringList m_switchOptions;
    int m_maxPositionals;
    QMap<QString, QString> m_values;
    QSet<QString> m_switches;
    QStringList m_positionals;
    bool m_help = false;
};

} // namespace tavorin
