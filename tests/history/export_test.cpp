// CSV export: the file reads back as the stored frames, lands on the right medium, appears
// only whole, and its times carry the local UTC offset.
#include "history/csv_export.h"
#include "history/history_records.h"
#include "history/history_schema.h"
#include "history_fixture.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace kestrow::testing {
namespace {

// Sets the local time zone (a POSIX rule, no zone database needed) for one test.
class TimeZone {
public:
    // The old value is copied into a string before setenv() runs, because the pointer from
    // getenv() may no longer be valid afterwards.
    explicit TimeZone(const char *rule)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    // Puts back the previous zone when the test's scope ends, also when a failed ASSERT leaves it
    // early.
    ~TimeZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    // Empty when TZ had no value before, in which case the destructor removes the variable.
    std::string m_old;
};

// The frames of an export; its first line (the winch) and the header row go to the pointers.
std::vector<HistoryFrame> readCsv(const QString &path, QString *header, QString *winch = nullptr)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<HistoryFrame> frames;
    // A file that ends in a newline gives an empty last element, which the loop skips. value()
    // returns an empty array for a missing line, so a short file fails the comparisons and not the
    // access.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (winch)
        *winch = QString::fromUtf8(lines.value(0));
    *header = QString::fromUtf8(lines.value(1));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> cells = lines[i].split(',');
        EXPECT_EQ(cells.size(), 4) << lines[i].toStdString();
        // The text carries its UTC offset, so the conversion gives back the original UTC
        // milliseconds whatever the local zone is.
        const QDateTime time =
            QDateTime::fromString(QString::fromUtf8(cells[0]), Qt::ISODateWithMs);
        EXPECT_TRUE(time.isValid()) << cells[0].toStdString();
        frames.push_back({time.toMSecsSinceEpoch(), std::strtod(cells[1].constData(), nullptr),
                          std::strtod(cells[2].constData(), nullptr),
                          std::strtod(cells[3].constData(), nullptr)});
    }
    return frames;
}

using ExportTest = HistoryFixture;

// Folders under the media root with nothing mounted on them are no USB sticks: the file goes to
// the display's own folder, and says so.
TEST_F(ExportTest, ARangeExportedWithoutAStickGoesToTheDisplayAndReadsBackAsTheStoredFrames)
{
    // POSIX rules count westwards: +3:30 means 3 hours 30 minutes behind UTC, written as -03:30 in
    // the file.
    TimeZone zone("NST+3:30"); // a negative offset with minutes
    QDir().mkpath(m_dir.filePath(QStringLiteral("media/USB-B")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("media/USB-A")));
    auto history = start();
    const std::int64_t t0 = m_now;
    // Values that lose digits or change form when written carelessly: 1/3 needs 17 significant
    // digits, and 1e-7 and 5e21 tend to come out with an exponent. Since -0.0 equals 0 in a
    // comparison, its sign is not checked.
    const double awkward[] = {0.1, 1.0 / 3, 1e-7, 123456789.125, 5e21, -0.0, 7};
    // The spacing is uneven, but the times still rise: i % 7 falls by at most 6, so a step is
    // never below 14 ms. The integer division i / 10 makes the tension climb by one every ten
    // frames.
    for (int i = 0; i < 300; ++i)
        history->recordFrame(t0 + i * 20 + (i % 7), awkward[i % 7], i / 10, awkward[(i + 3) % 7]);
    flush(*history);

    ExportProgress last;
    // The callback writes to a local variable, so the test has to wait for the finished report
    // before it reads the result.
    history->exportRange(t0, t0 + 60'000, [&last](const ExportProgress &p) { last = p; });
    ASSERT_TRUE(processEventsUntil([&last] { return last.finished; }));
    ASSERT_TRUE(last.error.isEmpty()) << last.error.toStdString();
    EXPECT_TRUE(last.path.startsWith(m_dir.filePath(QStringLiteral("exports/"))))
        << last.path.toStdString();
    EXPECT_TRUE(last.onDisplay);
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("media/USB-A"))).isEmpty());
    QString header, winch;
    const auto frames = readCsv(last.path, &header, &winch);
    EXPECT_EQ(winch, QStringLiteral("# winch 1 winch")); // the defaults of [winch]
    EXPECT_EQ(header, QStringLiteral("time,speed,tension_kg,depth_m"));
    // An exact comparison with no tolerance: each number must survive the way to text and back
    // unchanged.
    EXPECT_EQ(frames, storedFrames());
    EXPECT_EQ(frames.size(), 300u);
    EXPECT_EQ(last.rowsWritten, 300);
    QFile file(last.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.readLine(100); // the winch
    // The two reads take different lines. && evaluates from left to right, so the first consumes
    // the header and the second gets the first frame, whose time must carry the offset.
    EXPECT_TRUE(file.readLine(100).size() > 0 && file.readLine(100).contains("-03:30,"));
}

