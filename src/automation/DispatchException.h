#pragma once

#include <QString>
#include <exception>

namespace tavorin {

// A failure of the call machinery itself (unknown member, argument count or type), as
// opposed to an error raised by the member. It carries the code the C interface returns
// and the classic error number and text the caller reads afterwards.
class DispatchException : public std::exception {
public:
    enum Number : int {
        Overflow = 6,
        TypeMismatch = 13,
        ObjectNotSet = 91,
        InvalidUseOfNull = 94,
        ObjectDoesNotSupport = 438,
        WrongNumberOfArguments = 450,
        // The automation errors of a call from the wrong thread and of a call the server
        // turned away, as their HRESULTs read when taken as a signed number.
        WrongThread = -2147417842,  // RPC_E_WRONG_THREAD
        CallRejected = -2147418111, // RPC_E_CALL_REJECTED
    };

    DispatchException(int code, int number, QString description)
        : m_code(code), m_number(number), m_description(std::move(description)),
          m_what(m_description.toUtf8()) {}

    int code() const noexcept { return m_code; }
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

    static DispatchException unknownMember(const QString& name);
    static DispatchException wrongArgumentCount(const QString& name, int given);
    static DispatchException typeMismatch(const QString& detail);
    static DispatchException invalidUseOfNull(const QString& detail);
    static DispatchException overflow(const QString& detail);

private:
    int m_code;
    int m_number;
    QString m_description;
    QByteArray m_what;
};

} // namespace tavorin
