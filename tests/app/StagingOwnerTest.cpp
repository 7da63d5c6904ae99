// Which staging folders a run may clear away: only its own user's, and only those whose
// maker is certainly gone.

#include "app/StagingOwner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using tavorin::isAbandoned;
using tavorin::removeAbandonedStaging;
using tavorin::StagingOwner;

namespace {

// Checks the staging clean-up at three levels: the bare decision of isAbandoned, the owner's round
// trip through a folder name, and removeAbandonedStaging on real temporary folders. The decision
// cases use me() as the running process and table() as the process lookup, so no real process can
// sway them. The two have to agree that process 4242 started at tick 900. The other tests start
// from StagingOwner::current() and the machine's real processes.
StagingOwner me() {
    StagingOwner owner;
    owner.machine = u"0123456789ab"_s;
    owner.boot = u"cafe0001"_s;
    owner.pid = 4242;
    owner.started = 900;
    return owner;
}

// The process table of the cases: 4242 is this process, 5000 runs since tick 1200,
// 6000 runs but its start cannot be read, every other number is free.
std::optional<quint64> table(qint64 pid) {
    switch (pid) {
    case 4242:
        return 900;
    case 5000:
        return 1200;
    case 6000:
        // Zero is not the same answer as nullopt: the process exists, so its folder may not be
        // called abandoned.
        return 0;
    default:
        return std::nullopt;
    }
}

struct OwnerCase {
    // Becomes part of the test's name, for which GoogleTest takes only letters, digits and
    // underscores, and no name twice.
    const char* name;
    const char* machine;
    const char* boot;
    qint64 pid;
    quint64 started;
    bool abandoned;
};

class Abandoned : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(Abandoned, OnlyWhenTheMakerIsCertainlyGone) {
    const OwnerCase& c = GetParam();
    StagingOwner owner;
    owner.machine = QString::fromLatin1(c.machine);
    owner.boot = QString::fromLatin1(c.boot);
    owner.pid = c.pid;
    owner.started = c.started;
    // The lookup is passed in, so the verdict rests on the table above and not on what runs on the
    // machine.
    EXPECT_EQ(isAbandoned(owner, me(), table), c.abandoned);
}

// A process number alone proves nothing. Number 5000 with start 1200 matches the table and is
// alive; with start 700 the number has passed to a later process and the maker is gone. After
// another boot even a matching number and start mean gone. On another machine the free number 7000
// says nothing, since the table knows this machine only.
INSTANTIATE_TEST_SUITE_P(
    Owners, Abandoned,
    ::testing::Values(
        OwnerCase{"ThisProcess", "0123456789ab", "cafe0001", 4242, 900, false},
        OwnerCase{"ALiveProcess", "0123456789ab", "cafe0001", 5000, 1200, false},
        OwnerCase{"AFinishedProcess", "0123456789ab", "cafe0001", 7000, 300, true},
        OwnerCase{"ANumberTakenByALaterProcess", "0123456789ab", "cafe0001", 5000, 700, true},
        OwnerCase{"ThisNumberBeforeThisProcess", "0123456789ab", "cafe0001", 4242, 100, true},
        OwnerCase{"AProcessWhoseStartCannotBeRead", "0123456789ab", "cafe0001", 6000, 1, false},
        OwnerCase{"AnEarlierBoot", "0123456789ab", "cafe0000", 5000, 1200, true},
        OwnerCase{"AnotherMachine", "ba9876543210", "cafe0001", 7000, 300, false},
        OwnerCase{"AnotherMachineAnotherBoot", "ba9876543210", "beef0002", 7000, 300, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StagingOwner, TheFolderNameCarriesTheOwnerWhole) {
    const StagingOwner owner = StagingOwner::current();
    EXPECT_EQ(owner.pid, ::getpid());
    EXPECT_GT(owner.started, 0u) << "this process's start is read from /proc";
    // The six characters stand for the random end of a folder name, which has to be parsed off
    // without leaking into the last field.
    const auto back = StagingOwner::fromFolderName(owner.folderPrefix() + u"Ab12Cd"_s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->machine, owner.machine);
    EXPECT_EQ(back->boot, owner.boot);
    EXPECT_EQ(back->pid, owner.pid);
    EXPECT_EQ(back->started, owner.started);
    // No lookup is passed, so this asks about the real, running process.
    EXPECT_FALSE(isAbandoned(*back, owner)) << "a run never clears its own folders";
    // Names with no owner in them, one without the leading dot, and one that goes on into a path:
    // each has to give no owner, not a half-filled one.
    for (const char* other :
         {".tavorin-Ab12Cd", ".tavorin-", "tavorin-0123456789ab-cafe0001-1-2-Ab12Cd",
          ".tavorin-0123456789ab-cafe0001-1-2-Ab12Cd/x"}) {
        EXPECT_FALSE(StagingOwner::fromFolderName(QString::fromLatin1(other)).has_value()) << other;
    }
}

TEST(StagingOwner, ClearsOnlyAbandonedFoldersOfThisUser) {
    QTemporaryDir outputs;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(outputs.isValid() && elsewhere.isValid());
    const StagingOwner self = StagingOwner::current();
    // A copy of the real owner, so machine and boot match and only the process number makes it
    // abandoned.
    StagingOwner gone = self;
    gone.pid = 999999999; // no process has this number
    // Copied from `gone`, so its process number is free here as well; the machine alone has to
    // protect its folder.
    StagingOwner otherMachine = gone;
    otherMachine.machine = u"ffffffffffff"_s;
    const QDir dir(outputs.path());
    QFile keep(elsewhere.filePath(u"keep.txt"_s));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    const auto makeFolder = [&](const QString& name, bool withFiles) {
        ASSERT_TRUE(dir.mkdir(name));
        if (withFiles) {
            QFile pdf(dir.filePath(name + u"/soa.pdf"_s));
            ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.4 cut short");
            // Removing the folder has to delete this link and leave the file it points to.
            QFile::link(elsewhere.filePath(u"keep.txt"_s), dir.filePath(name + u"/link"_s));
        }
    };
    const QString abandoned = gone.folderPrefix() + u"aaaaaa"_s;
    const QString running = self.folderPrefix() + u"bbbbbb"_s;
    const QString remote = otherMachine.folderPrefix() + u"cccccc"_s;
    const QString older = u".tavorin-dddddd"_s;
    makeFolder(abandoned, true);
    makeFolder(running, true);
    makeFolder(remote, true);
    makeFolder(older, true);
    // A link named like an abandoned folder leads elsewhere: nothing there is touched.
    const QString linked = gone.folderPrefix() + u"eeeeee"_s;
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath(linked)));

    // Five entries match by name, but only the folder of the vanished process counts as removed.
    EXPECT_EQ(removeAbandonedStaging(outputs.path()), 1);
    // Hidden is needed because the names begin with a dot; System would still list the link if its
    // target had been deleted.
    const QStringList left =
        dir.entryList({u".tavorin-*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_FALSE(left.contains(abandoned));
    EXPECT_TRUE(left.contains(running));
    EXPECT_TRUE(left.contains(remote));
    EXPECT_TRUE(left.contains(older)) << "a folder that names no owner may be a live run's";
    EXPECT_TRUE(left.contains(linked));
    // Reachable both through the link inside the removed folder and through the linked folder, so
    // it shows that neither was followed.
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(u"keep.txt"_s)));
}

} // namespace
