#include "app_fixture.h"

#include "alarms/alarm_provider.h"
#include "history/history_schema.h"
#include "history/history_service.h"
#include "history/history_writer.h"
#include "history/ui/cast_list.h"
#include "history/ui/cast_plot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrow::testing {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kHour = 3600 * kSecond;
constexpr std::int64_t kDay0 = 1'781'654'400'000; // 2026-06-17 00:00 UTC

// The real wire log on the fixture's folder, holding three casts recorded at one frame a
// second: two ended, one running; the middle one has a one-frame peak of each series.
class CastScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The fixture's wire log with a fixed clock and quick commits.
        const QString folder = QFileInfo(preferencesPath()).absolutePath();
        registry().overrideWith(historySettingsProvider, [folder](ProviderRef &) {
            HistorySettings settings = HistorySettings::forFolder(folder);
            settings.commitIntervalMs = 20;
            settings.exportRoots = {folder + "/media"};
            settings.exportFallback = folder + "/exports";
            settings.clock = [] { return kDay0 + 6 * kHour; };
            return std::make_unique<HistorySettings>(std::move(settings));
        });
        HistoryService &history = registry().notifier(historyProvider);
        castOf(history, kDay0, 1800, 40, 900);
        castOf(history, kDay0 + 2 * kHour, 3600, 100, 2000, [](int i, double &depth, double &t) {
            if (i == 900)
                depth = 812.5; // a quarter of the way in
            if (i == 2700)
                t = 5123; // three quarters
        });
        castOf(history, kDay0 + 5 * kHour, 60, 12, 300, {}, false);
        bool done = false;
        history.flush([&done] { done = true; });
        ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    }

    static void castOf(HistoryService &history, std::int64_t start, int seconds, double depth,
                       double tension, std::function<void(int, double &, double &)> shape = {},
                       bool surface = true)
    {
        for (int i = 0; i < seconds; ++i) {
            double d = depth, t = tension;
            if (shape)
                shape(i, d, t);
            history.recordFrame(start + i * kSecond, 0, t, d);
        }
        for (int i = 0; surface && i < 15; ++i)
            history.recordFrame(start + (seconds + i) * kSecond, 0, 0, 0);
    }

    void openScreen(const QString &entry)
    {
        tap("addValue");
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem *p = find("sidePanel");
            return p && p->x() == window()->width() - p->width();
        }));
        tap(entry); // the next tap comes while the panel still slides out
    }
    void openCasts()
    {
        openScreen("entry_casts");
        ASSERT_NE(find("castsPage"), nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return findAll("castRow").size() == 3; }));
    }
    // The shown items of this name, top to bottom.
    QList<QQuickItem *> shown(const QString &name) const
    {
        QList<QQuickItem *> items = findAll(name);
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return items;
    }
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (QQuickItem *item : shown(name))
            out.append(item->property("text").toString());
        return out;
    }
};

TEST_F(CastScreenTest, ListsCastsNewestFirstWithTheirFigures)
{
    launch();
    openCasts();
    EXPECT_EQ(find("castsEmpty"), nullptr);
    EXPECT_EQ(texts("castStart"),
              (QStringList{castStartText(kDay0 + 5 * kHour), castStartText(kDay0 + 2 * kHour),
                           castStartText(kDay0)}));
    EXPECT_EQ(texts("castNumber"), (QStringList{"#3", "#2", "#1"})); // each row says its number
    EXPECT_EQ(texts("castDuration"), (QStringList{"进行中 0:00:59", "1:00:00", "0:30:00"}));
    EXPECT_EQ(texts("castMaxima")[1], "最大深度 812.5 m   最大张力 5123 kg");
}

