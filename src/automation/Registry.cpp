/*
 * Keeps the component's class registrations in INI files, one group per ProgID, and looks them up
 * again. Registering and unregistering change the single file that path() picks, while find()
 * reads the files of searchPaths() in order and takes the first usable entry. The environment is
 * read anew on each call, so a changed variable takes effect at once. The writing methods return
 * an empty string on success and otherwise a text for the user.
 */
#include "automation/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Call it after sync(): only then does the status cover the writing of the changes.
QString statusText(const QSettings& settings) {
    switch (settings.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return u"cannot write the registry file %1"_s.arg(settings.fileName());
    case QSettings::FormatError:
        return u"the registry file %1 is malformed"_s.arg(settings.fileName());
    }
    return u"the registry file %1 cannot be used"_s.arg(settings.fileName());
}

} // namespace

QString Registry::userPath() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) {
        dataHome = QDir::homePath() + u"/.local/share"_s;
    }
    return dataHome + u"/prjTavorin/registry.ini"_s;
}

// Only the first non-empty folder of the list counts: "/opt/share:/usr/share" gives
// /opt/share/prjTavorin/registry.ini. A list of nothing but colons falls back to /usr/local/share.
QString Registry::systemPath() {
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = u"/usr/local/share:/usr/share"_s;
    }
    const QString first = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return (first.isEmpty() ? u"/usr/local/share"_s : first) + u"/prjTavorin/registry.ini"_s;
}

QString Registry::path() {
    const QString overridden = qEnvironmentVariable("TAVORIN_REGISTRY");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // The comparison is exact, so "System" or any other value selects the user's file.
    return qEnvironmentVariable("TAVORIN_REGISTRY_SCOPE") == QLatin1String("system") ? systemPath()
                                                                                     : userPath();
}

// TAVORIN_REGISTRY_SCOPE plays no part here: a lookup tries both files, whichever scope was
// registered. TAVORIN_REGISTRY replaces both.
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
        return u"cannot create the folder of the registry file %1"_s.arg(file);
    }
    QSettings settings(file, QSettings::IniFormat);
    for (const ClassDescription& c : classes) {
        // Registering a ProgID again overwrites these values in its group; other groups in the
        // file stay.
        settings.beginGroup(c.progId);
        settings.setValue(u"CLSID"_s, c.classId);
        settings.setValue(u"Class"_s, c.className);
        settings.setValue(u"Interface"_s, c.interfaceName);
        settings.setValue(u"InterfaceId"_s, c.interfaceId);
        settings.setValue(u"TypeLib"_s, typeLibrary);
        settings.setValue(u"TypeLibId"_s, typeLibraryId);
        settings.setValue(u"Module"_s, modulePath);
        settings.endGroup();
    }
    // Writes the changes now; left to the destructor, a failed write would come after the status
    // was read.
    settings.sync();
    return statusText(settings);
}

QString Registry::unregisterClasses(const QVector<ClassDescription>& classes) {
    const QString file = path();
    // With no file there is nothing to remove, which counts as success.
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
        // An incomplete entry in the user's file yields nothing here, so the system file still
        // gets its turn.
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
        // The spelling stored in the file is returned, not the caller's.
        e.progId = group;
        e.classId = settings.value(u"CLSID"_s).toString();
        e.interfaceName = settings.value(u"Interface"_s).toString();
        e.interfaceId = settings.value(u"InterfaceId"_s).toString();
        e.typeLibrary = settings.value(u"TypeLib"_s).toString();
        e.typeLibraryId = settings.value(u"TypeLibId"_s).toString();
        e.modulePath = settings.value(u"Module"_s).toString();
        settings.endGroup();
        // Without a class id or a module path the entry counts as not found, and the rest of this
        // file is not searched.
        if (e.classId.isEmpty() || e.modulePath.isEmpty()) {
            return std::nullopt;
        }
        return e;
    }
    return std::nullopt;
}

} // namespace tavorin
