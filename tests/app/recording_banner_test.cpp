// "记录已停止": the wire log that cannot write shows on every page, and why on the casts screen,
// for as long as recording is stopped.
#include "app_fixture.h"

#include "core/banner_provider.h"
#include "history/history_records.h"
#include "history/history_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace kestrow::testing {
namespace {

class RecordingBannerTest : public AppFixture {
protected:
    // The wire log as the display makes it (its taps and its banner), on a folder of the test's.
    void useHistoryIn(const QString &folder)
    {
        registry().overrideWith(historySettingsProvider, [folder](ProviderRef &) {
            HistorySettings settings = HistorySettings::forFolder(folder);
            settings.commitIntervalMs = 20;
            settings.retryIntervalMs = 100;
            return std::make_unique<HistorySettings>(std::move(settings));
        });
    }
    QStringList bannerTexts() const { return rowTitles(findAll("bannerText")); }
    void openCasts()
    {
        tap("addValue");
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem *p = find("sidePanel");
            return p && p->x() == window()->width() - p->width();
        }));
        tap("entry_casts");
        ASSERT_NE(find("castsPage"), nullptr);
    }
    void TearDown() override
    {
        ::setrlimit(RLIMIT_FSIZE, &m_savedLimit);
        std::signal(SIGXFSZ, SIG_DFL);
        AppFixture::TearDown();
    }
    // Files may not grow beyond a few bytes: a full disk, as far as the writer can tell.
    void limitFileSize()
    {
        std::signal(SIGXFSZ, SIG_IGN); // writes then fail with EFBIG instead of killing us
        rlimit tiny = m_savedLimit;
        tiny.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }

    rlimit m_savedLimit = [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        return limit;
    }();
};

// A home folder that cannot be written. The tests run as root, which ignores folder
// permissions, so the folder is placed under a regular file: it can never be made either.
TEST_F(RecordingBannerTest, AFolderThatCannotBeWrittenShowsTheBannerAndTheReasonInChinese)
{
    const QString file = QFileInfo(preferencesPath()).absolutePath() + "/not-a-folder";
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    useHistoryIn(file + "/kestrow");
    launch();
    ASSERT_TRUE(processEventsUntil([&] { return bannerTexts() == QStringList{"记录已停止"}; }))
        << bannerTexts().join(QLatin1Char('|')).toStdString();

    openCasts();
    ASSERT_TRUE(processEventsUntil([&] { return find("recordingFault") != nullptr; }));
    EXPECT_EQ(textOf("recordingFault"), recordingFaultText(RecordingFault::NoFolder));
    EXPECT_TRUE(textOf("recordingFault").startsWith("记录已停止："));
    EXPECT_EQ(find("castsEmpty"), nullptr);              // no English read error, no path
    EXPECT_EQ(bannerTexts(), QStringList{"记录已停止"}); // over the side screen too
}

// A disk that fills while the display runs, then has room again: the banner comes with the
// first failed write, sits in the stack by its order, and goes at the first good one.
TEST_F(RecordingBannerTest, AFullDiskShowsTheBannerUntilRecordingResumes)
{
    const QString folder = QFileInfo(preferencesPath()).absolutePath() + "/log";
    useHistoryIn(folder);
    launch();
    HistoryService &history = registry().notifier(historyProvider);
    std::int64_t t = 1'781'654'400'000;
    const auto recordAndCheck = [&](auto done) {
        return processEventsUntil([&] {
            t += 100;
            history.recordFrame(t, 100, 200, 50.0 + static_cast<double>((t / 100) % 7));
            return done();
        });
    };
    ASSERT_TRUE(recordAndCheck([&] { return QFile::exists(folder + "/history.sqlite3"); }));
    settle(100);
    EXPECT_TRUE(bannerTexts().isEmpty());

    limitFileSize();
    ASSERT_TRUE(recordAndCheck([&] { return history.state().recordingStopped; }));
    ASSERT_TRUE(processEventsUntil([&] { return bannerTexts().contains("记录已停止"); }));
    // Below the alarms' and the save's banners, above the link's.
    registry().notifier(bannerProvider).show("test.save", "参数未保存", bannerOrder::save);
    registry().notifier(bannerProvider).show("test.alarm", "报警 A", bannerOrder::alarm);
    EXPECT_TRUE(processEventsUntil([&] {
        return bannerTexts() == QStringList{"报警 A", "参数未保存", "记录已停止"};
    })) << bannerTexts().join(", ").toStdString();

    ::setrlimit(RLIMIT_FSIZE, &m_savedLimit);
    ASSERT_TRUE(recordAndCheck([&] { return !history.state().recordingStopped; }));
    // Gone with the state that says so, not some time later.
    EXPECT_EQ(bannerTexts(), (QStringList{"报警 A", "参数未保存"}));
}

} // namespace
} // namespace kestrow::testing