TEST_F(CastScreenTest, TappingACastPlotsItWithBothMaximaMarkedOnTheirLines)
{
    launch();
    openCasts();
    QQuickItem *row = shown("castRow")[1];
    tapAt(row->mapToScene({row->width() / 2, row->height() / 2}));
    EXPECT_EQ(textOf("castTitle"), "#2  " + castStartText(kDay0 + 2 * kHour));
    EXPECT_EQ(textOf("maxDepthText"), "最大深度 812.5 m (0–1000 m)");
    EXPECT_EQ(textOf("maxTensionText"), "最大张力 5123 kg (0–10000 kg)");

    QQuickItem *plot = find("castPlot");
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return plot->property("hasData").toBool(); }));
    settle();
    // Depth in the upper band, deeper lower; tension in the lower band on its own axis.
    const CastPlotBands bands = castPlotBands(plot->height());
    EXPECT_EQ(plot->property("depthBandHeight").toDouble(), bands.depthHeight);
    EXPECT_EQ(plot->property("tensionBandTop").toDouble(), bands.tensionTop);
    EXPECT_GT(bands.tensionTop, bands.depthTop + bands.depthHeight);
    const QPointF depthMark = find("maxDepthMark")->mapToItem(plot, {7, 7});
    const QPointF tensionMark = find("maxTensionMark")->mapToItem(plot, {7, 7});
    EXPECT_NEAR(depthMark.x(), plot->width() / 4, 2);
    EXPECT_NEAR(depthMark.y(), bands.depthTop + bands.depthHeight * 812.5 / 1000, 1);
    EXPECT_NEAR(tensionMark.x(), plot->width() * 3 / 4, 2);
    EXPECT_NEAR(tensionMark.y(), bands.tensionTop + bands.tensionHeight * (1 - 5123.0 / 10000), 1);
    // Each axis named with its unit, its scale's ends where the values lie.
    EXPECT_EQ(textOf("depthAxisTitle"), "深度 m");
    EXPECT_EQ(textOf("tensionAxisTitle"), "张力 kg");
    EXPECT_EQ(textOf("timeAxisTitle"), "时间");
    EXPECT_EQ(textOf("depthAxisTop"), "0");
    EXPECT_EQ(textOf("depthAxisBottom"), "1000");
    EXPECT_EQ(textOf("tensionAxisTop"), "10000");
    EXPECT_EQ(textOf("tensionAxisBottom"), "0");
    EXPECT_LT(find("depthAxisTop")->mapToScene({0, 0}).y(),
              find("depthAxisBottom")->mapToScene({0, 0}).y());
    EXPECT_LT(find("depthAxisBottom")->mapToScene({0, 0}).y(),
              find("tensionAxisTop")->mapToScene({0, 0}).y());

    // The one-frame peaks are drawn: the line's colour reaches each mark's centre, though a
    // column of the plot spans several frames.
    const QImage shot = window()->grabWindow();
    const auto near = [&](QPointF inPlot, QColor color) {
        const QPoint c = plot->mapToScene(inPlot).toPoint();
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor p = shot.pixelColor(c.x(), c.y() + dy);
            if (std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
                std::abs(p.blue() - color.blue()) < 40)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(near(depthMark, QColor(0xFF448AFF)));
    EXPECT_TRUE(near(tensionMark, QColor(0xFFE65100)));
    // Midway between the peaks both lines sit at their steady values.
    EXPECT_TRUE(near({plot->width() / 2, bands.depthY(100, 1000)}, QColor(0xFF448AFF)));
    EXPECT_TRUE(near({plot->width() / 2, bands.tensionY(2000, 10000)}, QColor(0xFFE65100)));
    saveShot("cast-plot");
}

