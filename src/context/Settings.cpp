#include "context/Settings.h"

#include "values/ComponentError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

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

// Every key a settings file may hold; a file with any other is refused, so that a
// misspelt key (Clok=) can never be taken silently for the default.
const QStringList& knownKeys() {
    static const QStringList keys = {
        QStringLiteral("VatNo"),
        QStringLiteral("Login"),
        QStringLiteral("OdbcDriver"),
        QStringLiteral("SslMode"),
        QStringLiteral("TemplateDir"),
        QStringLiteral("Clock"),
        QStringLiteral("HospitalCompany"),
        QStringLiteral("HospitalAddress"),
        QStringLiteral("HospitalTin"),
        QStringLiteral("HospitalPhone"),
        QStringLiteral("Printer"),
        QStringLiteral("PrintMode"),
        QStringLiteral("TextPrinters"),
        QStringLiteral("TextLineEnd"),
        QStringLiteral("TextCondensed"),
        QStringLiteral("TextCondensedOff"),
        QStringLiteral("TextEncoding"),
        QStringLiteral("Archive"),
        QStringLiteral("SigningCertificate"),
        QStringLiteral("SigningPasswordFile"),
    };
    return keys;
}

[[noreturn]] void refuseLine(const QString& path, int line, const QString& why) {
    throw ComponentError(ComponentError::Application,
                         QStringLiteral("%1 line %2: %3").arg(path).arg(line).arg(why));
}

// QSettings forgets where a key stood; the check reads the lines itself to name the place.
void checkKeys(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw ComponentError(
            ComponentError::Application,
            QStringLiteral("cannot read the settings file %1: %2").arg(path, file.errorString()));
    }
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (line.compare(QLatin1String("[General]"), Qt::CaseInsensitive) != 0) {
                refuseLine(path, number,
                           QStringLiteral("the section %1 is not read: settings stand at the "
                                          "top of the file or under [General]")
                               .arg(line));
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            refuseLine(path, number, QStringLiteral("\"%1\" is no KEY=VALUE line").arg(line));
        }
        const QString key = line.left(eq).trimmed();
        if (!knownKeys().contains(key, Qt::CaseInsensitive)) {
            refuseLine(path, number,
                       QStringLiteral("unknown setting \"%1\" (the settings are %2)")
                           .arg(key, knownKeys().join(QStringLiteral(", "))));
        }
    }
}

void readFile(const QString& path, QHash<QString, QString>& into) {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    checkKeys(path);
    QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        // Keys may stand in [General] or at the top of the file; both read the same.
        const QString name = key.section(QLatin1Char('/'), -1);
        // An INI value with commas in it reads as a list; the setting is its whole text.
        const QVariant value = file.value(key);
        into.insert(name.toLower(), value.typeId() == QMetaType::QStringList
                                        ? value.toStringList().join(QStringLiteral(", "))
                                        : value.toString());
    }
}

void load() {
    SettingsCache& c = cache();
    if (c.loaded) {
        return;
    }
    QHash<QString, QString> values;
    readFile(QDir(Settings::moduleDir()).filePath(QStringLiteral("tavorin.conf")), values);
    // The machine's files, the least important first: the first folder of XDG_CONFIG_DIRS
    // wins over the later ones, and the user's own file over all of them.
    const QStringList systemFiles = Settings::systemFiles();
    for (auto it = systemFiles.crbegin(); it != systemFiles.crend(); ++it) {
        readFile(*it, values);
    }
    readFile(Settings::userFile(), values);
    c.values = values;
    c.loaded = true;
}

} // namespace

QString Settings::value(const QString& key, const QString& defaultValue) {
    // The environment is read on every call, so a front-end (or a test) that sets
    // TAVORIN_<KEY> is heard at once; files are read once.
    const QByteArray envName = "TAVORIN_" + key.toUpper().toLatin1();
    if (qEnvironmentVariableIsSet(envName.constData())) {
        return qEnvironmentVariable(envName.constData());
    }
    load();
    return cache().values.value(key.toLower(), defaultValue);
}

QStringList Settings::systemFiles() {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/etc/xdg");
    }
    QStringList files;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        files << dir + QStringLiteral("/tavorin/tavorin.conf");
    }
    return files;
}

QString Settings::userFile() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/tavorin/tavorin.conf");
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
    reload();
}

QString Settings::templateDir() {
    const QString configured = value(QStringLiteral("TemplateDir"));
    return configured.isEmpty() ? moduleDir() : configured;
}

void Settings::reload() {
    cache().loaded = false;
}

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
