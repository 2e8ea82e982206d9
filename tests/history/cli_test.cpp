// kestrow-history reads the database while a display keeps writing to it.
#include "history_fixture.h"

#include <QProcess>

namespace kestrow::testing {
namespace {

using HistoryCliTest = HistoryFixture;

QString run(const QStringList &arguments, int *exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(KESTROW_HISTORY_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(30'000));
    *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST_F(HistoryCliTest, CastsExportAndCheckWorkWhileTheDisplayWrites)
{
    auto history = start();
    const std::int64_t t0 = m_now;
    history->recordFrame(t0, 0, 1, 0);
    for (int i = 1; i <= 100; ++i)
        history->recordFrame(t0 + i * 20, 3, 40 + i % 7, 20 + i);
    history->recordFrame(t0 + 3000, 1, 1, 0);
    history->recordFrame(t0 + 14'000, 1, 1, 0);
    flush(*history);
    // The display goes on writing: a second cast is running.
    history->recordFrame(t0 + 20'000, 5, 9, 30);
    flush(*history);

    const QString db = QString::fromStdString(dbPath());
    int code = -1;
    const QString casts = run({QStringLiteral("--db"), db, QStringLiteral("casts")}, &code);
    EXPECT_EQ(code, 0) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("running"))) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("2 casts"))) << casts.toStdString();
    EXPECT_TRUE(casts.contains(QStringLiteral("120.00"))) << casts.toStdString(); // max depth

    const QString out = m_dir.filePath(QStringLiteral("cast1.csv"));
    const QString exported =
        run({QStringLiteral("--db"), db, QStringLiteral("export"), QStringLiteral("--cast"),
             QStringLiteral("1"), QStringLiteral("--out"), out},
            &code);
    EXPECT_EQ(code, 0) << exported.toStdString();
    EXPECT_TRUE(exported.startsWith(QStringLiteral("101 rows written"))) << exported.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 102); // the header and 101 frames

    const QString range =
        run({QStringLiteral("--db"), db, QStringLiteral("export"), QStringLiteral("--from"),
             QString::number(t0), QStringLiteral("--to"), QString::number(t0 + 3000),
             QStringLiteral("--out"), out},
            &code);
    EXPECT_TRUE(range.startsWith(QStringLiteral("102 rows written"))) << range.toStdString();

    const QString check = run({QStringLiteral("--db"), db, QStringLiteral("check")}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    EXPECT_TRUE(check.contains(QStringLiteral("integrity    ok"))) << check.toStdString();

    run({QStringLiteral("--db"), db, QStringLiteral("export")}, &code);
    EXPECT_EQ(code, 2); // neither a cast nor a range

    // The writer was never in the way of the reader, nor the reader of the writer.
    history->recordFrame(t0 + 21'000, 5, 9, 31);
    flush(*history);
    EXPECT_FALSE(history->state().recordingStopped);
}

} // namespace
} // namespace kestrow::testing