TEST_F(CastScreenTest, PlotDrawsTheTensionLimitsAndMarksEachAlarmRaisedDuringTheCast)
{
    HistoryService &history = registry().notifier(historyProvider);
    const std::int64_t start = kDay0 + 2 * kHour;
    struct Recorded {
        std::int64_t utcMs;
        const char *alarmId;
        AlarmTransition transition;
    };
    // Only the two raises inside the cast are marked: not the later steps of the same alarm,
    // nor a raise between casts.
    for (const Recorded &r :
         {Recorded{start + 900 * kSecond, "tension_warning", AlarmTransition::Raised},
          Recorded{start + 2700 * kSecond, "tension_alarm", AlarmTransition::Raised},
          Recorded{start + 2750 * kSecond, "tension_alarm", AlarmTransition::Acknowledged},
          Recorded{start + 2800 * kSecond, "tension_alarm", AlarmTransition::Cleared},
          Recorded{kDay0 + 4 * kHour, "speed_alarm", AlarmTransition::Raised}})
        history.recordAlarm(r.utcMs, r.alarmId, r.alarmId, r.transition, 5123, 5000);
    bool flushed = false;
    history.flush([&flushed] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&flushed] { return flushed; }));

    launch();
    openCasts();
    QQuickItem *row = shown("castRow")[1];
    tapAt(row->mapToScene({row->width() / 2, row->height() / 2}));
    QQuickItem *plot = find("castPlot");
    ASSERT_NE(plot, nullptr);
    const auto marks = [plot] { return plot->property("alarmMarkXs").value<QList<qreal>>(); };
    ASSERT_TRUE(processEventsUntil([&] { return marks().size() == 2; }))
        << "marks: " << marks().size();
    settle();
    const double w = plot->width();
    const CastPlotBands bands = castPlotBands(plot->height());
    const double warnY = bands.tensionY(4400, 10000), alarmY = bands.tensionY(5000, 10000);
    EXPECT_NEAR(marks()[0], w / 4, 1);
    EXPECT_NEAR(marks()[1], w * 3 / 4, 1);
    // The default limits, 4400 and 5000, on the tension scale of 0 to 10000: inside the tension
    // band, below every point of the depth curve.
    EXPECT_NEAR(plot->property("warnLineY").toDouble(), warnY, 0.5);
    EXPECT_NEAR(plot->property("alarmLineY").toDouble(), alarmY, 0.5);
    EXPECT_GT(alarmY, bands.depthTop + bands.depthHeight);

    const QImage shot = window()->grabWindow();
    const auto drawnIn = [&](QPointF inPlot, QRgb rgb) {
        const QColor color = QColor::fromRgba(rgb);
        const QPoint c = plot->mapToScene(inPlot).toPoint();
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor p = shot.pixelColor(c.x(), c.y() + dy);
            if (std::abs(p.red() - color.red()) < 12 && std::abs(p.green() - color.green()) < 12 &&
                std::abs(p.blue() - color.blue()) < 12)
                return true;
        }
        return false;
    };
    // Away from both curves: the amber warning line, the red alarm line, and the marks' colours
    // just under the top edge.
    EXPECT_TRUE(drawnIn({w / 10, warnY}, 0xFFFFA000));
    EXPECT_TRUE(drawnIn({w / 10, alarmY}, 0xFFD32F2F));
    EXPECT_TRUE(drawnIn({w / 4, 3}, 0xFFFFA000));
    EXPECT_TRUE(drawnIn({w * 3 / 4, 3}, 0xFFD32F2F));
    EXPECT_FALSE(drawnIn({w / 2, 3}, 0xFFD32F2F));

    // A limit set to 0 draws no line; the plot follows the alarms' current limits.
    EXPECT_EQ(registry().notifier(alarmProvider).setLimit(LimitField::TensionWarning, 0), "");
    ASSERT_TRUE(
        processEventsUntil([&] { return std::isnan(plot->property("warnLineY").toDouble()); }));
    EXPECT_NEAR(plot->property("alarmLineY").toDouble(), alarmY, 0.5);
}

// A cast on a registered wire is plotted against its SWL (red) and 90 % of it (amber); a cast
// without one keeps the alarms' own limits, 4400 and 5000, and no line at SWL.
TEST_F(CastScreenTest, ACastOnAWireDrawsItsSwlAndNinetyPercentAndOneWithoutDoesNot)
{
    HistoryService &history = registry().notifier(historyProvider);
    castOf(history, kDay0 + 5 * kHour + 60 * kSecond, 15, 0, 0); // the running cast ends
    history.setWire(CastWire{0, QStringLiteral("EM-7"), 10000, 4000});
    castOf(history, kDay0 + 5 * kHour + 30 * 60 * kSecond, 600, 300, 3000);
    bool flushed = false;
    history.flush([&flushed] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&flushed] { return flushed; }));

    launch();
    openScreen("entry_casts");
    ASSERT_TRUE(processEventsUntil([&] { return findAll("castRow").size() == 4; }));
    struct Case {
        int row; // newest first
        double warn;
        double alarm;
        bool swlLines;
    };
    for (const Case &c : {Case{0, 3600, 4000, true}, Case{2, 4400, 5000, false}}) {
        SCOPED_TRACE(c.row);
        QQuickItem *row = shown("castRow")[c.row];
        tapAt(row->mapToScene({row->width() / 2, row->height() / 2}));
        QQuickItem *plot = find("castPlot");
        ASSERT_NE(plot, nullptr);
        ASSERT_TRUE(processEventsUntil([&] {
            return plot->property("hasData").toBool() &&
                   plot->property("tensionAlarmLimit").toDouble() == c.alarm;
        }));
        settle();
        EXPECT_EQ(plot->property("tensionWarnLimit").toDouble(), c.warn);
        const double scale = plot->property("tensionScale").toDouble();
        const CastPlotBands bands = castPlotBands(plot->height());
        const double swlY = bands.tensionY(4000, scale);
        EXPECT_NEAR(plot->property("alarmLineY").toDouble(), bands.tensionY(c.alarm, scale), 0.5);
        EXPECT_NEAR(plot->property("warnLineY").toDouble(), bands.tensionY(c.warn, scale), 0.5);
        EXPECT_EQ(std::abs(plot->property("alarmLineY").toDouble() - swlY) < 0.5, c.swlLines);
        EXPECT_EQ(std::abs(plot->property("warnLineY").toDouble() - bands.tensionY(3600, scale)) <
                      0.5,
                  c.swlLines);

        // On screen, away from the curves: red at the alarm's line, amber at the warning's.
        const QImage shot = window()->grabWindow();
        const auto drawnIn = [&](double y, QRgb rgb) {
            const QColor color = QColor::fromRgba(rgb);
            const QPoint p = plot->mapToScene({plot->width() / 10, y}).toPoint();
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor got = shot.pixelColor(p.x(), p.y() + dy);
                if (std::abs(got.red() - color.red()) < 12 &&
                    std::abs(got.green() - color.green()) < 12 &&
                    std::abs(got.blue() - color.blue()) < 12)
                    return true;
            }
            return false;
        };
        EXPECT_EQ(drawnIn(swlY, 0xFFD32F2F), c.swlLines);
        EXPECT_EQ(drawnIn(bands.tensionY(3600, scale), 0xFFFFA000), c.swlLines);
        EXPECT_TRUE(drawnIn(bands.tensionY(c.alarm, scale), 0xFFD32F2F));
    }
}

