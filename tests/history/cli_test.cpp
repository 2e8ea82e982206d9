// kestrow-history reads the database while a display keeps writing to it.
#include "history_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <vector>

namespace kestrow::testing {
namespace {

using HistoryCliTest = HistoryFixture;

// Runs the real tool as a separate process and returns its standard output followed by its
// standard error. That order matters to callers that test how the text begins.
QString run(const QStringList &arguments, int *exitCode,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KESTROW_HISTORY_TOOL), arguments);
    // Not fatal, because a function that returns a value cannot use the ASSERT macros. A tool that
    // hangs is reported here after 30 s.
    EXPECT_TRUE(tool.waitForFinished(30'000));
    *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST_F(HistoryCliTest, CastsExportAndCheckWorkWhileTheDisplayWrites)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 1, 0);
    // A hundred frames 20 ms apart with depths from 21 to 120, which is where the 120.00 in the
    // list of casts comes from.
    for (int i = 1; i <= 100; ++i)
        history->recordFrame(t0 + i * 20, 3, 40 + i % 7, 20 + i);
    history->recordFrame(t0 + 3000, 1, 1, 0);
    // Eleven seconds after the return to the surface at 3000, long enough for the first cast to
    // end.
    history->recordFrame(t0 + 14'000, 1, 1, 0);
    flush(*history);
    // The display goes on writing: a second cast is running.
    history->recordFrame(t0 + 20'000, 5, 9, 30);
    // The checks below read the database from another process, so the frames have to be written
    // out first.
    flush(*history);

    const QString db = QString::fromStdString(dbPath());
    int code = -1;
    // A display holds its lock beside the database while it runs.
    QLockFile displayLock(QFileInfo(db).dir().filePath(QStringLiteral("display.lock")));
    // The test process takes the display's lock itself, without waiting. The tool tells a running
    // cast from an interrupted one by whether this lock is held.
    ASSERT_TRUE(displayLock.tryLock(0));
    const QString casts = run({QStringLiteral("--db"), db, QStringLiteral("casts")}, &code);
    EXPECT_EQ(code, 0) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("running"))) << casts.toStdString();
    EXPECT_FALSE(casts.contains(QStringLiteral("interrupted"))) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("2 casts"))) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("120.00"))) << casts.toStdString(); // max depth

    const QString out = m_dir.filePath(QStringLiteral("cast1.csv"));
    QTemporaryDir config;
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("kestrow"))));
    // A configuration for this test alone, so that the name of the winch in the export can be
    // predicted.
    QFile conf(config.filePath(QStringLiteral("kestrow/kestrow.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[winch]\nid = aft\nname = Aft CTD winch\n");
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Points the system configuration at a file that does not exist, so that the settings of the
    // machine running the test cannot leak in.
    env.insert(QStringLiteral("KESTROW_SYSTEM_CONFIG"), config.filePath(QStringLiteral("none")));
    const QString exported =
        run({QStringLiteral("--db"), db, QStringLiteral("export"), QStringLiteral("--cast"),
             QStringLiteral("1"), QStringLiteral("--out"), out},
            &code, env);
    EXPECT_EQ(code, 0) << exported.toStdString();
    // The 100 deep frames and the one at 3000 that brought the cast back to the surface. The frame
    // at t0 comes before the cast, and the one at 14,000 after its end.
    EXPECT_TRUE(exported.startsWith(QStringLiteral("101 rows written"))) << exported.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_EQ(csv.count('\n'), 103); // the winch, the header and 101 frames
    // The winch as this user's configuration names it, and the columns with their units.
    EXPECT_TRUE(csv.startsWith("# winch aft Aft CTD winch\ntime,speed,tension_kg,depth_m\n"))
        << csv.left(120).toStdString();

    // Both ends of a range are included. From t0 to t0 + 3000 that is the first surface frame, the
    // 100 deep ones and the return, 102 in all. The file of the cast export is written over.
    const QString range =
        run({QStringLiteral("--db"), db, QStringLiteral("export"), QStringLiteral("--from"),
             QString::number(t0), QStringLiteral("--to"), QString::number(t0 + 3000),
             QStringLiteral("--out"), out},
            &code);
    EXPECT_TRUE(range.startsWith(QStringLiteral("102 rows written"))) << range.toStdString();

    const QString check = run({QStringLiteral("--db"), db, QStringLiteral("check")}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    EXPECT_TRUE(check.contains(QStringLiteral("integrity    ok"))) << check.toStdString();

    // Regression: the display gone, its open cast was still listed as running.
    displayLock.unlock();
    // The database holds the same open cast as before. With just the lock released, the same
    // command must now call it interrupted.
    const QString after = run({QStringLiteral("--db"), db, QStringLiteral("casts")}, &code);
    EXPECT_TRUE(after.contains(QStringLiteral("interrupted"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("running"))) << after.toStdString();

    // The writer was never in the way of the reader, nor the reader of the writer.
    history->recordFrame(t0 + 21'000, 5, 9, 31);
    flush(*history);
    // The tool has read the database several times by now, and the writer must still be recording.
    EXPECT_FALSE(history->state().recordingStopped);
}

// Each mistake in export's options gets its own precise message and status 2, before any
// database is opened; no command prints the usage.
TEST_F(HistoryCliTest, EachWrongRequestSaysWhatIsWrongAndExitsWithTwo)
{
    // The database exists, so status 2 must come from the arguments. A missing database gives
    // status 1, as the next test shows.
    auto history = start();
    history->recordFrame(m_now, 1, 1, 0);
    flush(*history);
    const QString db = QString::fromStdString(dbPath());
    struct Case {
        QStringList arguments;
        // A part of the message that must appear somewhere in the output, not the whole text.
        const char *says;
    };
    const std::vector<Case> cases{
        {{"export", "--cast", "abc"}, "--cast \"abc\" is not a cast number"},
        {{"export", "--from", "yesterday", "--to", "2026-12-17T09:00"},
         "--from \"yesterday\" is not a time"},
        {{"export", "--from", "2026-12-17T06:00", "--to", "later"}, "--to \"later\" is not a time"},
        {{"export", "--from", "2026-12-17T09:00", "--to", "2026-12-17T06:00"},
         "the range ends (--to 2026-12-17T06:00) before it starts (--from 2026-12-17T09:00)"},
        {{"export", "--from", "2026-12-17T06:00"}, "a range needs both --from T and --to T"},
        {{"export", "--cast", "1", "--from", "2026-12-17T06:00"}, "not both"},
        {{"export"}, "give --cast N, or --from T and --to T"},
        {{}, "Usage:"},
        {{"listing"}, "unknown command listing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        int code = -1;
        // The database option goes before the arguments of each case, so the case with an empty
        // list is a call with an option but no command.
        const QString said = run(QStringList{"--db", db} + c.arguments, &code);
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    }
}

// Regression: without a database the tool printed the path twice and made the folder.
TEST_F(HistoryCliTest, WithoutAWireLogItCreatesNothingAndSaysWhereToLook)
{
    // Never created here, so that its absence at the end proves the tool made no folder on the
    // way.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables are set because XDG_DATA_HOME takes precedence over HOME; a value inherited
    // from the user's session would lead the tool to another place.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    const QString expected = home + QStringLiteral("/.local/share/kestrow/history.sqlite3");
    const QString given = m_dir.filePath(QStringLiteral("elsewhere/history.sqlite3"));
    struct Case {
        QStringList arguments;
        QString path;
    };
    // Two commands look in the default place and the third in a path given with --db. Each message
    // must name the path that was really tried.
    for (const Case &c : {Case{{"casts"}, expected}, Case{{"check"}, expected},
                          Case{{"--db", given, "casts"}, given}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        int code = -1;
        const QString said = run(c.arguments, &code, environment);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(said.startsWith(QStringLiteral("no wire log at ") + c.path))
            << said.toStdString();
        EXPECT_EQ(said.count(c.path), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("--db"))) << said.toStdString();
        // This location is named in the message in every case, also when another path was given.
        EXPECT_TRUE(
            said.contains(QStringLiteral("/var/lib/kestrow/.local/share/kestrow/history.sqlite3")));
    }
    // Neither the default location nor the given one may leave so much as a parent folder behind.
    EXPECT_FALSE(QFileInfo::exists(home));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("elsewhere"))));
}

} // namespace
} // namespace kestrow::testing
