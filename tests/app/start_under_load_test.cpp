// Starts the real display program a few times while this process keeps both cores busy, and
// checks that each start shows its first frame and then the frame with the gauges. The display
// once stayed black for over 20 seconds on a loaded machine: its first frame waited for the
// gauges' costly first picture with the event loop blocked. The limits here are generous; the
// test is about a start that never draws, not about how fast it draws.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kStarts = 3;
constexpr int kLimitMs = 20000;

// Spinning threads that end with the test, so the load never outlives it.
class BusyCores {
public:
    explicit BusyCores(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (auto &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Frames the display has put on screen so far, from the render loop's own log.
int framesShown(const QByteArray &log)
{
    const qsizetype ready = log.indexOf("rhi swapchain size");
    if (ready < 0)
        return 0;
    return static_cast<int>(log.mid(ready).count("frame rendered"));
}

TEST(StartUnderLoadTest, EveryStartDrawsItsFirstFrameAndThenTheGauges)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "needs an X display (xvfb-run)";
    const BusyCores busy(2);
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE(start);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_LOGGING_RULES",
                   "qt.scenegraph.renderloop=true;qt.scenegraph.time.renderloop=true");
        env.remove("QT_QPA_PLATFORM");
        QProcess display;
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::SeparateChannels);
        display.start(QStringLiteral(KESTROW_DISPLAY_BIN), {});
        ASSERT_TRUE(display.waitForStarted(kLimitMs));

        QByteArray log;
        QElapsedTimer clock;
        clock.start();
        // The first frame, then one more: the gauges join the screen after the first frame.
        while (framesShown(log) < 2 && clock.elapsed() < kLimitMs &&
               display.state() == QProcess::Running) {
            display.waitForReadyRead(100);
            log += display.readAllStandardError();
        }
        const int shown = framesShown(log);
        display.terminate();
        if (!display.waitForFinished(5000)) {
            display.kill();
            display.waitForFinished(5000);
        }
        EXPECT_GE(shown, 2) << "frames shown after " << clock.elapsed() << " ms; log tail:\n"
                            << log.right(2000).toStdString();
    }
}

} // namespace
