// The demo hospital's rows are pinned: a statement golden file, a benchmark or a user's
// bug report made on seed 1 names admissions, amounts and reference numbers that only the
// same rows reproduce. A change that moves one draw of the random source, or posts one row
// in another order, changes a digest below; a deliberate change of the demo data updates
// them in the same commit.
#include "SqliteCatalog.h"
#include "support/TestDatabase.h"

#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tavorin::createDemoDatabase;
using tavorin::GeneratorOptions;
using tavorin::testing::EmbeddedFolder;

// The tables the generator fills; the rest hold what every hospital has, and change with
// the procedures and the schema, not with the demo.
const char* const demoTables[] = {"Build_file.tbItem",
                                  "Build_file.tbDoctor",
                                  "Build_file.tbRoom",
                                  "Build_file.tbExecPackageCode",
                                  "Billing.tbMaster",
                                  "Billing.tbPatient",
                                  "Billing.tbRoomPeriod",
                                  "Billing.tbMSSSpecialArrangement",
                                  "Station.tbNurseDischargeNotice",
                                  "Billing.tbTransactions"};

// The SHA-256 of each demo table's rows, in the order they were written.
QMap<QString, QString> tableDigests(const QString& dir) {
    // One catalogue serves every query below, so all the digests describe the same database
    // folder.
    SqliteCatalog catalog(dir);
    QMap<QString, QString> digests;
    // The table names are joined into the statement text because SQL cannot bind a table name as a
    // parameter; they come from the fixed list above.
    for (const char* table : demoTables) {
        const auto rows =
            catalog.query(u"SELECT * FROM %1 ORDER BY rowid"_s.arg(QLatin1String(table)));
        // Each table has its own hash, so a changed draw shows up under the names of the tables it
        // reached rather than as one overall mismatch.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QVariantList& row : rows.rows) {
            for (const QVariant& v : row) {
                // The type is part of the row: 5 and '5' are different demo data.
                hash.addData(QByteArray::number(v.typeId()) + ':');
                // A null variant turns into an empty string, so it is spelled out here; a column
                // that changes from null to '' then changes the digest.
                hash.addData(v.isNull() ? "<null>" : v.toString().toUtf8());
                // The mark after each value keeps column borders in the digest. Without it the
                // neighbouring texts 'ab', 'c' and 'a', 'bc' would differ only by where the type
                // number falls.
                hash.addData("|");
            }
            // The row end is hashed as well, so the same values divided into rows differently do
            // not give the same digest.
            hash.addData("\n");
        }
        // The hex text has 64 lower-case digits, and the pinned values must be written in the same
        // form because they are compared as strings.
        digests.insert(QLatin1String(table), QString::fromLatin1(hash.result().toHex()));
    }
    return digests;
}

// Reads the first column of the first row, so the statement must return at least one row. A SELECT
// COUNT does so even on an empty table, where it gives 0.
int count(const QString& dir, const QString& sql) {
    return SqliteCatalog(dir).query(sql).rows.at(0).at(0).toInt();
}

// The instances below fill this struct by position, so a field that is added or moved here must be
// added or moved in each of them too.
struct PinnedHospital {
    quint32 seed;
    int patients;
    int admissions;   // inpatient
    int transactions; // ledger rows
    // For both pinned seeds this is 45, of which 30 are inpatient admissions, which leaves 15
    // visits. The 45 rows belong to 40 patients, so some patients have more than one.
    int patientRows;  // admissions and visits
    QMap<QString, QString> digests;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PinnedHospital. A failing instance is then reported by its seed instead of a dump of the struct.
void PrintTo(const PinnedHospital& h, std::ostream* os) {
    *os << "seed " << h.seed;
}

class BillingDemoRows : public ::testing::TestWithParam<PinnedHospital> {};

TEST_P(BillingDemoRows, AreThoseTheSeedHasAlwaysMade) {
    const PinnedHospital& pinned = GetParam();
    EmbeddedFolder db;
    // Only the seed is set, so the pinned values also depend on the defaults of the other
    // generator options.
    GeneratorOptions options;
    options.seed = pinned.seed;
    createDemoDatabase(db.path(), options);
    // DISTINCT is needed because a patient with both an admission and a visit has several rows
    // here.
    EXPECT_EQ(count(db.path(), u"SELECT COUNT(DISTINCT HospNum) FROM Billing.tbPatient"_s),
              pinned.patients);
    EXPECT_EQ(count(db.path(), u"SELECT COUNT(*) FROM Billing.tbPatient WHERE AdmissionKind = 1"_s),
              pinned.admissions);
    EXPECT_EQ(count(db.path(), u"SELECT COUNT(*) FROM Billing.tbTransactions"_s),
              pinned.transactions);
    EXPECT_EQ(count(db.path(), u"SELECT COUNT(*) FROM Billing.tbPatient"_s), pinned.patientRows);
    // The counts above come first because they say how the data changed, while a digest says only
    // that it did.
    const QMap<QString, QString> digests = tableDigests(db.path());
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        // value() gives an empty string for a table without a pinned digest, so a table added to
        // demoTables fails until its digest is added. EXPECT lets the loop go on, and one run
        // reports the new digest of each changed table.
        EXPECT_EQ(it.value(), pinned.digests.value(it.key())) << qPrintable(it.key());
    }
}

