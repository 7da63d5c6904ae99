#pragma once

#include "values/ComponentError.h"

namespace tavorin {

// A statement run to be read only (Connection::read) tried to change the database, and
// the database refused it. Nothing it did is kept. A ComponentError of the database, so
// that whoever does not ask for the difference sees the driver's refusal as any other.
class WriteRefused : public ComponentError {
public:
    WriteRefused(QString procedure, QString reason, const QString& description,
                 const QString& source)
        : ComponentError(ComponentError::Database, description, source),
          m_procedure(std::move(procedure)), m_reason(std::move(reason)) {}

    // The procedure (or table read) that tried to write, as a message names it.
    const QString& procedure() const noexcept { return m_procedure; }
    // The database's own words for the refusal; may be empty.
    const QString& reason() const noexcept { return m_reason; }

private:
    QString m_procedure;
    QString m_reason;
};

} // namespace tavorin
