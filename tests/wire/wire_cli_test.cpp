// kestrow-wire on a register in a temporary folder: what a technician types at a terminal.
#include "history/audit_log.h"
#include "wire/wire_file.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// Runs the real command-line tool as a separate process, on a temporary folder that belongs to one
// test. Tests judge it from outside, by exit status, printed text and the register's bytes, so
// nothing carries over from one test to the next.
class WireCliTest : public ::testing::Test {
protected:
    // Runs the tool on the test's folder; the output and the error together.
    QString run(QStringList arguments, int *status)
    {
        // Prepending the path first and the option second puts them in front as --dir and then the
        // path, ahead of the command and its own arguments.
        arguments.prepend(m_dir.path());
        arguments.prepend(QStringLiteral("--dir"));
        QProcess tool;
        tool.start(QStringLiteral(KESTROW_WIRE_TOOL), arguments);
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(tool.waitForFinished(30'000));
        *status = tool.exitCode();
        // Standard output comes first and errors after it, whatever order they were written in.
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    }

    QByteArray file() const
    {
        // A register that can't be opened reads as empty, so comparing before and after also works
        // when there is none.
        QFile f(wireFilePath(m_dir.path()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(WireCliTest, ANewWireIsAddedPutInUseCutTestedAndShown)
{
    int status = -1;
    QString out = run({"add", "EM-1", "--kind", "em-cable", "--nbl", "10000", "--length", "6000",
                       "--fs", "2.5", "--reserve", "150"},
                      &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    out = run({"use", "EM-1"}, &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    out = run({"cut", "EM-1", "250"}, &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    out = run({"test", "EM-1", "9000", "--date", "2026-11-30"}, &status);
    ASSERT_EQ(status, 0) << out.toStdString();

    out = run({"list"}, &status);
    EXPECT_EQ(status, 0);
    // The cut shortens 6000 m to 5750 m. The tested 9000 kg takes the place of the nominal 10000,
    // so the safe load is 9000 / 2.5 = 3600 kg.
    EXPECT_EQ(out.toStdString(), "EM-1  em-cable  SWL 3600 kg  length 5750 m  in use\n");
    out = run({"show", "EM-1"}, &status);
    EXPECT_EQ(status, 0);
    for (const char *line :
         {"ABL 9000 kg", "SWL 3600 kg", "tested breaking load 9000 kg on 2026-11-30",
          "break test due 2028-11-30", "recording needed 3 Hz", "state in use", "cut_back 250 m",
          "tested 9000 kg on 2026-11-30"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << "\n" << out.toStdString();
    // The register the display reads has the same numbers.
    const WireFileContent read = readWireFile(wireFilePath(m_dir.path()));
    ASSERT_EQ(read.error, QString());
    EXPECT_EQ(read.reg.inUse, QStringLiteral("EM-1"));
    EXPECT_DOUBLE_EQ(safeWorkingLoad(read.reg.wires.at(0)), 3600);

    // Each change at the terminal is in the display's audit trail, with who typed it.
    sql::Db db(QDir(m_dir.path()).filePath("history.sqlite3").toStdString(), true);
    QStringList rows;
    // The range from 0 to INT64_MAX takes in the trail at whatever time the test runs.
    for (const AuditRow &row : history_query::audit(db, 0, INT64_MAX)) {
        EXPECT_TRUE(row.user.startsWith(QStringLiteral("cli:"))) << row.user.toStdString();
        // Only the first word of the new value is kept, since that names the change and the rest
        // depends on the numbers typed.
        rows << row.action + ' ' + row.target + ' ' + row.newValue.section(u' ', 0, 0);
    }
    EXPECT_EQ(rows,
              (QStringList{"wire EM-1 add", "wire EM-1 use", "wire EM-1 cut", "wire EM-1 test"}));
}

struct BadLine {
    QStringList arguments;
    // A fragment that must occur in the tool's message, not the whole text.
    const char *reason;
};

// Takes run() and file() from the fixture and the table's rows from the parameter interface, which
// TEST_P needs.
class WireCliRefusals : public WireCliTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(WireCliRefusals, StatusTwoWithAOneLineReasonAndNothingWritten)
{
    int status = -1;
    // Wire A is registered first, so the table can try a duplicate number and changes to an
    // existing wire. It is not put in use, which is why "unuse" has nothing to act on.
    run({"add", "A", "--kind", "wire-rope", "--nbl", "8000", "--length", "3000", "--fs", "5.0"},
        &status);
    ASSERT_EQ(status, 0);
    const QByteArray before = file();
    const QString out = run(GetParam().arguments, &status);
    EXPECT_EQ(status, 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8(GetParam().reason))) << out.toStdString();
    // Exactly one newline in both outputs together means the reason is a single line with no usage
    // text around it.
    EXPECT_EQ(out.count(u'\n'), 1) << out.toStdString();
    // Compares the bytes, so even a rewrite with the same meaning but another layout would fail.
    EXPECT_EQ(file(), before);
}

// The test of 13000 kg is refused because it exceeds 1.5 times the nominal load: 1.5 x 8000 =
// 12000. The factor 1.5 is refused for the em-cable, as it is meant for wire ropes only.
INSTANTIATE_TEST_SUITE_P(Table, WireCliRefusals,
                         ::testing::Values(BadLine{{"add", "B", "--kind", "em-cable", "--nbl",
                                                    "8000", "--length", "3000", "--fs", "1.5"},
                                                   "1.5 只用于钢丝绳"},
                                           BadLine{{"add", "B", "--kind", "steel", "--nbl", "8000",
                                                    "--length", "3000", "--fs", "2.5"},
                                                   "--kind"},
                                           BadLine{{"add", "A", "--kind", "wire-rope", "--nbl",
                                                    "8000", "--length", "3000", "--fs", "2.5"},
                                                   "已登记"},
                                           BadLine{{"cut", "A", "lots"}, "not a number"},
                                           BadLine{{"test", "A", "13000"}, "1.5 倍"},
                                           BadLine{{"use", "Z"}, "没有编号为 Z"},
                                           BadLine{{"unuse"}, "没有在用"},
                                           BadLine{{"frobnicate"}, "unknown command"}));

TEST_F(WireCliTest, ChangesNothingWhileADisplayRuns)
{
    int status = -1;
    run({"add", "A", "--kind", "wire-rope", "--nbl", "8000", "--length", "3000", "--fs", "5.0"},
        &status);
    ASSERT_EQ(status, 0);
    const QByteArray before = file();
    // Stands in for a running display by holding the lock file in the register's folder. It stays
    // locked until the end of the test, so it also covers the list command below.
    QLockFile display(m_dir.filePath(QStringLiteral("display.lock")));
    ASSERT_TRUE(display.tryLock(0));
    QString out = run({"use", "A"}, &status);
    // Status 1 means the command was well formed but can't be carried out now; a refused command
    // line gives 2.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("a display is running"))) << out.toStdString();
    EXPECT_EQ(file(), before);
    // Reading goes on.
    out = run({"list"}, &status);
    EXPECT_EQ(status, 0);
    // The safe load is 8000 / 5.0 = 1600 kg.
    EXPECT_TRUE(out.startsWith(QStringLiteral("A  wire-rope  SWL 1600 kg"))) << out.toStdString();
}

TEST_F(WireCliTest, ADamagedRegisterIsNeverOverwritten)
{
    QFile damaged(wireFilePath(m_dir.path()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // JSON that breaks off inside the list of wires, so it can't be parsed.
    damaged.write("{\"version\": 1, \"wires\": [");
    // Closing writes the buffered bytes to disk, so the tool finds the broken text and not an
    // empty file.
    damaged.close();
    int status = -1;
    const QString out =
        run({"add", "A", "--kind", "wire-rope", "--nbl", "8000", "--length", "3000", "--fs", "5.0"},
            &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("nothing changed"))) << out.toStdString();
    // The broken text must stay byte for byte, so that whatever can still be recovered from it is
    // not lost to a new register.
    EXPECT_EQ(file(), QByteArray("{\"version\": 1, \"wires\": ["));
}

} // namespace
} // namespace kestrow