// Under both seeds the digests of tbMSSSpecialArrangement, tbExecPackageCode, tbItem and tbRoom
// are equal, so those rows do not vary between these seeds. The other six tables differ, which
// shows that the seed reaches them.
INSTANTIATE_TEST_SUITE_P(
    Seeds, BillingDemoRows,
    ::testing::Values(
        PinnedHospital{1,
                       40,
                       30,
                       1950,
                       45,
                       {
                           {u"Billing.tbMSSSpecialArrangement"_s,
                            u"93bb1e9fc4936087b49298c32a167b18f7b99b978a0eb1e045eb236e5480a82b"_s},
                           {u"Billing.tbMaster"_s,
                            u"f1cd65d994bba11695b5825d73a54977e3ed0154b8446f33f709a6290aa21942"_s},
                           {u"Billing.tbPatient"_s,
                            u"0efb80c695ff3f629902774b8d9cc3815981998ea817896b806d9f1ad2603815"_s},
                           {u"Billing.tbRoomPeriod"_s,
                            u"df57dde53fdd201686b855e4996476e20d1884200ebadcefb2617691bfa6f79a"_s},
                           {u"Billing.tbTransactions"_s,
                            u"371439e9e34fd3ee23f01b3309461d68967e8230943a54c7a893a43f58377d6d"_s},
                           {u"Build_file.tbDoctor"_s,
                            u"415ccf65b919ea7921efdf39f14e7504c45d300c7b08b8faa17ff895616cbd77"_s},
                           {u"Build_file.tbExecPackageCode"_s,
                            u"03c98bbe5b16785370a2473113b7064744b330c9992f91dfa4c25dded60b888a"_s},
                           {u"Build_file.tbItem"_s,
                            u"c28ad22bb93857db8f96efbf8fa27244ea8ae4c750e8d49a7b8d609c8633461d"_s},
                           {u"Build_file.tbRoom"_s,
                            u"754f2e2632f69496b238c43b1ef9f07e00dfa7397f3e550f9a6dabcdc72a8806"_s},
                           {u"Station.tbNurseDischargeNotice"_s,
                            u"b143a04e8862eea5a50d28de284d7e6214558af876d871cc88ff5caa8f4441fa"_s},
                       }},
        PinnedHospital{7,
                       40,
                       30,
                       1950,
                       45,
                       {
                           {u"Billing.tbMSSSpecialArrangement"_s,
                            u"93bb1e9fc4936087b49298c32a167b18f7b99b978a0eb1e045eb236e5480a82b"_s},
                           {u"Billing.tbMaster"_s,
                            u"5cecb91d70a607b639b565ffd0d3f60c7c9d3bd9ac4331ef3d53ef43950667a8"_s},
                           {u"Billing.tbPatient"_s,
                            u"1f3d265a6e904edb6a3be275989904d4e2a7867cbec6575f8f4cee1d734c7883"_s},
                           {u"Billing.tbRoomPeriod"_s,
                            u"b369dd8a44df11b6ea979b7ceb72502211581830c1ba0e8636a9ee55fc79247f"_s},
                           {u"Billing.tbTransactions"_s,
                            u"79c90511ffe801d441a814eed1ccad720c3b536eb7b1db6a80a01eb00279b411"_s},
                           {u"Build_file.tbDoctor"_s,
                            u"e98fe2eb665b7500a027898507968b2b09e2f57cb5e3f5b3542a4a81c3ae9df8"_s},
                           {u"Build_file.tbExecPackageCode"_s,
                            u"03c98bbe5b16785370a2473113b7064744b330c9992f91dfa4c25dded60b888a"_s},
                           {u"Build_file.tbItem"_s,
                            u"c28ad22bb93857db8f96efbf8fa27244ea8ae4c750e8d49a7b8d609c8633461d"_s},
                           {u"Build_file.tbRoom"_s,
                            u"754f2e2632f69496b238c43b1ef9f07e00dfa7397f3e550f9a6dabcdc72a8806"_s},
                           {u"Station.tbNurseDischargeNotice"_s,
                            u"e1d4e2f019a6845fc97f22862cd21a9580eed56e527d7a0b3443e7121d8e015d"_s},
                       }}));

} // namespace
