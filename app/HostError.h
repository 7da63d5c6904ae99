#pragma once

#include <QString>
#include <exception>

namespace tavorin {

// A failure the program reports in one line before it exits with 1.
class HostError : public std::exception {
public:
    explicit HostError(QString message)
        : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace tavorin
