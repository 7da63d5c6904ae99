#pragma once

#include "automation/RunSettingTable.h"
#include "prjTavorin.h"

#include <QString>
#include <QVariant>

namespace tavorin {

// One object of the component, created by ProgID through the host library and called
// by name, as any front-end does. A failed call throws HostError with the component's
// error number and text.
class ComponentObject {
public:
    explicit ComponentObject(const char* progId);
    ~ComponentObject();
    ComponentObject(const ComponentObject&) = delete;
    ComponentObject& operator=(const ComponentObject&) = delete;

    void put(const char* property, const QVariant& value);
    QVariant get(const char* property);
    QVariant call(const char* method, const QVariantList& arguments = {});

    // Registers the module installed beside the host library.
    static void registerModule();
    static void unregisterModule();

    // The host's run settings (see prjTavorin.h).
    static void setRunSetting(const RunSetting& setting, const QString& value);
    static QString runSetting(const RunSetting& setting);

private:
    QVariant invoke(const char* member, int kind, const QVariantList& arguments);

    TavorinObject* m_object = nullptr;
    QString m_progId;
};

} // namespace tavorin
