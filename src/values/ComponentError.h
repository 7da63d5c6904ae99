#pragma once

#include <QString>
#include <exception>

namespace tavorin {

// The one error value of the component. A failing public method hands its number and
// description back to the front-end, so the numbers follow the platform's classic ones
// where a kind has one; database and report errors keep their driver's or engine's number.
class ComponentError : public std::exception {
public:
    enum Number : int {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        UserInterrupt = 18, // the front-end asked the running request to stop
        TypeMismatch = 13,
        InvalidUseOfNull = 94,
        DeviceUnavailable = 68, // no display to show a window on
        // Our own ranges for failures that have no classic number.
        DataAccess = 3704,      // operation on a closed connection or recordset
        Database = -2147467259, // generic provider failure, as ADO reports it
        ReportEngine = 20500,
        Application = 5,       // invalid procedure call or argument
        Timeout = -2147217871, // a wait that ran out, as ADO reports its query time-out
    };

    ComponentError(int number, QString description, QString source = QStringLiteral("prjTavorin"));

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const QString& source() const noexcept { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

    static ComponentError overflow(const QString& what);
    static ComponentError invalidUseOfNull(const QString& what);
    static ComponentError typeMismatch(const QString& what);
    static ComponentError subscriptOutOfRange(const QString& what);
    // A failure of the report engine: a template, a viewer, a PDF or a print job.
    static ComponentError reportEngine(const QString& description);

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

} // namespace tavorin
