#pragma once

#include "automation/ClassDescription.h"
#include "automation/ModuleAbi.h"

#include <QVector>

namespace tavorin {

// The class object of one public class: creates its instances behind the dispatch
// table. The module keeps one per class for its whole life.
class ClassFactory : public TavorinClassFactory {
public:
    // Runs before the first instance of any class (the module creates its
    // application object there).
    using BeforeCreate = std::function<void()>;

    ClassFactory(ClassDescription description, BeforeCreate beforeCreate);

    const ClassDescription& description() const { return m_description; }
    bool acceptsInterface(const char* interfaceId) const;

    // The factory for a class id, a ProgID or a class name; null when none matches.
    static ClassFactory* find(const QVector<ClassFactory*>& factories, const QString& classId);

private:
    ClassDescription m_description;
    BeforeCreate m_beforeCreate;

    friend int createInstanceEntry(TavorinClassFactory*, const char*, TavorinDispatch**, int32_t*,
                                   char*, int);
};

} // namespace tavorin
