#pragma once

#include "automation/ClassDescription.h"

#include <QString>
#include <QVector>
#include <optional>

namespace tavorin::automation {

// The registry file that maps each ProgID to its class, interface, type library and
// module: $XDG_DATA_HOME/prjTavorin/registry.ini (~/.local/share when unset), or the file
// named by TAVORIN_REGISTRY. Other entries in the file are left alone.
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

    static QString path();

    // Both return an empty text on success, else what went wrong.
    static QString registerClasses(const QVector<ClassDescription>& classes,
                                   const QString& typeLibrary, const QString& typeLibraryId,
                                   const QString& modulePath);
    static QString unregisterClasses(const QVector<ClassDescription>& classes);

    static std::optional<Entry> find(const QString& progId);
};

} // namespace tavorin::automation
