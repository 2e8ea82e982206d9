// Whether the table on disk is the one in memory: a save that fails or is held back shows in the
// record until a later save succeeds, and a failed one is tried again by itself.
#include "core/banner_provider.h"
#include "params_fixture.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

namespace kestrow::testing {
namespace {

// Ways to make a save fail, each with its mend.
struct Breakage {
    const char *name;
    std::function<void(const QString &folder)> breakDisk;
    std::function<void(const QString &folder)> mend;
};

// Files may not grow beyond a few bytes: a full disk, as far as the writer can tell.
rlimit g_savedLimit{};
void limitFileSize(const QString &)
{
    std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of killing us
    ::getrlimit(RLIMIT_FSIZE, &g_savedLimit);
    rlimit tiny = g_savedLimit;
    tiny.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
}
void liftFileSizeLimit(const QString &)
{
    ::setrlimit(RLIMIT_FSIZE, &g_savedLimit);
    std::signal(SIGXFSZ, SIG_DFL);
}

const std::vector<Breakage> kBreakages{
    {"FolderRemoved", [](const QString &folder) { QDir(folder).removeRecursively(); },
     [](const QString &folder) { QDir().mkpath(folder); }},
    {"DiskFull", limitFileSize, liftFileSizeLimit},
};

class SaveHealthTest : public ParamsTest, public ::testing::WithParamInterface<Breakage> {
protected:
    void TearDown() override
    {
        UserController::setSaveRetryInterval(std::chrono::seconds(5));
        ParamsTest::TearDown();
    }

    UserController &loadedAndSaved()
    {
        UserController &controller = loadedController(m_registry, m_console);
        waitForWrites(); // the first run's table is on disk
        m_console.clear();
        return controller;
    }
    bool waitForSaveFailed(UserController &controller, bool failed)
    {
        return processEventsUntil([&] { return controller.state().saveFailed == failed; });
    }
    double storedPara1(int index)
    {
        const Json stored = storeJson();
        const std::string key = "para1_" + std::to_string(index);
        return stored.is_object() && stored.contains(key) ? stored[key].get<double>() : -1;
    }

    ConsoleCapture m_console;
    Registry m_registry;
};

TEST_P(SaveHealthTest, AFailedSaveShowsUntilItsRetrySucceeds)
{
    UserController::setSaveRetryInterval(std::chrono::milliseconds(50));
    UserController &controller = loadedAndSaved();
    const Breakage &breakage = GetParam();
    breakage.breakDisk(m_dir.path());
    controller.updateValue1(1, 7);
    ASSERT_TRUE(waitForSaveFailed(controller, true));
    EXPECT_FALSE(m_console.lines().filter("Unhandled error: cannot").isEmpty());
    EXPECT_NE(storedPara1(1), 7);
    const Banner *banner = m_registry.read(bannerProvider).find("save");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text, "参数未保存");
    // Still failing after a few retries: the record keeps saying so.
    const int writes = SPUtil::prefs()->finishedWrites();
    ASSERT_TRUE(
        processEventsUntil([&] { return SPUtil::prefs()->finishedWrites() >= writes + 2; }));
    EXPECT_TRUE(controller.state().saveFailed);

    breakage.mend(m_dir.path());
    ASSERT_TRUE(waitForSaveFailed(controller, false)); // no edit needed
    EXPECT_EQ(storedPara1(1), 7);
    EXPECT_EQ(m_registry.read(bannerProvider).find("save"), nullptr);
}

TEST_P(SaveHealthTest, TheNextEditRetriesAtOnce)
{
    UserController::setSaveRetryInterval(std::chrono::hours(1));
    UserController &controller = loadedAndSaved();
    const Breakage &breakage = GetParam();
    breakage.breakDisk(m_dir.path());
    controller.updateValue1(1, 7);
    ASSERT_TRUE(waitForSaveFailed(controller, true));
    breakage.mend(m_dir.path());
    controller.updateValue1(2, 8);
    ASSERT_TRUE(waitForSaveFailed(controller, false));
    EXPECT_EQ(storedPara1(1), 7);
    EXPECT_EQ(storedPara1(2), 8);
}

INSTANTIATE_TEST_SUITE_P(Disks, SaveHealthTest, ::testing::ValuesIn(kBreakages),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

using HeldBackSaveTest = SaveHealthTest;

TEST_F(HeldBackSaveTest, ASaveHeldBackForAnUnreadableTableStaysFailed)
{
    UserController::setSaveRetryInterval(std::chrono::milliseconds(10));
    writeStore("{ damaged");
    UserController &controller = loadedController(m_registry, m_console);
    EXPECT_FALSE(controller.state().saveFailed); // nothing to save yet
    controller.updateValue1(1, 7);
    EXPECT_TRUE(controller.state().saveFailed);
    // Several retry intervals pass; nothing may write over the file.
    processEventsUntil([] { return false; }, 60);
    EXPECT_TRUE(controller.state().saveFailed);
    EXPECT_NE(m_registry.read(bannerProvider).find("save"), nullptr);
    EXPECT_EQ(storeBytes(), "{ damaged");
}

} // namespace
} // namespace kestrow::testing
