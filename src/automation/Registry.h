#pragma once

#include "automation/ClassDescription.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace tavorin {

// The registry files that map each ProgID to its class, interface, type library and
// module: the user's $XDG_DATA_HOME/prjTavorin/registry.ini (~/.local/share when unset) and
// the machine's prjTavorin/registry.ini under the first folder of XDG_DATA_DIRS
// (/usr/local/share when unset); a ProgID is looked up in the user's first. Registration
// writes the user's, or the machine's when TAVORIN_REGISTRY_SCOPE is "system". A file named
// by TAVORIN_REGISTRY stands for both. Other entries in a file are left alone.
class Registry {
public:
    struct Entry {
        QString progId;
        QString classId;
        QString interfaceName;
        QString interfaceId;
        QString typeLibrary;
        QString typeLibraryId;
        QString modulePath;
    };

    // The file registration writes.
    static QString path();
    static QString userPath();
    static QString systemPath();
    // The files a lookup reads, the winning one first.
    static QStringList searchPaths();

    // Both return an empty text on success, else what went wrong.
    static QString registerClasses(const QVector<ClassDescription>& classes,
                                   const QString& typeLibrary, const QString& typeLibraryId,
                                   const QString& modulePath);
    static QString unregisterClasses(const QVector<ClassDescription>& classes);

    static std::optional<Entry> find(const QString& progId);

private:
    static std::optional<Entry> findIn(const QString& file, const QString& progId);
};

} // namespace tavorin
