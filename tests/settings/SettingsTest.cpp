#include "component/Settings.h"
#include "support/QtPrinters.h"
#include "values/ComponentError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavorin;

namespace {

// Each case gets a module folder and a user configuration folder of its own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.isValid() && config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        for (const char* key : {"TAVORIN_VATNO", "TAVORIN_LOGIN", "TAVORIN_CLOCK"}) {
            qunsetenv(key);
        }
        Settings::setModuleDir(module.path());
    }
    void TearDown() override {
        for (const char* key : {"TAVORIN_VATNO", "TAVORIN_LOGIN", "TAVORIN_CLOCK"}) {
            qunsetenv(key);
        }
        Settings::reload();
    }
    static void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir module, config;
};

} // namespace

TEST_F(SettingsTest, LaterSourcesWinAndDefaultsHold) {
    EXPECT_EQ(Settings::login(), "sa");
    EXPECT_EQ(Settings::odbcDriver(), "SQL Server");
    EXPECT_EQ(Settings::vatNo(), "");
    EXPECT_EQ(Settings::templateDir(), module.path());

    write(module.path() + "/tavorin.conf", "VatNo=111-222\nLogin=billing\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "111-222");
    EXPECT_EQ(Settings::login(), "billing");

    write(config.path() + "/tavorin/tavorin.conf", "[General]\nVatNo=333-444\n");
    Settings::reload();
    EXPECT_EQ(Settings::vatNo(), "333-444"); // the user's file over the module's
    EXPECT_EQ(Settings::login(), "billing");

    qputenv("TAVORIN_VATNO", "555-666");
    EXPECT_EQ(Settings::vatNo(), "555-666"); // the environment over both, heard at once
}

TEST_F(SettingsTest, ClockIsPinnedByTheSettingAndABadOneIsAnError) {
    qputenv("TAVORIN_CLOCK", "2026-12-22T10:30:00");
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2026, 12, 22), QTime(10, 30, 0)));

    for (const char* bad :
         {"garbage", "2026-12-22", "12/22/2026 10:30:00", "2026-13-01T00:00:00"}) {
        qputenv("TAVORIN_CLOCK", bad);
        try {
            Clock::now();
            ADD_FAILURE() << bad << " was taken as a time";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(bad))) << e.what();
            EXPECT_TRUE(e.description().contains("Clock")) << e.what();
        }
    }
    qunsetenv("TAVORIN_CLOCK");
    EXPECT_LE(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}
