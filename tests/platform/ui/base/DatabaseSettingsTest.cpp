/*
 * Checks that the database password is read from the Password key of the [Database] section in the
 * configuration file under XDG_CONFIG_HOME. When the file is missing or the value is empty, the
 * built-in default is used. The fixture redirects XDG_CONFIG_HOME to a temporary folder and
 * restores it afterwards.
 */
#include "platform/ui/base/DatabaseSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A private configuration folder for each test.
class DatabaseSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FConfig.isValid());
        FOld = qgetenv("XDG_CONFIG_HOME");
        FHad = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    }
    void TearDown() override {
        if (FHad) qputenv("XDG_CONFIG_HOME", FOld);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    void WriteConfig(const QByteArray& Text) {
        // QFile does not create parent folders, so the program's folder is made first.
        ASSERT_TRUE(QDir().mkpath(FConfig.path() + QStringLiteral("/kovenal")));
        QFile f(ui::ConfigurationFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
    QTemporaryDir FConfig;
    QByteArray FOld;
    bool FHad = false;
};

TEST_F(DatabaseSettingsTest, TheDefaultHoldsWithoutAConfigurationOrWithAnEmptyValue) {
    EXPECT_EQ(ui::ConfigurationFile(), FConfig.path() + QStringLiteral("/kovenal/kovenal.conf"));
    // Nothing has been written yet, so no configuration file exists here.
    EXPECT_EQ(ui::DatabasePassword(), std::u16string(ui::kDefaultDatabasePassword));
    EXPECT_EQ(std::u16string(ui::kDefaultDatabasePassword).size(), 5u);
    WriteConfig("[Database]\nPassword=\n");
    // An empty value counts as unset, not as an empty password.
    EXPECT_EQ(ui::DatabasePassword(), std::u16string(ui::kDefaultDatabasePassword));
}

TEST_F(DatabaseSettingsTest, TheConfigurationNamesAnotherPassword) {
    WriteConfig("[Database]\nPassword=other1\n");
    EXPECT_EQ(ui::DatabasePassword(), u"other1");
}

}  // namespace
