// tavorin history, reprint and verify: the statement archive a billing office keeps with
// the setting Archive=on.
//
// Listing and checking read the reference database's archive procedures on a connection of
// their own, as tavorin admissions does. A reprint is made by the component, like every
// statement: it is told the number and reproduces that statement from the archive.

#include "ArchiveCommands.h"

#include "CommandLine.h"
#include "CommandParts.h"
#include "Commands.h"
#include "ComponentObject.h"
#include "ComponentRun.h"
#include "HostError.h"
#include "UsageError.h"
#include "UsageTexts.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>

#include "billingdb/ArchiveSearch.h"
#include "reportengine/PdfSignature.h"
#include "values/ArchiveDigest.h"
#include "values/ComponentError.h"
#include "values/Values.h"

using namespace Qt::StringLiterals;

namespace tavorin {

namespace {

// Shared by verify and reprint. Text that is no number, or one too large for 64 bits, clears `ok`;
// zero and negative numbers are refused as well, which lets the archive code use 0 to mean "before
// the first statement".
qint64 statementNumber(const CommandLine& line) {
    if (line.positionals().size() != 1) {
        throw UsageError(u"name one statement NUMBER"_s);
    }
    bool ok = false;
    const qint64 number = line.positionals().front().toLongLong(&ok);
    if (!ok || number <= 0) {
        throw UsageError(u"the statement number \"%1\" is no positive whole number"_s.arg(
            line.positionals().front()));
    }
    return number;
}

// The day an option names (YYYY-MM-DD), empty when it is not given.
QString dayOption(const CommandLine& line, const char* option) {
    const QString name = QString::fromLatin1(option);
    if (!line.isSet(name)) {
        return QString();
    }
    const QString text = line.value(name).trimmed();
    // Qt's ISO parsing would also take a date with a time after it, so the length is checked too.
    // The trimmed text is returned, while the error quotes the value as it was given.
    if (text.size() != 10 || !QDate::fromString(text, Qt::ISODate).isValid()) {
        throw UsageError(u"--%1 takes a date YYYY-MM-DD, not \"%2\""_s.arg(name, line.value(name)));
    }
    return text;
}

const ReferenceRead archiveRead{"cannot read the statement archive of"};
const ReferenceRead trailRead{"cannot read the statement trail of"};

// Gathers the values an entry's digest is checked over. The digest itself and the previous entry's
// digest are not among them; they go to checkArchiveEntry beside these. Both entryFault and
// checkedStatement build their fields here, so they judge an entry by the same values.
ArchiveFields fieldsOf(const ArchiveRow& row) {
    ArchiveFields fields;
    fields.number = row.number;
    fields.issuedAt = row.issuedAt;
    fields.admission = row.admission;
    fields.hospitalNumber = row.hospitalNumber;
    fields.patientName = row.patientName;
    fields.reportKind = row.reportKind;
    fields.templateName = row.templateName;
    fields.caption = row.caption;
    fields.userId = row.user;
    fields.userName = row.userName;
    fields.amountDue = row.amountDue;
    fields.content = row.content;
    return fields;
}

// The archive key of --key-file, else of the setting ArchiveKeyFile as the environment
// gives it to every tavorin run (TAVORIN_ARCHIVEKEYFILE); none when neither names one.
ArchiveKey archiveKey(const CommandLine& line) {
    // The option wins over the environment. The reprint command does not offer --key-file, so its
    // key can come only from the environment variable.
    const QString file = line.isSet(u"key-file"_s) ? line.value(u"key-file"_s)
                                                   : qEnvironmentVariable("TAVORIN_ARCHIVEKEYFILE");
    if (file.isEmpty()) {
        return ArchiveKey();
    }
    try {
        // A key file that was named but cannot be read ends the command. It does not fall back to
        // running without a key, which would report keyed entries as needing one.
        return readArchiveKey(file);
    } catch (const ComponentError& e) {
        throw HostError(e.description());
    }
}

const QString keyHint = u"give its key file with --key-file FILE"_s;

// Why an entry does not pass its own check, as one line; empty when it does.
QString entryFault(const ArchiveRow& row, const ArchiveKey& key) {
    // An empty text means the entry passes, and that is also what the end of the function returns.
    // A new EntryCheck value therefore needs its own case here, or entries with that result would
    // count as matching.
    switch (checkArchiveEntry(fieldsOf(row), row.prevDigest, row.digest, key)) {
    case EntryCheck::Matches:
        return QString();
    case EntryCheck::Changed:
        return u"statement number %1 does not match its digest: its archive entry "
               u"was changed after it was issued"_s.arg(row.number);
    case EntryCheck::NeedsKey:
        return u"statement number %1 was digested with the archive key %2, and "
               u"only that key verifies it: %3"_s.arg(row.number)
                   .arg(digestKeyId(row.digest), keyHint);
    // Differs from NeedsKey in that a key was given, but not the one named in the digest. The
    // message shows both key ids, so the reader can tell a wrong file from an entry that was
    // digested again.
    case EntryCheck::OtherKey:
        return u"statement number %1 was digested with the archive key %2, but "
               u"the key file %3 holds the key %4: the wrong key file, or an entry "
               u"digested again with another key"_s.arg(row.number)
                   .arg(digestKeyId(row.digest), key.file, key.id);
    }
    return QString();
}

// The entry of that number, checked against its digest. With keyOptional an entry keyed
// with a key this run was not given passes: the component checks it again with the key of
// its own settings.
ArchiveRow checkedStatement(const CommandLine& line, qint64 number, const ArchiveKey& key,
                            bool keyOptional = false) {
    const DatabaseAddress where = databaseAddress(line);
    const auto kept = fromReferenceDatabase(archiveRead, where.server,
                                            [&] { return archivedStatement(where, number); });
    if (!kept) {
        throw HostError(u"the statement archive holds no statement number %1"_s.arg(number));
    }
    const EntryCheck check =
        checkArchiveEntry(fieldsOf(*kept), kept->prevDigest, kept->digest, key);
    // Only a missing key is excused by keyOptional. A changed entry, or a key that is not the
    // entry's own, stops the command in either mode. Verify leaves keyOptional off, so there a
    // keyed entry without its key is an error.
    if (check != EntryCheck::Matches && !(keyOptional && check == EntryCheck::NeedsKey)) {
        throw HostError(entryFault(*kept, key));
    }
    return *kept;
}

// Reads the archive in number order a page at a time, with a look at the entry after.
class ArchiveWalk {
public:
    explicit ArchiveWalk(DatabaseAddress where) : m_where(std::move(where)) {}
    // Loads the next page only when the current one is used up, so looking ahead works across a
    // page boundary. The pointer refers into m_page and holds only until a later call loads
    // another page.
    const ArchiveRow* peek() {
        if (m_at >= m_page.size() && !m_done) {
            // Taken before m_page is replaced, since the next page starts after the last number of
            // the old one.
            const qint64 after = m_page.isEmpty() ? m_last : m_page.back().number;
            m_page = fromReferenceDatabase(archiveRead, m_where.server, [&] {
                return archiveEntries(m_where, after, pageSize);
            });
            m_last = after;
            m_at = 0;
            // A page that is not full is the last one. With 1200 entries the reads bring 500, 500
            // and 200; with exactly 1000 a third read comes back empty and ends the walk.
            m_done = m_page.size() < pageSize;
        }
        return m_at < m_page.size() ? &m_page[m_at] : nullptr;
    }
    // Returns a copy, not a pointer into the page: verifyAll still uses the entry after calling
    // peek, which may have replaced the page by then.
    std::optional<ArchiveRow> next() {
        const ArchiveRow* row = peek();
        if (!row) {
            return std::nullopt;
        }
        ++m_at;
        return *row;
    }

private:
    static constexpr int pageSize = 500;
    DatabaseAddress m_where;
    QVector<ArchiveRow> m_page;
    qsizetype m_at = 0;
    // Starting at 0 makes the first read begin before the smallest statement number.
    qint64 m_last = 0;
    bool m_done = false;
};

// Gives "Statement 7" when both ends are the same and "Statements 7-12" otherwise.
QString numbers(qint64 first, qint64 last) {
    return first == last ? u"Statement %1"_s.arg(first)
                         : u"Statements %1-%2"_s.arg(first).arg(last);
}

// Walks the whole archive: every entry against its digest, every chained entry against
// the one before it. The first break is an error naming the statement and what broke.
int verifyAll(const CommandLine& line, const ArchiveKey& key) {
    ArchiveWalk walk(databaseAddress(line));
    // The entries just before, to tell an entry put in between from one taken out.
    std::deque<std::pair<qint64, QString>> recent;
    // Keeps the memory of a long walk bounded. The search for the entry a digest is chained to
    // reaches back this many entries and no further.
    constexpr std::size_t remembered = 1024;
    QStringList report;
    // Zero means that no run is open. A run is a stretch of entries of the same kind, reported as
    // one line.
    qint64 runFirst = 0;
    qint64 runLast = 0;
    DigestScheme runScheme = DigestScheme::Unknown;
    qint64 keyed = 0;
    qint64 total = 0;
    // These two flags only ever turn on. They hold the order digests may appear in: old content
    // digests first, then chained ones, then keyed ones, with no way back to an earlier kind.
    bool chainedSeen = false;
    bool keyedSeen = false;
    // Closes the open run and adds its line to the report. It does nothing when no run is open, so
    // it can be called at a change of kind, on a fault and at the end alike.
    const auto endRun = [&] {
        if (runFirst == 0) {
            return;
        }
        report << (runScheme == DigestScheme::Content
                       ? u"%1: old digest, not chained (their content alone is "
                         u"covered)."_s.arg(numbers(runFirst, runLast))
                       : u"%1: chained, every digest matches."_s.arg(numbers(runFirst, runLast)));
        runFirst = 0;
    };
    while (const std::optional<ArchiveRow> row = walk.next()) {
        const DigestScheme scheme = digestSchemeOf(row->digest);
        // Empty for the first entry, so a first chained entry must name no predecessor. If the
        // archive's oldest chained entries were taken out, the first one left still names the lost
        // digest and is reported.
        const QString before = recent.empty() ? QString() : recent.back().second;
        // The entry's own check comes first. The order and chain tests below run only while no
        // fault is found, because they rely on a digest that fits its entry.
        QString fault = entryFault(*row, key);
        // Such an entry can match its own digest and still be wrong. After statement 41 was
        // chained, an unchained statement 45 cannot have been issued in the normal order, because
        // the old kind ends where chaining begins.
        if (fault.isEmpty() && scheme == DigestScheme::Content && chainedSeen) {
            fault = u"statement number %1 has an old digest of its content alone "
                    u"after chained entries: its entry was changed and digested "
                    u"again"_s.arg(row->number);
        }
        // The same rule one step later: once a keyed entry was seen, a digest made without the key
        // is a break, even if it matches its content and its place in the chain.
        if (fault.isEmpty() && scheme == DigestScheme::Chained && keyedSeen) {
            fault = u"statement number %1 has a digest without the archive key "
                    u"after keyed entries: its entry was changed and digested "
                    u"again without the key"_s.arg(row->number);
        }
        const bool chained = scheme == DigestScheme::Chained || scheme == DigestScheme::Keyed;
        // The stored digest of the entry before is enough for this comparison, because that entry
        // passed its own check in the previous round.
        if (fault.isEmpty() && chained && row->prevDigest != before) {
            const auto linked = std::find_if(recent.begin(), recent.end(), [&](const auto& seen) {
                return seen.second == row->prevDigest;
            });
            // The chain skips entries that are still here. If 5, 6 and 7 are present and 7 names
            // the digest of 5, then 6, the first entry after the link, is the one reported. The
            // link cannot be the newest remembered entry, since its digest is `before` and that
            // was just ruled out.
            if (linked != recent.end() && std::next(linked) != recent.end()) {
                fault = u"statement number %1 was put in the archive later: "
                        u"statement %2 is chained to statement %3, before it"_s
                            .arg(std::next(linked)->first)
                            .arg(row->number)
                            .arg(linked->first);
            } else if (!recent.empty() && row->number == recent.back().first + 1) {
                // No number between them: the one before is not the entry this one was
                // issued after.
                fault = u"statement number %1 was put in the archive later, or "
                        u"replaced: statement %2, after it, is chained to another "
                        u"entry"_s.arg(recent.back().first)
                            .arg(row->number);
            } else {
                // Reached when the numbers leave a gap, or when nothing stands before this entry.
                // With 8 followed by 10, and 10 chained to a digest not remembered, the message
                // places the loss after statement 8; for the first entry that addition is left
                // out.
                fault =
                    u"statement number %1 is chained to an entry the archive "
                    u"no longer holds: the entry before it%2 was removed, or "
                    u"changed and digested again"_s.arg(row->number)
                        .arg(recent.empty() ? QString()
                                            : u" (after statement %1)"_s.arg(recent.back().first));
            }
        }
        // A second look at any fault found above. Without it, an inserted entry with a wrong
        // digest would be reported as changed, though its neighbours show that it never belonged
        // to the chain.
        if (!fault.isEmpty() && !recent.empty()) {
            // An entry put in between, whatever its digest: the one after it is chained to
            // the one before it.
            const ArchiveRow* after = walk.peek();
            // The next entry counts as evidence only if it is chained and passes its own check. If
            // 5 and 7 fit together and 6 lies between them, 6 is named as put in later, in place
            // of the first finding.
            if (after != nullptr && after->prevDigest == before &&
                digestSchemeOf(after->digest) != DigestScheme::Content &&
                entryFault(*after, key).isEmpty()) {
                fault = u"statement number %1 was put in the archive later: "
                        u"statement %2 is chained to statement %3, before it"_s.arg(row->number)
                            .arg(after->number)
                            .arg(recent.back().first);
            }
        }
        if (!fault.isEmpty()) {
            // What was verified before the break is still printed, with the open run closed at the
            // last good entry, and flushed before the exception leaves this function.
            endRun();
            for (const QString& text : report) {
                std::printf("%s\n", text.toUtf8().constData());
            }
            std::fflush(stdout);
            throw HostError(fault);
        }
        chainedSeen = chainedSeen || chained;
        keyedSeen = keyedSeen || scheme == DigestScheme::Keyed;
        // Counts only entries that passed with the given key, since a missing or different key has
        // already ended the walk as a fault.
        keyed += scheme == DigestScheme::Keyed ? 1 : 0;
        // Keyed and chained entries are reported as one kind, so a run does not break where the
        // archive key came into use.
        const DigestScheme kind = chained ? DigestScheme::Chained : DigestScheme::Content;
        // A change of kind ends one run and starts the next: old digests on 1-40 and chained ones
        // on 41-90 give two report lines.
        if (runFirst == 0 || kind != runScheme) {
            endRun();
            runFirst = row->number;
            runScheme = kind;
        }
        runLast = row->number;
        ++total;
        recent.emplace_back(row->number, row->digest);
        if (recent.size() > remembered) {
            recent.pop_front();
        }
    }
    endRun();
    for (const QString& text : report) {
        std::printf("%s\n", text.toUtf8().constData());
    }
    // An empty archive is no failure; the command says so and still returns 0.
    if (total == 0) {
        std::printf("The statement archive holds no statement.\n");
    } else {
        std::printf("%lld statement%s verified%s.\n", static_cast<long long>(total),
                    total == 1 ? "" : "s",
                    keyed == 0 ? ""
                               : u", %1 of them with the archive key %2"_s.arg(keyed)
                                     .arg(key.id)
                                     .toUtf8()
                                     .constData());
    }
    return 0;
}

// A missing amount stays blank instead of showing as zero. Negative amounts are put in parentheses
// without a sign: -12.5 becomes "(12.50)".
QString amountText(const QVariant& amount) {
    if (amount.isNull()) {
        return QString();
    }
    const double value = amount.toDouble();
    const QString figure = QString::number(std::fabs(value), 'f', 2);
    return value < 0 ? u"(%1)"_s.arg(figure) : figure;
}

// One copy of the trail as a clerk reads it.
QString trailText(const TrailRow& copy) {
    QString what;
    if (copy.medium == QLatin1String("print")) {
        what = u"printed on %1"_s.arg(copy.destination);
        if (!copy.job.isEmpty()) {
            what += u" as job %1"_s.arg(copy.job);
        }
    } else {
        what = u"%1 written to %2"_s.arg(copy.medium == QLatin1String("pdf") ? u"PDF"_s : u"text"_s,
                                         copy.destination);
    }
    what += u", %1 page%2"_s.arg(copy.pages).arg(copy.pages == 1 ? "" : "s");
    // The number of copies is mentioned only above one, so the usual single copy adds nothing to
    // the line.
    if (copy.copies > 1) {
        what += u", %1 copies"_s.arg(copy.copies);
    }
    // The last two texts go in with one call to arg, so a "%1" inside a destination or job name is
    // not taken for a placeholder. The padding matches the widths of the ISSUED and USER columns.
    return u"%1 %2 %3%4"_s.arg(copy.outputAt, -19)
        .arg(copy.user, -10)
        .arg(copy.reprint ? u"reprint "_s : QString(), what);
}

// Picks one statement's copies out of the trail of the whole search, in the order they were read.
// A statement without copies gets an empty array.
QJsonArray trailJson(const QVector<TrailRow>& trail, qint64 number) {
    QJsonArray copies;
    for (const auto& copy : trail) {
        if (copy.number != number) {
            continue;
        }
        copies.append(QJsonObject{{u"at"_s, copy.outputAt},
                                  {u"user"_s, copy.user},
                                  {u"medium"_s, copy.medium},
                                  {u"destination"_s, copy.destination},
                                  {u"job"_s, copy.job},
                                  {u"pages"_s, copy.pages},
                                  {u"copies"_s, copy.copies},
                                  {u"reprint"_s, copy.reprint}});
    }
    return copies;
}

} // namespace

int runHistory(const QStringList& arguments) {
    CommandLine line(connectionOptions() + QStringList{u"admission"_s, u"hospital-number"_s,
                                                       u"user"_s, u"from"_s, u"to"_s},
                     {u"json"_s}, 0);
    line.parse(arguments);
    if (handledHelp(line, usage::history)) {
        return 0;
    }
    ArchiveFilter filter;
    filter.admission = line.value(u"admission"_s);
    filter.hospitalNumber = line.value(u"hospital-number"_s);
    filter.user = line.value(u"user"_s);
    filter.from = dayOption(line, "from");
    filter.to = dayOption(line, "to");
    // Text order is date order for dates written year first. Equal dates pass and ask for a single
    // day.
    if (!filter.from.isEmpty() && !filter.to.isEmpty() && filter.to < filter.from) {
        throw UsageError(u"--from %1 is after --to %2"_s.arg(filter.from, filter.to));
    }
    const DatabaseAddress where = databaseAddress(line);
    const auto rows = fromReferenceDatabase(archiveRead, where.server,
                                            [&] { return searchArchive(where, filter); });
    // Uses the same filter as the entries. The two results are joined by statement number below,
    // so a copy whose statement is not among the rows is not shown.
    const auto trail =
        fromReferenceDatabase(trailRead, where.server, [&] { return searchTrail(where, filter); });
    QByteArray out;
    if (line.isSet(u"json"_s)) {
        QJsonArray list;
        for (const auto& row : rows) {
            // An amount that is missing becomes JSON null, distinct from a real 0; the table
            // leaves the cell blank instead.
            list.append(QJsonObject{{u"number"_s, row.number},
                                    {u"issuedAt"_s, row.issuedAt},
                                    {u"admission"_s, row.admission},
                                    {u"hospitalNumber"_s, row.hospitalNumber},
                                    {u"patient"_s, row.patientName},
                                    {u"kind"_s, row.reportKind},
                                    {u"user"_s, row.user},
                                    {u"userName"_s, row.userName},
                                    {u"amountDue"_s, row.amountDue.isNull()
                                                         ? QJsonValue()
                                                         : QJsonValue(row.amountDue.toDouble())},
                                    {u"trail"_s, trailJson(trail, row.number)}});
        }
        out = QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else if (rows.isEmpty()) {
        out = "No kept statement matches.\n";
    } else {
        QList<QStringList> table;
        for (const auto& row : rows) {
            table << QStringList{QString::number(row.number),
                                 row.issuedAt,
                                 row.admission,
                                 row.hospitalNumber,
                                 row.patientName,
                                 row.reportKind,
                                 row.user,
                                 amountText(row.amountDue)};
        }
        QStringList lines = textTable({{"NUMBER", 8},
                                       {"ISSUED", -19},
                                       {"ADMISSION", -12},
                                       {"HOSPITAL NO", -12},
                                       {"PATIENT", -28},
                                       {"KIND", -22},
                                       {"USER", -10},
                                       {"AMOUNT DUE", 15}},
                                      table, "statement")
                                .split(QLatin1Char('\n'));
        // Each statement's trail under its line (the headings are line 0), indented past
        // the number.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            // Rows are handled from the last to the first, because each insertion moves the lines
            // below it. Working downwards would make the positions of the later rows wrong.
            QStringList copies;
            for (const auto& copy : trail) {
                if (copy.number == rows[i].number) {
                    copies << u"%1 %2"_s.arg(QString(), 8).arg(trailText(copy));
                }
            }
            for (qsizetype c = copies.size() - 1; c >= 0; --c) {
                // Row i stands on line i + 1 under the headings, so its copies start at i + 2.
                // Inserting them last to first at the same place leaves them in trail order.
                lines.insert(i + 2, copies[c]);
            }
        }
        out = lines.join(QLatin1Char('\n')).toUtf8();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

// Checks a signed PDF of the kept statement: signed over the whole file, by the certificate
// the archive recorded, naming this statement and the content the archive holds.
void verifyPdf(const QString& path, const ArchiveRow& kept) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw HostError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
    }
    const PdfSignatureCheck check = checkPdfSignature(file.readAll());
    // The checks run from the file itself to its meaning: a valid signature, then a recorded
    // certificate, the same certificate, and last the statement and content named. The first that
    // fails throws, so each message can rely on the ones before it.
    if (!check.valid) {
        throw HostError(u"%1 is no signed copy of statement number %2: %3"_s.arg(path)
                            .arg(kept.number)
                            .arg(check.problem));
    }
    // Tested before the fingerprints are compared, so the error says that no certificate was
    // recorded instead of reporting a mismatch with an empty one.
    if (kept.certificate.isEmpty()) {
        throw HostError(u"%1 is signed, but statement number %2 was issued without "
                        u"a signing certificate"_s.arg(path)
                            .arg(kept.number));
    }
    if (check.fingerprint != kept.certificate) {
        throw HostError(u"%1 is signed by the certificate %2 (%3), not by the one "
                        u"statement number %4 was issued with (%5)"_s
                            .arg(path, check.signerName, check.fingerprint)
                            .arg(kept.number)
                            .arg(kept.certificate));
    }
    // Compared word for word with the reason inside the signature. Changing this wording would
    // make PDFs that carry the present one fail the check.
    const QString expected = u"Statement number %1, content SHA-256 %2"_s.arg(kept.number)
                                 .arg(contentDigestOf(kept.content));
    if (check.reason != expected) {
        throw HostError(u"%1 is signed as \"%2\", not as statement number %3 with "
                        u"the content the archive holds (\"%4\")"_s.arg(path, check.reason)
                            .arg(kept.number)
                            .arg(expected));
    }
    std::printf("%s is signed by %s and is statement number %lld as the archive holds it.\n",
                path.toUtf8().constData(), check.signerName.toUtf8().constData(),
                static_cast<long long>(kept.number));
}

int runVerify(const QStringList& arguments) {
    CommandLine line(connectionOptions() + QStringList{u"key-file"_s, u"pdf"_s}, {u"all"_s}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::verify)) {
        return 0;
    }
    // Read before the choice between one statement and --all, so a bad key file stops both in the
    // same way.
    const ArchiveKey key = archiveKey(line);
    // --all covers the whole archive, so a number or a PDF beside it is refused instead of being
    // ignored.
    if (line.isSet(u"all"_s)) {
        if (!line.positionals().isEmpty()) {
            throw UsageError(u"give a statement NUMBER or --all, not both"_s);
        }
        if (line.isSet(u"pdf"_s)) {
            throw UsageError(u"--pdf checks the PDF of one statement NUMBER"_s);
        }
        return verifyAll(line, key);
    }
    const qint64 number = statementNumber(line);
    // Throws unless the entry matches, so the line printed below is reached only for a good one.
    // This checks the entry alone; comparing it with its neighbours in the chain is done by --all.
    const ArchiveRow kept = checkedStatement(line, number, key);
    const bool old = digestSchemeOf(kept.digest) == DigestScheme::Content;
    // An entry kept without a clerk's user id says so rather than "by .".
    const QString by = kept.user.isEmpty() ? u" (no clerk named)"_s : u" by "_s + kept.user;
    std::printf("Statement %lld matches its %s: the %s of admission %s issued %s%s.\n",
                static_cast<long long>(number),
                old ? "old digest (its content alone; not chained)" : "digest",
                kept.reportKind.toUtf8().constData(), kept.admission.toUtf8().constData(),
                kept.issuedAt.toUtf8().constData(), by.toUtf8().constData());
    // The PDF is compared with an entry that has already passed its digest check. A PDF that fails
    // still leaves the line about the entry printed, and then ends the command with an error.
    if (line.isSet(u"pdf"_s)) {
        verifyPdf(line.required(u"pdf"_s), kept);
    }
    return 0;
}