// Nothing is mounted under the media folder, only a plain folder sits there: no USB stick, so
// the file goes to the display's own folder, and the screen says so.
TEST_F(CastScreenTest, ExportWritesTheTappedCastAndSaysWhereItWent)
{
    const QString media = QFileInfo(preferencesPath()).absolutePath() + "/media/STICK";
    ASSERT_TRUE(QDir().mkpath(media));
    launch();
    openScreen("entry_export");
    ASSERT_TRUE(processEventsUntil([&] { return findAll("exportCast").size() == 3; }));
    EXPECT_EQ(find("exportNoCasts"), nullptr);
    EXPECT_EQ(find("exportStatus"), nullptr);
    QQuickItem *row = shown("exportCast")[1];
    EXPECT_TRUE(row->findChild<QQuickItem *>("choiceLabel")
                    ->property("text")
                    .toString()
                    .startsWith("#2  " + castStartText(kDay0 + 2 * kHour)));
    tapAt(row->mapToScene({row->width() / 2, row->height() / 2}));
    ASSERT_TRUE(processEventsUntil([&] {
        return textOf("exportStatus").startsWith("未检测到U盘，已保存到本机");
    })) << textOf("exportStatus").toStdString();
    EXPECT_TRUE(QDir(media).isEmpty());
    EXPECT_EQ(find("exportCancel"), nullptr);

    const QString path =
        QFileInfo(preferencesPath()).absolutePath() + "/exports/kestrow-cast-0002.csv";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.front(), "# winch 1 winch");
    EXPECT_EQ(lines.at(1), "time,speed,tension_kg,depth_m");
    EXPECT_EQ(
        textOf("exportStatus"),
        QStringLiteral("未检测到U盘，已保存到本机：%1（%2 行）").arg(path).arg(lines.size() - 2));
    EXPECT_EQ(find("exportProgress")->property("value").toDouble(), 1.0);

    // The last hour ends at the wire log's clock (an hour after the running cast began), so it
    // holds that cast's frames and is named after its span.
    QQuickItem *lastHour = shown("exportRange")[0];
    EXPECT_EQ(lastHour->findChild<QQuickItem *>("choiceLabel")->property("text"), "最近 1 小时");
    tapAt(lastHour->mapToScene({lastHour->width() / 2, lastHour->height() / 2}));
    const auto stamp = [](std::int64_t ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyyMMdd-HHmmss");
    };
    const QString rangePath = QFileInfo(preferencesPath()).absolutePath() + "/exports/kestrow-" +
                              stamp(kDay0 + 5 * kHour) + "-" + stamp(kDay0 + 6 * kHour) + ".csv";
    ASSERT_TRUE(processEventsUntil([&] { return textOf("exportStatus").contains(rangePath); }))
        << textOf("exportStatus").toStdString();
    EXPECT_FALSE(textOf("exportStatus").endsWith("（0 行）"));
}

