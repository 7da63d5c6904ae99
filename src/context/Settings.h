#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavorin {

// A key of the settings files: its name, the values it takes and what it is when nothing
// sets it, as errors and the manual say them.
struct SettingKey {
    const char* name;
    const char* accepts;
    const char* byDefault;
};

// Settings are read from tavorin.conf beside the module, then the machine's
// tavorin/tavorin.conf in XDG_CONFIG_DIRS (/etc/xdg), then the user's
// $XDG_CONFIG_HOME/tavorin/tavorin.conf, then TAVORIN_<KEY> environment variables; a later
// source wins. Keys: VatNo, Login, OdbcDriver, SslMode, TemplateDir, Clock and the hospital's
// header texts HospitalCompany, HospitalAddress, HospitalTin, HospitalPhone, and Archive
// (on: every statement shown, printed or exported is kept in the statement archive). A file with
// any other key, a key set twice, or a value its key does not take is an error that names the
// file and the line, raised when the files are read. A value is the rest of its line, ';' and
// '#' included.
class Settings {
public:
    static QString value(const QString& key, const QString& defaultValue = QString());
    // Every key, in the order the manual lists them.
    static const QList<SettingKey>& keys();
    // Reads the files (when not read yet) and checks every TAVORIN_<KEY> variable against
    // its key; throws ComponentError naming the first value that is none.
    static void check();
    static QString login() { return value(QStringLiteral("Login"), QStringLiteral("sa")); }
    static QString odbcDriver() {
        return value(QStringLiteral("OdbcDriver"), QStringLiteral("SQL Server"));
    }
    // libpq's sslmode for postgresql:// servers whose address names none; empty: libpq's.
    static QString sslMode() { return value(QStringLiteral("SslMode")); }
    // The hospital's header texts for a request that gives none.
    static QString hospitalCompany() { return value(QStringLiteral("HospitalCompany")); }
    static QString hospitalAddress() { return value(QStringLiteral("HospitalAddress")); }
    static QString hospitalTin() { return value(QStringLiteral("HospitalTin")); }
    static QString hospitalPhone() { return value(QStringLiteral("HospitalPhone")); }
    static QString vatNo() { return value(QStringLiteral("VatNo")); }
    // The folder of the report templates: TemplateDir, else the folder of the loaded module.
    static QString templateDir();
    // The folder of the loaded component module (or of the running program in tests).
    static QString moduleDir();
    // The machine's settings files, the most important first, and the user's own.
    static QStringList systemFiles();
    static QString userFile();
    static void setModuleDir(const QString& dir);
    // Forgets cached values (tests change the environment between cases).
    static void reload();
};

// Every "today" and "now" of the statements. The Clock setting (YYYY-MM-DDTHH:MM:SS,
// local time) pins it, so reprints and tests are reproducible.
class Clock {
public:
    static QDateTime now();
};

} // namespace tavorin
