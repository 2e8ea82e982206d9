// The per-user display lock: taken in a folder that can hold it, and where it cannot be taken,
// one console line that says so instead of a silent start without it.
#include "lifetime/display_lock.h"
#include "support/console_capture.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrow::testing {
namespace {

TEST(DisplayLockTest, ALockThatCannotBeTakenSaysSoOnceAndStillLetsTheDisplayStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Tests run as root, which ignores folder permissions: a folder under a regular file can
    // never be made, as in a read-only home.
    ASSERT_TRUE(QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly));
    struct Case {
        const char *name;
        QString folder;
        bool held;
        QString line; // the start of the one console line, none when empty
    };
    const std::vector<Case> cases{
        {"a writable folder", dir.path(), true, {}},
        {"no data folder (its registration failed)",
         {},
         false,
         "Display lock not taken: no per-user data folder"},
        {"a folder that cannot be made", dir.filePath("a-file/kestrow"), false,
         "Display lock not taken: cannot create " + dir.filePath("a-file/kestrow/display.lock")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        bool refused = true;
        const auto lock = lockDisplay(c.folder, &refused);
        EXPECT_FALSE(refused); // no reason to refuse the start
        EXPECT_EQ(lock != nullptr, c.held);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(console.lines().isEmpty());
        } else {
            ASSERT_EQ(console.lines().size(), 1);
            EXPECT_TRUE(console.lines()[0].startsWith(c.line)) << console.lines()[0].toStdString();
        }
    }
}

} // namespace
} // namespace kestrow::testing
