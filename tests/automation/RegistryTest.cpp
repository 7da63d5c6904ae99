// Where the registry is read and written: the user's own file and the machine's, the
// user's entry winning.

#include "automation/Registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using tavorin::ClassDescription;
using tavorin::Registry;

namespace {

// Each test gets a fixture of its own, and so two new temporary folders. The environment is
// pointed at them, so the real registry files are not touched.
class RegistryPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.isValid() && machine.isValid());
        saved[0] = qgetenv("TAVORIN_REGISTRY");
        saved[1] = qgetenv("XDG_DATA_HOME");
        saved[2] = qgetenv("XDG_DATA_DIRS");
        qunsetenv("TAVORIN_REGISTRY");
        qunsetenv("TAVORIN_REGISTRY_SCOPE");
        qputenv("XDG_DATA_HOME", user.path().toUtf8());
        // The temporary folder comes first in the list, and that is the entry systemPath() is
        // expected to use.
        qputenv("XDG_DATA_DIRS", (machine.path() + ":/usr/share").toUtf8());
    }
    void TearDown() override {
        qunsetenv("TAVORIN_REGISTRY_SCOPE");
        const char* names[] = {"TAVORIN_REGISTRY", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
        for (int i = 0; i < 3; ++i) {
            // qgetenv returns an empty array both for a variable that was not set and for one set
            // to nothing, so either case is restored as not set.
            if (saved[i].isEmpty()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], saved[i]);
            }
        }
    }
    // Returns the registry's error text, which is empty on success. The scope variable is set only
    // around the call, so later lookups and removals run without it.
    QString registerFor(bool system, const QString& module) {
        if (system) {
            qputenv("TAVORIN_REGISTRY_SCOPE", "system");
        } else {
            qunsetenv("TAVORIN_REGISTRY_SCOPE");
        }
        const QString error = Registry::registerClasses(classes, "prjTavorin", "{LIB}", module);
        qunsetenv("TAVORIN_REGISTRY_SCOPE");
        return error;
    }

    // The ids are placeholders. The tests compare only the module path stored with the class, and
    // nothing here loads a module.
    const QVector<ClassDescription> classes = {
        {"prjTavorin.clsSOA", "clsSOA", "{C1}", "_clsSOA", "{I1}", {}, nullptr}};
    QTemporaryDir user, machine;
    QByteArray saved[3];
};

TEST_F(RegistryPlaces, TheMachinesEntryServesEveryAccountAndTheUsersOwnWins) {
    EXPECT_EQ(Registry::systemPath(), machine.path() + "/prjTavorin/registry.ini");
    EXPECT_EQ(Registry::userPath(), user.path() + "/prjTavorin/registry.ini");

    // The machine's entry goes in first, while the user has none, so the first lookup can only be
    // answered from the machine's file.
    ASSERT_EQ(registerFor(true, "/opt/tavorin/lib/prjTavorin/prjTavorinnew.so"), "");
    EXPECT_TRUE(QFile::exists(Registry::systemPath()));
    EXPECT_FALSE(QFile::exists(Registry::userPath())) << "--system leaves the user's file alone";
    // Asked for in capitals on purpose: the lookup ignores letter case.
    auto found = Registry::find("PRJTAVORIN.CLSSOA");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->modulePath, "/opt/tavorin/lib/prjTavorin/prjTavorinnew.so");

    ASSERT_EQ(registerFor(false, "/home/dev/build/lib/prjTavorinnew.so"), "");
    found = Registry::find("prjTavorin.clsSOA");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->modulePath, "/home/dev/build/lib/prjTavorinnew.so");

    // No scope is set here, so only the user's entry is removed and the machine's shows through
    // again.
    ASSERT_EQ(Registry::unregisterClasses(classes), "");
    found = Registry::find("prjTavorin.clsSOA");
    ASSERT_TRUE(found) << "the machine's entry is there again once the user's is gone";
    EXPECT_EQ(found->modulePath, "/opt/tavorin/lib/prjTavorin/prjTavorinnew.so");
}

TEST_F(RegistryPlaces, OneNamedFileStandsForBoth) {
    const QString file = user.filePath("only.ini");
    qputenv("TAVORIN_REGISTRY", file.toUtf8());
    // Even a registration with system scope goes to the named file, and the search list shrinks to
    // that one path.
    ASSERT_EQ(registerFor(true, "/x/prjTavorinnew.so"), "");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(Registry::systemPath()));
    EXPECT_EQ(Registry::searchPaths(), QStringList{file});
}

} // namespace