TEST_F(ExportTest, ACastGoesToTheFallbackFolderWhenNoMediumIsMounted)
{
    auto history = start();
    // The line break in the name must become a space. Otherwise the rest of the name would take
    // the line where the header belongs.
    history->setWinch(QStringLiteral("aft"), QStringLiteral("Aft CTD\nwinch"));
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 0, 0);
    history->recordFrame(t0 + 1000, 1, 5, 20);
    history->recordFrame(t0 + 2000, 1, 6, 30);
    history->recordFrame(t0 + 3000, 1, 6, 0);
    history->recordFrame(t0 + 14'000, 1, 6, 0);
    flush(*history);

    ExportProgress last;
    history->exportCast(1, [&last](const ExportProgress &p) { last = p; });
    ASSERT_TRUE(processEventsUntil([&last] { return last.finished; }));
    ASSERT_TRUE(last.error.isEmpty()) << last.error.toStdString();
    // The cast number is padded to four digits in the file name, so 1 becomes 0001.
    EXPECT_EQ(last.path, m_dir.filePath(QStringLiteral("exports/kestrow-cast-0001.csv")));
    QString header, winch;
    const auto frames = readCsv(last.path, &header, &winch);
    EXPECT_EQ(winch, QStringLiteral("# winch aft Aft CTD winch")); // the name kept on its line
    EXPECT_EQ(header, QStringLiteral("time,speed,tension_kg,depth_m"));
    ASSERT_EQ(frames.size(), 3u); // the cast runs from its start to its return to the surface
    EXPECT_EQ(frames.front().utcMs, t0 + 1000);
    EXPECT_EQ(frames.back().utcMs, t0 + 3000);

    history->exportCast(7, [&last](const ExportProgress &p) { last = p; });
    // The first export left finished set, and the wait below would return at once with the old
    // result. The reset has to come before the event loop runs, or it could wipe out the new
    // report.
    last = {};
    ASSERT_TRUE(processEventsUntil([&last] { return last.finished; }));
    EXPECT_EQ(last.error, QStringLiteral("no cast 7"));
}

