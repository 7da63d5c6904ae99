#pragma once

#include <QObject>
#include <QString>

namespace tavorin {

// Opens the component's one database connection. The front-end keeps this object for as
// long as it uses the component: releasing it releases the shared connection, and later
// requests fail at their first query.
class clsOpenConnection : public QObject {
    Q_OBJECT
    Q_CLASSINFO("Interface", "_clsOpenConnection")
    Q_CLASSINFO("TypeLibraryOrder", "EstablishedConnection")

public:
    explicit clsOpenConnection(QObject* parent = nullptr);
    ~clsOpenConnection() override;

    // True when the connection opened; a failure shows the connection notice and keeps
    // the logon values of the last successful attempt.
    Q_INVOKABLE bool EstablishedConnection(const QString& ServerName, const QString& Databasename,
                                           const QString& Password);
};

} // namespace tavorin
