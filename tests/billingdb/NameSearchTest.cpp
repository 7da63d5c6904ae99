// The admission search by name on both kinds of storage: case and the accents of the names
// a hospital keeps are folded alike on the text typed and on the names, whichever of them
// carries the accent.
#include "support/TestDatabase.h"

#include "billingdb/AdmissionSearch.h"
#include "values/ComponentError.h"
#include "values/NameFold.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::testing::BackendKind;
using tavorin::testing::TestDatabase;

const char* const patients = R"(
INSERT INTO tbPatient (IdNum, HospNum, AdmissionKind, PatientName, AdmDate, AdmTime)
VALUES ('A1', 'H1', 1, 'IBAÑEZ, JOSÉ M.', '2026-12-01', '08:00:00'),
       ('A2', 'H2', 1, 'IBANEZ, PEDRO', '2026-12-01', '08:00:00'),
       ('A3', 'H3', 1, 'MÜLLER, ÉLISE', '2026-12-01', '08:00:00'),
       ('A4', 'H4', 1, 'peña, niño', '2026-12-01', '08:00:00'),
       ('A5', 'H5', 1, 'DELA CRUZ, ANA', '2026-12-01', '08:00:00'),
       ('A6', 'H6', 1, 'GONÇALVES, INÊS', '2026-12-01', '08:00:00');
)";

class NameSearch : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        db = std::make_unique<TestDatabase>(GetParam(), TestDatabase::Contents::Reference);
        if (!db->skipReason().isEmpty()) {
            GTEST_SKIP() << db->skipReason().toStdString();
        }
        db->run(u"Billing"_s, QString::fromUtf8(patients));
    }
    QStringList found(const QString& name) const {
        const auto& server = db->server();
        tavorin::DatabaseAddress where{server ? server->urlWithUser() : db->serverName(),
                                       db->defaultDatabase(),
                                       server ? server->password : QString()};
        tavorin::AdmissionFilter filter;
        filter.name = name;
        QStringList numbers;
        for (const auto& row : tavorin::searchAdmissions(where, filter)) {
            numbers << row.admission;
        }
        return numbers;
    }
    std::unique_ptr<TestDatabase> db;
};

TEST_P(NameSearch, FoldsCaseAndAccentsOnBothSides) {
    const struct {
        const char* typed;
        QStringList expected;
    } cases[] = {
        {"IBANEZ", {"A1", "A2"}},
        {"ibañez", {"A1", "A2"}},
        {"IBAÑEZ", {"A1", "A2"}},
        {"jose", {"A1"}},
        {"JOSÉ", {"A1"}},
        {"muller, elise", {"A3"}},
        {"MÜLLER, ÉLISE", {"A3"}},
        // The stored name in small letters, accents and all.
        {"PENA, NINO", {"A4"}},
        {"Peña", {"A4"}},
        {"goncalves, ines", {"A6"}},
        {"ÇA", {"A6"}},
        {"cruz", {"A5"}},
        // Folding makes letters equal, it does not drop them.
        {"IBAEZ", {}},
        {"MLLER", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(QString::fromUtf8(c.typed)), c.expected) << c.typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, NameSearch, tavorin::testing::everyStorage(),
                         tavorin::testing::backendCaseName);

// The caller's fold, which a server's own procedure may compare as given.
TEST(NameFold, AccentedLettersAndSmallLettersBecomePlainCapitals) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"ibañez", "IBANEZ"},
        {"JOSÉ", "JOSE"},
        {"Müller", "MULLER"},
        {"Gonçalves", "GONCALVES"},
        {"ÀÁÂÃÄÅ åáàâäã", "AAAAAA AAAAAA"},
        {"Ÿÿ Øø", "YY OO"},
        {"%_", "%_"},
        // No other letter is capitalised: SQLite's upper() would not match it.
        {"ß ж ÿ", "ß ж Y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavorin::foldName(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded))
            << c.text;
    }
}

} // namespace
