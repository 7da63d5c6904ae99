// tavorin-initdb: makes a reference database folder for the embedded backend, or prints the
// PostgreSQL schema. It becomes `tavorin init-db` once the program lands.
#include "BillingDatabase.h"

#include "values/ComponentError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>

namespace {

// Loads one PostgreSQL database and returns the process exit code: 0 when loadPostgres finishes, 1
// for a missing database name, a bad port, a failed connection or a ComponentError. The arguments
// are checked before any connection is registered, so the early returns leave nothing to remove.
int loadServer(const QString& server, const QString& database, const QString& user, bool empty,
               const tavorin::billingdb::GeneratorOptions& options, QTextStream& err) {
    if (database.isEmpty()) {
        err << "tavorin-initdb: --postgresql needs --database NAME\n";
        return 1;
    }
    // The last colon splits host from port: "dbhost:5433" gives host dbhost and port 5433, while
    // "dbhost" has no colon and takes 5432. A trailing colon leaves an empty port text, which
    // fails the conversion and is refused below.
    const qsizetype colon = server.lastIndexOf(u':');
    bool portOk = true;
    const int port = colon < 0 ? 5432 : server.mid(colon + 1).toInt(&portOk);
    if (!portOk || port <= 0) {
        err << "tavorin-initdb: the port in --postgresql " << server << " is not a number\n";
        return 1;
    }
    int result = 0;
    {
        // The inner block ends the life of this handle before removeDatabase runs. Qt warns that a
        // connection is still in use when a QSqlDatabase copy outlives its removal.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("initdb"));
        db.setHostName(colon < 0 ? server : server.left(colon));
        db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        // The password is read from the environment, so it does not show on the command line. An
        // unset variable gives an empty password.
        db.setPassword(qEnvironmentVariable("TAVORIN_PASSWORD"));
        if (!db.open()) {
            err << "tavorin-initdb: cannot connect to " << server << "/" << database << ": "
                << db.lastError().text() << '\n';
            result = 1;
        } else {
            // A ComponentError is caught here and not in main, so the connection is still closed
            // and removed after a failed load.
            try {
                // A null options pointer asks for the schema without a generated hospital.
                tavorin::billingdb::loadPostgres(db, empty ? nullptr : &options);
            } catch (const tavorin::ComponentError& e) {
                err << "tavorin-initdb: " << e.description() << '\n';
                result = 1;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("initdb"));
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // The application object comes first because the parser reads its arguments and Qt needs it to
    // find the SQL driver plugins.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavorin-initdb"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes the reference billing database in DIR (Billing, Station, "
                       "Build_file and PatientData .sqlite files)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("folder to create"));
    const QCommandLineOption empty(QStringLiteral("empty"),
                                   QStringLiteral("no generated hospital, only the schema"));
    const QCommandLineOption patients(QStringLiteral("patients"),
                                      QStringLiteral("number of patients (default 40)"),
                                      QStringLiteral("N"), QStringLiteral("40"));
    const QCommandLineOption rows(QStringLiteral("transactions-per-admission"),
                                  QStringLiteral("ledger rows per admission (default 60)"),
                                  QStringLiteral("M"), QStringLiteral("60"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("random seed (default 1)"),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption postgres(QStringLiteral("postgres-sql"),
                                      QStringLiteral("print the PostgreSQL schema and exit"));
    const QCommandLineOption server(
        QStringLiteral("postgresql"),
        QStringLiteral("load into this PostgreSQL server instead of making DIR; the password "
                       "comes from TAVORIN_PASSWORD"),
        QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("PostgreSQL database to load (its schemas "
                                                     "billing, station, build_file are replaced)"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("PostgreSQL login"),
                                  QStringLiteral("LOGIN"), QStringLiteral("postgres"));
    parser.addOptions({empty, patients, rows, seed, postgres, server, database, user});
    // Help and unknown options end the process inside this call, so the code below sees only
    // options the parser knows.
    parser.process(app);

    QTextStream err(stderr);
    // Printing the schema needs neither DIR nor a server, so it comes before the number checks and
    // the DIR check.
    if (parser.isSet(postgres)) {
        QTextStream(stdout) << tavorin::billingdb::postgresSchemaSql();
        return 0;
    }
    tavorin::billingdb::GeneratorOptions options;
    // Each conversion overwrites its flag, so three flags are kept to remember a failure in any of
    // them.
    bool ok1 = false, ok2 = false, ok3 = false;
    options.patients = parser.value(patients).toInt(&ok1);
    options.transactionsPerAdmission = parser.value(rows).toInt(&ok2);
    options.seed = parser.value(seed).toUInt(&ok3);
    // Zero patients pass, but zero transactions per admission do not. A negative seed already
    // fails in toUInt.
    if (!ok1 || !ok2 || !ok3 || options.patients < 0 || options.transactionsPerAdmission < 1) {
        err << "tavorin-initdb: --patients, --transactions-per-admission and --seed take "
               "whole numbers (patients 0 or more, transactions 1 or more)\n";
        return 1;
    }
    // Server mode returns before the DIR check, so a folder given along with --postgresql is
    // ignored.
    if (parser.isSet(server)) {
        return loadServer(parser.value(server), parser.value(database), parser.value(user),
                          parser.isSet(empty), options, err);
    }
    if (parser.positionalArguments().size() != 1) {
        err << "tavorin-initdb: give exactly one DIR (see --help)\n";
        return 1;
    }
    try {
        const QString dir = parser.positionalArguments().first();
        if (parser.isSet(empty)) {
            tavorin::billingdb::createEmptyDatabase(dir);
        } else {
            tavorin::billingdb::createDemoDatabase(dir, options);
        }
    } catch (const tavorin::ComponentError& e) {
        err << "tavorin-initdb: " << e.description() << '\n';
        return 1;
    }
    return 0;
}