TEST_F(ExportTest, ACancelledExportLeavesNoFile)
{
    sql::Db db(dbPath(), false);
    schema::migrate(db, 10, 10'000);
    // The recursion starts at 0 and its last step yields 120,000, so the table gets 120,001 rows,
    // 20 ms apart.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
            "INSERT INTO frames SELECT 1700000000000 + i * 20, 1, 2, 3 FROM n");
    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    // Set before the export starts, so the cancellation does not depend on timing.
    const std::atomic_bool cancel{true};
    std::int64_t reported = 0;
    const auto outcome = csv::exportFrames(db, 0, INT64_MAX, path, {}, cancel,
                                           [&reported](std::int64_t rows) { reported = rows; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(QFile::exists(path));
    // The partial file must go too, not just the one under the final name.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    const std::atomic_bool goOn{false};
    const auto whole = csv::exportFrames(db, 0, INT64_MAX, path, {}, goOn,
                                         [&reported](std::int64_t rows) { reported = rows; });
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.rows, 120'001);
    // Progress comes in steps, so the last report is at 100,000 rows. The remaining 20,001 show
    // only in the outcome, which makes that the place to read the final count.
    EXPECT_EQ(reported, 100'000);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(CsvTimeTest, LocalTimesCarryTheirOffset)
{
    struct Case {
        const char *zone;
        std::int64_t utcMs;
        const char *text;
    };
    // 1,800,000,000 s is 08:00 UTC on 15 January 2027, which gives 16:00 at +08:00 and 04:30 at
    // -03:30. The time of -1 ms must round down to the second before 1970 with 999 ms, not give a
    // negative fraction.
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
        {"CST-8", 1'800'000'000'123, "2027-01-15T16:00:00.123+08:00"},
        {"NST+3:30", 1'800'000'000'999, "2027-01-15T04:30:00.999-03:30"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // Lives for one pass of the loop, so each case starts from the original zone.
        TimeZone zone(c.zone);
        std::string text;
        csv::appendIsoTime(text, c.utcMs);
        EXPECT_EQ(text, c.text);
    }
}

// Regression: any plain folder under /media/<user> counted as a USB stick, even with nothing
// mounted there, and the export went into it.
TEST(ExportFolderTest, OnlyAMountedFileSystemCountsAsAMediumElseTheFallback)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    QDir().mkpath(path("run/b-stick"));
    QDir().mkpath(path("run/a-stick"));
    QDir().mkpath(path("media-empty"));
    QDir().mkpath(path("media-file"));
    QFile(path("media-file/not-a-medium")).open(QIODevice::WriteOnly);
    const QString fallback = path("home/kestrow-exports");

    EXPECT_FALSE(csv::isMountedMedium(path("run/a-stick"))); // a folder on the root file system
    EXPECT_FALSE(csv::isMountedMedium(QStringLiteral("/")));
    const csv::ExportFolder plain =
        csv::chooseExportFolder({path("media-file"), path("media-empty"), path("run")}, fallback);
    EXPECT_EQ(plain.path, fallback);
    EXPECT_FALSE(plain.medium);
    // The test never made this folder, so choosing the fallback has to create it.
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    // With no medium and no fallback given, the result is an empty path, which a caller has to
    // check for.
    EXPECT_EQ(csv::chooseExportFolder({path("missing")}, {}).path, QString());

    // A real mount: the shared-memory file system is mounted, ready and writable on Debian.
    if (!csv::isMountedMedium(QStringLiteral("/dev/shm")))
        GTEST_SKIP() << "no tmpfs mounted at /dev/shm here";
    // The folders are searched for mounted media directly inside them. The first has two plain
    // folders, which must be passed over, and the second has /dev/shm.
    const csv::ExportFolder mounted =
        csv::chooseExportFolder({path("run"), QStringLiteral("/dev")}, fallback);
    EXPECT_EQ(mounted.path, QStringLiteral("/dev/shm"));
    EXPECT_TRUE(mounted.medium);
}

TEST(ExportFailureTest, EachWriteErrorSaysWhatHappenedAndWhatToDo)
{
    struct Case {
        int errorNumber;
        ExportFailure failure;
        const char *says;
    };
    // Several error numbers share one explanation: a file over the size limit (EFBIG) reads like a
    // full disk, and a refused permission (EACCES) like a read-only medium. EINVAL stands for an
    // error without a text of its own and gets the general message.
    for (const Case &c : {Case{ENOSPC, ExportFailure::NoSpace, "存储空间不足"},
                          Case{EFBIG, ExportFailure::NoSpace, "存储空间不足"},
                          Case{EROFS, ExportFailure::ReadOnly, "只读"},
                          Case{EACCES, ExportFailure::ReadOnly, "只读"},
                          Case{ENOENT, ExportFailure::Unreachable, "拔出"},
                          Case{EIO, ExportFailure::Unreachable, "拔出"},
                          Case{EINVAL, ExportFailure::WriteFailed, "写入文件失败"}}) {
        SCOPED_TRACE(c.errorNumber);
        EXPECT_EQ(exportFailureOfWrite(c.errorNumber), c.failure);
        const QString text = exportFailureText(c.failure);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("请"))) << "says what to do";
    }
}

} // namespace
} // namespace kestrow::testing