// A disk that is full while the file is written: the screen says what happened and what to do,
// in Chinese, and names no temporary file.
TEST_F(CastScreenTest, AFailedExportSaysWhyAndWhatToDoInChinese)
{
    launch();
    openScreen("entry_export");
    ASSERT_TRUE(processEventsUntil([&] { return findAll("exportCast").size() == 3; }));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_IGN); // writes then fail with EFBIG instead of killing us
    rlimit tiny = saved;
    tiny.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    QQuickItem *row = shown("exportCast")[1];
    tapAt(row->mapToScene({row->width() / 2, row->height() / 2}));
    const bool failed =
        processEventsUntil([&] { return textOf("exportStatus").startsWith("导出失败"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(failed) << textOf("exportStatus").toStdString();
    EXPECT_EQ(textOf("exportStatus"), "导出失败：" + exportFailureText(ExportFailure::NoSpace));
    EXPECT_TRUE(textOf("exportStatus").contains("存储空间不足"));
    EXPECT_FALSE(textOf("exportStatus").contains(".part"));
    EXPECT_TRUE(QDir(QFileInfo(preferencesPath()).absolutePath() + "/exports")
                    .entryList(QDir::Files)
                    .isEmpty());
}

// A named pipe that a writer waits on until it is let go; from then on it is read to its end
// on a thread of its own.
class HeldPipe {
public:
    explicit HeldPipe(QByteArray path)
        : m_path(std::move(path))
        , m_made(::mkfifo(m_path.constData(), 0600) == 0)
        , m_reader([this] { read(); })
    {}

    ~HeldPipe()
    {
        letGo();
        // A reader still waiting for a writer that never came (a failed test) is let go too.
        while (!m_done) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_reader.join();
    }

    bool isMade() const { return m_made; }
    void letGo() { m_go = true; }

private:
    void read()
    {
        while (!m_go)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int fd = m_made ? ::open(m_path.constData(), O_RDONLY) : -1;
        char bytes[65536];
        while (fd >= 0 && ::read(fd, bytes, sizeof bytes) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        m_done = true;
    }

    QByteArray m_path;
    bool m_made;
    std::atomic_bool m_go{false};
    std::atomic_bool m_done{false};
    std::thread m_reader;
};

// A cast of 300,000 frames written straight into the database before the display opens it: an
// export long enough to be cancelled from the screen.
class ExportCancelTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_folder = QFileInfo(preferencesPath()).absolutePath();
        sql::Db db(HistoryWriter::databasePath(HistorySettings::forFolder(m_folder)), false);
        schema::migrate(db, 10, 10'000);
        sql::Transaction transaction(db);
        sql::Stmt insert(db, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)");
        for (std::int64_t i = 0; i < 300'000; ++i)
            insert.bind(1, kDay0 + i * 20)
                .bind(2, static_cast<double>(i % 97))
                .bind(3, 2.0)
                .bind(4, 50.0)
                .run();
        sql::Stmt cast(db, "INSERT INTO casts (number, start_t, end_t, last_t, max_depth) "
                           "VALUES (1, ?, ?, ?, 50)");
        cast.bind(1, kDay0).bind(2, kDay0 + 6'000'000).bind(3, kDay0 + 6'000'000).run();
        transaction.commit();
    }
    QString m_folder;
};

TEST_F(ExportCancelTest, CancelStopsTheExportAndLeavesNoFileBehind)
{
    // The export's file is a pipe that nobody reads until cancel is tapped: the export is still
    // writing then, however quickly a machine would have finished it.
    ASSERT_TRUE(QDir().mkpath(m_folder + "/exports"));
    HeldPipe pipe(QFile::encodeName(m_folder + "/exports/kestrow-cast-0001.csv.part"));
    ASSERT_TRUE(pipe.isMade());

    launch();
    tap("addValue");
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem *p = find("sidePanel");
        return p && p->x() == window()->width() - p->width();
    }));
    tap("entry_export");
    ASSERT_TRUE(processEventsUntil([&] { return find("exportCast") != nullptr; }));
    tap("exportCast");
    ASSERT_NE(find("exportCancel"), nullptr);
    tap("exportCancel");
    pipe.letGo();
    ASSERT_TRUE(processEventsUntil([&] { return find("exportCancel") == nullptr; }));
    EXPECT_EQ(textOf("exportStatus"), "已取消导出");
    EXPECT_EQ(find("exportProgress")->property("value").toDouble(), 0.0);
    // The pipe stood where the export's part file goes: it is gone with it.
    EXPECT_TRUE(QDir(m_folder + "/exports").entryList(QDir::Files | QDir::System).isEmpty());
}

} // namespace
} // namespace kestrow::testing
