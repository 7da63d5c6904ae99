#pragma once

#include <QDateTime>
#include <QString>

namespace tavorin {

// Settings are read from tavorin.conf beside the module, then the user's
// $XDG_CONFIG_HOME/tavorin/tavorin.conf, then TAVORIN_<KEY> environment variables; a
// later source wins. Keys: VatNo, Login, OdbcDriver, TemplateDir, Clock.
class Settings {
public:
    static QString value(const QString& key, const QString& defaultValue = QString());
    static QString login() { return value(QStringLiteral("Login"), QStringLiteral("sa")); }
    static QString odbcDriver() {
        return value(QStringLiteral("OdbcDriver"), QStringLiteral("SQL Server"));
    }
    // libpq's sslmode for postgresql:// servers whose address names none; empty: libpq's.
    static QString sslMode() { return value(QStringLiteral("SslMode")); }
    static QString vatNo() { return value(QStringLiteral("VatNo")); }
    // The folder of the report templates: TemplateDir, else the folder of the loaded module.
    static QString templateDir();
    // The folder of the loaded component module (or of the running program in tests).
    static QString moduleDir();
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
