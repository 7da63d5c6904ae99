#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tavorin {

// What the registry and the class factory know of one public class.
struct ClassDescription {
    QString progId;        // "prjTavorin.clsSOA"
    QString className;     // "clsSOA"
    QString classId;       // fixed "{...}" identifier
    QString interfaceName; // "_clsSOA"
    QString interfaceId;   // fixed "{...}" identifier
    std::function<std::unique_ptr<QObject>()> create;
    const QMetaObject* metaObject = nullptr; // the class's members, without making one
};

} // namespace tavorin