int runReprint(const QStringList& arguments) {
    CommandLine line(connectionOptions() +
                         QStringList{u"user"_s, u"user-name"_s, u"pdf"_s, u"text"_s, u"printer"_s},
                     {u"print"_s}, 1);
    line.parse(arguments);
    if (handledHelp(line, usage::reprint)) {
        return 0;
    }
    const qint64 number = statementNumber(line);
    const QString user = line.required(u"user"_s);
    // Each option counts as 1 when set. More than one is refused, while none is allowed and left
    // to the statement run.
    const int outputs =
        int(line.isSet(u"pdf"_s)) + int(line.isSet(u"text"_s)) + int(line.isSet(u"print"_s));
    if (outputs > 1) {
        throw UsageError(u"give one of --pdf, --text and --print"_s);
    }
    const QString printer = printerOption(line, "reprint");
    // The key is optional here, so an entry that needs one not given to this run goes on to the
    // component. A changed or missing entry stops before anything is produced.
    const ArchiveRow kept = checkedStatement(line, number, archiveKey(line), true);
    if (kept.reportKind != QLatin1String("text statement")) {
        throw HostError(u"statement number %1 is a %2: only text statements are "
                        u"reprinted"_s.arg(number)
                            .arg(kept.reportKind));
    }
    // The component reproduces the kept lines instead of building the statement; the rest
    // of the run (outputs, staging, printing) is a statement run's.
    QStringList statement = {u"--server"_s,
                             line.required(u"server"_s),
                             u"--database"_s,
                             line.required(u"database"_s),
                             u"--hospital-number"_s,
                             kept.hospitalNumber,
                             u"--admission"_s,
                             kept.admission,
                             u"--user"_s,
                             user};
    statement << line.passedOn(
        {u"password-file"_s, u"user-name"_s, u"pdf"_s, u"text"_s, u"print"_s});
    // The printer is handed on separately, and only together with --print, using the value
    // printerOption returned.
    if (line.isSet(u"print"_s) && !printer.isEmpty()) {
        statement << u"--printer"_s << printer;
    }
    // Set after every check and directly before the run, since this is what tells the component to
    // reproduce the kept number. Without it the arguments above would ask for a newly built
    // statement of the same admission.
    ComponentObject::setRunSetting(runsetting::Reprint, QString::number(number));
    return runStatement(statement);
}

} // namespace tavorin
