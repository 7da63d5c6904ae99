#include "automation/Registry.h"
#include "values/UserFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tavorin {

namespace {

QString statusText(const QSettings& settings) {
    switch (settings.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("cannot write the registry file %1").arg(settings.fileName());
    case QSettings::FormatError:
        return QStringLiteral("the registry file %1 is malformed").arg(settings.fileName());
    }
    return QStringLiteral("the registry file %1 cannot be used").arg(settings.fileName());
}

} // namespace

QString Registry::userPath() {
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) +
           QStringLiteral("/prjTavorin/registry.ini");
}

QString Registry::systemPath() {
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    const QString first = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return (first.isEmpty() ? QStringLiteral("/usr/local/share") : first) +
           QStringLiteral("/prjTavorin/registry.ini");
}

QString Registry::path() {
    const QString overridden = qEnvironmentVariable("TAVORIN_REGISTRY");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return qEnvironmentVariable("TAVORIN_REGISTRY_SCOPE") == QLatin1String("system") ? systemPath()
                                                                                     : userPath();
}

QStringList Registry::searchPaths() {
    const QString overridden = qEnvironmentVariable("TAVORIN_REGISTRY");
    if (!overridden.isEmpty()) {
        return {overridden};
    }
    // The user's own registration wins: a developer may run another build of the module.
    return {userPath(), systemPath()};
}

QString Registry::registerClasses(const QVector<ClassDescription>& classes,
                                  const QString& typeLibrary, const QString& typeLibraryId,
                                  const QString& modulePath) {
    const QString file = path();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return QStringLiteral("cannot create the folder of the registry file %1").arg(file);
    }
    QSettings settings(file, QSettings::IniFormat);
    for (const ClassDescription& c : classes) {
        settings.beginGroup(c.progId);
        settings.setValue(QStringLiteral("CLSID"), c.classId);
        settings.setValue(QStringLiteral("Class"), c.className);
        settings.setValue(QStringLiteral("Interface"), c.interfaceName);
        settings.setValue(QStringLiteral("InterfaceId"), c.interfaceId);
        settings.setValue(QStringLiteral("TypeLib"), typeLibrary);
        settings.setValue(QStringLiteral("TypeLibId"), typeLibraryId);
        settings.setValue(QStringLiteral("Module"), modulePath);
        settings.endGroup();
    }
    settings.sync();
    return statusText(settings);
}

QString Registry::unregisterClasses(const QVector<ClassDescription>& classes) {
    const QString file = path();
    if (!QFileInfo::exists(file)) {
        return {};
    }
    QSettings settings(file, QSettings::IniFormat);
    for (const ClassDescription& c : classes) {
        settings.remove(c.progId);
    }
    settings.sync();
    return statusText(settings);
}

std::optional<Registry::Entry> Registry::find(const QString& progId) {
    for (const QString& file : searchPaths()) {
        if (auto entry = findIn(file, progId)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<Registry::Entry> Registry::findIn(const QString& file, const QString& progId) {
    if (progId.isEmpty() || !QFileInfo::exists(file)) {
        return std::nullopt;
    }
    QSettings settings(file, QSettings::IniFormat);
    // ProgIDs compare without regard to case, as on the original platform.
    for (const QString& group : settings.childGroups()) {
        if (group.compare(progId, Qt::CaseInsensitive) != 0) {
            continue;
        }
        settings.beginGroup(group);
        Entry e;
        e.progId = group;
        e.classId = settings.value(QStringLiteral("CLSID")).toString();
        e.interfaceName = settings.value(QStringLiteral("Interface")).toString();
        e.interfaceId = settings.value(QStringLiteral("InterfaceId")).toString();
        e.typeLibrary = settings.value(QStringLiteral("TypeLib")).toString();
        e.typeLibraryId = settings.value(QStringLiteral("TypeLibId")).toString();
        e.modulePath = settings.value(QStringLiteral("Module")).toString();
        settings.endGroup();
        if (e.classId.isEmpty() || e.modulePath.isEmpty()) {
            return std::nullopt;
        }
        return e;
    }
    return std::nullopt;
}

} // namespace tavorin
