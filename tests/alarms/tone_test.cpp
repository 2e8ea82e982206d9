// The real tone path. Built twice: against a private sound server with a null sink (the tone
// plays and stops), and with no sound server at all (one console line, then silence).
#include "alarms/annunciator.h"
#include "core/banner_provider.h"
#include "support/console_capture.h"

#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::processEventsUntil;

#ifndef KESTROW_NO_SOUND_SERVER
// A sound server of this test's own, whose only output is a null sink.
class NullSinkServer {
public:
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(program,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--log-level=error"),
                        QStringLiteral("--load=module-null-sink sink_name=null"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 "
                                       "socket=") +
                            socket});
        if (!m_server.waitForStarted(5000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return processEventsUntil([&] { return QFile::exists(socket); }, 10000);
    }
    ~NullSinkServer()
    {
        m_server.kill();
        m_server.waitForFinished(3000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

TEST(Tone, PlaysOnANullSinkUntilAskedToStop)
{
    NullSinkServer server;
    if (!server.start())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
    ConsoleCapture console;
    ToneAnnunciator tone;
    tone.setSounding(true);
    ASSERT_NE(tone.effect(), nullptr) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(
        processEventsUntil([&] { return tone.effect()->status() == QSoundEffect::Ready; }, 10000));
    EXPECT_TRUE(tone.effect()->isPlaying());
    EXPECT_EQ(tone.effect()->loopsRemaining(), int(QSoundEffect::Infinite));

    tone.setSounding(false);
    EXPECT_FALSE(tone.effect()->isPlaying());
    EXPECT_FALSE(tone.isSounding());
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

// An output that goes while the display runs: "报警声不可用" on every page until one comes back,
// and the tone that was asked for plays again on the new one.
TEST(Tone, AnOutputThatGoesShowsTheNoticeUntilOneComesBack)
{
    NullSinkServer server;
    if (!server.start())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
    ConsoleCapture console;
    BannerNotifier banners;
    bool present = true;
    auto tone = makeAnnouncedTone(banners, [&present] {
        return present ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    });
    const auto notice = [&] { return banners.state().find(QLatin1String(kToneNoticeId)); };
    tone->setSounding(true);
    ASSERT_TRUE(tone->canSound()) << console.lines().join('\n').toStdString();
    ASSERT_NE(tone->effect(), nullptr);
    EXPECT_EQ(notice(), nullptr);

    present = false;
    tone->outputsChanged();
    EXPECT_FALSE(tone->canSound());
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->text, QStringLiteral("报警声不可用"));
    EXPECT_EQ(notice()->kind, BannerKind::Caution);
    EXPECT_EQ(notice()->order, bannerOrder::standing);
    tone->outputsChanged(); // still none: one line per change, not per look
    EXPECT_EQ(console.lines().filter(QStringLiteral("No audio output")).size(), 1);

    present = true;
    tone->outputsChanged();
    EXPECT_TRUE(tone->canSound());
    EXPECT_EQ(notice(), nullptr);
    ASSERT_NE(tone->effect(), nullptr);
    // The tone asked for before the output went plays again on the one that came back.
    EXPECT_TRUE(processEventsUntil([&] { return tone->effect()->isPlaying(); }, 10000));
    EXPECT_TRUE(
        console.lines().contains(QStringLiteral("Audio output found: the alarm tone can sound")));
    tone->setSounding(false);
}

// The tone itself: 1 s of sound, then 1 s of silence, looped by the effect.
TEST(Tone, TheResourceHoldsOneSecondOnAndOneSecondOff)
{
    QFile file(QStringLiteral(":/kestrow/alarms/alarm_tone.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GT(wav.size(), 44);
    ASSERT_EQ(wav.mid(0, 4), "RIFF");
    ASSERT_EQ(wav.mid(8, 4), "WAVE");
    quint32 rate = 0;
    quint16 bits = 0, channels = 0;
    std::memcpy(&channels, wav.constData() + 22, 2);
    std::memcpy(&rate, wav.constData() + 24, 4);
    std::memcpy(&bits, wav.constData() + 34, 2);
    ASSERT_EQ(bits, 16);
    ASSERT_EQ(channels, 1);
    const auto *samples = reinterpret_cast<const qint16 *>(wav.constData() + 44);
    const qsizetype count = (wav.size() - 44) / 2;
    ASSERT_EQ(count, 2 * qsizetype(rate));
    auto loudest = [&](qsizetype from, qsizetype to) {
        int peak = 0;
        for (qsizetype i = from; i < to; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    };
    EXPECT_GT(loudest(rate / 10, rate - rate / 10), 10000); // the tone
    EXPECT_EQ(loudest(rate, count), 0);                     // the pause
}
#else
TEST(Tone, WithoutASoundServerOneLineAndTheDisplayGoesOn)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/kestrow-test/native");
    ConsoleCapture console;
    ToneAnnunciator tone;
    tone.setSounding(true);
    ASSERT_TRUE(processEventsUntil([&] { return !console.lines().isEmpty(); }));
    tone.setSounding(false);
    tone.setSounding(true);
    processEventsUntil([] { return false; }, 300); // a second line would show here
    EXPECT_EQ(console.lines().size(), 1) << console.lines().join('\n').toStdString();
    EXPECT_TRUE(tone.isSounding()); // asked for; silent, and nothing else breaks
}

// No output at the start: the notice shows at once, before any alarm asks for the tone.
TEST(Tone, WithoutAnOutputAtTheStartTheNoticeShowsBeforeAnyAlarm)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/kestrow-test/native");
    ConsoleCapture console;
    BannerNotifier banners;
    auto tone = makeAnnouncedTone(banners);
    ASSERT_TRUE(processEventsUntil(
        [&] { return banners.state().find(QLatin1String(kToneNoticeId)) != nullptr; }, 5000));
    EXPECT_EQ(banners.state().find(QLatin1String(kToneNoticeId))->text,
              QStringLiteral("报警声不可用"));
    EXPECT_FALSE(tone->canSound());
    EXPECT_FALSE(tone->isSounding()); // nothing asked for a tone
}
#endif

} // namespace
} // namespace kestrow
