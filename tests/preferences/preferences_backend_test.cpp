/*
 * Registers the preferences backend with XDG_DATA_HOME pointing first at a usable folder, then at
 * a plain file, and follows each case through to the store's path or its opening error. The
 * variable and the backend path belong to the whole process, so the fixture restores the one and
 * clears the other after each test.
 */
#include "preferences/preferences_backend.h"
#include "preferences/preferences_store.h"
#include "support/console_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrow {
namespace {

// Points the per-user data folder into a temporary folder, never the real home.
class PreferencesBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = qgetenv("XDG_DATA_HOME");
        // qgetenv returns an empty array for an unset variable as well as for an empty one; this
        // flag keeps them apart, so TearDown can unset rather than set to empty.
        m_hadSaved = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        if (m_hadSaved)
            qputenv("XDG_DATA_HOME", m_saved);
        else
            qunsetenv("XDG_DATA_HOME");
        PreferencesStore::setBackendPath({});
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

TEST_F(PreferencesBackendTest, CreatesTheAppDataFolderAndPutsTheStoreInIt)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    registerFolderLocatorBackend();
    const QString folder = appDataFolder();
    EXPECT_TRUE(folder.startsWith(m_dir.path() + u'/')) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    registerPreferencesBackend();
    EXPECT_EQ(PreferencesStore::backendPath(), folder + QStringLiteral("/preferences.json"));
}

TEST_F(PreferencesBackendTest, WithoutAFolderTheStoreStillRegistersAndFailsWhenOpened)
{
    // No folder can be made beneath a regular file, whatever the user's rights, so this fails even
    // for root.
    const QString blocker = m_dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    testing::ConsoleCapture console;
    registerBackends();
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines()[0].startsWith("Backend registration failed: folder locator: "));
    EXPECT_TRUE(appDataFolder().isEmpty());
    EXPECT_TRUE(PreferencesStore::backendPath().isEmpty());

    QString error;
    bool answered = false;
    // The handle must stay alive until the answer arrives: dropping it cancels the opening.
    const auto opening =
        PreferencesStore::open([&](std::shared_ptr<PreferencesStore> store, QString why) {
            EXPECT_FALSE(store);
            error = why;
            answered = true;
        });
    ASSERT_TRUE(testing::processEventsUntil([&] { return answered; }));
    EXPECT_EQ(error, "preferences backend: no per-user application data folder was located");
}

} // namespace
} // namespace kestrow
