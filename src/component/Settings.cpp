/*
 * Looks up settings without regard to letter case and derives the module folder, the template
 * folder and the current time from them. A lookup tries the environment first, then a process-wide
 * map filled from two files when first needed. That map stays as read until reload() or
 * setModuleDir() marks it stale, so edits to the files go unnoticed until then.
 */
#include "component/Settings.h"

#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

namespace tavorin {

namespace {

QString& moduleDirectory() {
    static QString dir;
    return dir;
}

struct SettingsCache {
    bool loaded = false;
    QHash<QString, QString> values;
};

SettingsCache& cache() {
    static SettingsCache c;
    return c;
}

void readFile(const QString& path, QHash<QString, QString>& into) {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        // Keys may stand in [General] or at the top of the file; both read the same.
        const QString name = key.section(QLatin1Char('/'), -1);
        // The group and the letter case are dropped, so Paths/TemplateDir is stored as
        // templatedir. insert replaces an entry already there, which lets the file read later win.
        into.insert(name.toLower(), file.value(key).toString());
    }
}

void load() {
    SettingsCache& c = cache();
    if (c.loaded) {
        return;
    }
    c.values.clear();
    readFile(QDir(Settings::moduleDir()).filePath(QStringLiteral("tavorin.conf")), c.values);
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    readFile(configHome + QStringLiteral("/tavorin/tavorin.conf"), c.values);
    // Set even when neither file exists, so absent files are not looked for again on each lookup.
    c.loaded = true;
}

} // namespace

QString Settings::value(const QString& key, const QString& defaultValue) {
    // The environment is read on every call, so a front-end (or a test) that sets
    // TAVORIN_<KEY> is heard at once; files are read once.
    const QByteArray envName = "TAVORIN_" + key.toUpper().toLatin1();
    // A variable that is set but empty still wins: the caller gets an empty text, not the file's
    // value or defaultValue.
    if (qEnvironmentVariableIsSet(envName.constData())) {
        return qEnvironmentVariable(envName.constData());
    }
    load();
    return cache().values.value(key.toLower(), defaultValue);
}

QString Settings::moduleDir() {
    if (!moduleDirectory().isEmpty()) {
        return moduleDirectory();
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

void Settings::setModuleDir(const QString& dir) {
    moduleDirectory() = dir;
    // The first file is looked for in this folder, so the cached values must be read again.
    reload();
}

QString Settings::templateDir() {
    const QString configured = value(QStringLiteral("TemplateDir"));
    return configured.isEmpty() ? moduleDir() : configured;
}

void Settings::reload() {
    cache().loaded = false;
}

// An empty Clock means the system time; a pinned one does not advance between calls.
QDateTime Clock::now() {
    const QString fixed = Settings::value(QStringLiteral("Clock"));
    if (fixed.isEmpty()) {
        return QDateTime::currentDateTime();
    }
    const QDateTime pinned = QDateTime::fromString(fixed, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!pinned.isValid()) {
        // A reprint that silently took today's date would look right and be wrong.
        throw ComponentError(ComponentError::Application,
                             QStringLiteral("The Clock setting \"%1\" is not a local time written "
                                            "YYYY-MM-DDTHH:MM:SS")
                                 .arg(fixed));
    }
    return pinned;
}

} // namespace tavorin
