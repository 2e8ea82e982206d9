// The raw stream: every line back exactly as written, one file per day, old days removed, and
// a file cut short by a kill still readable up to its last flush.
#include "history/raw_stream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kestrow {
namespace {

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kT0 = 1'800'000'000'000; // 2027-01-15

std::vector<std::pair<std::int64_t, std::string>> readAll(const QString &path, QString *error)
{
    std::vector<std::pair<std::int64_t, std::string>> lines;
    *error = readRawStream(path, [&lines](std::int64_t t, std::string_view line) {
        lines.emplace_back(t, std::string(line));
    });
    return lines;
}

QStringList files(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("raw-*")}, QDir::Files, QDir::Name);
}

TEST(RawStreamTest, LinesReadBackExactlyWithTheirTimesOneFilePerDay)
{
    QTemporaryDir dir;
    std::atomic<std::int64_t> now{kT0};
    const std::vector<std::pair<std::int64_t, std::string>> written{
        {kT0, R"({"evt":"rx","id":1,"data":"00ff"})"},
        {kT0 + 5, "not json at all \t with a tab and \xe4\xb8\xad"},
        {kT0 + 6, ""},
        {kT0 + kDay, R"({"evt":"rx"})"},
    };
    {
        RawStreamWriter writer(
            dir.path(), 14, [&now] { return now.load(); }, {}, 10);
        for (const auto &[t, line] : written) {
            now = t;
            writer.push(t, line);
        }
    }
    const QStringList names = files(dir.path());
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("raw-20270115-")));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("raw-20270116-")));
    QString error;
    auto lines = readAll(dir.filePath(names[0]), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const auto second = readAll(dir.filePath(names[1]), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    lines.insert(lines.end(), second.begin(), second.end());
    EXPECT_EQ(lines, written);
}

TEST(RawStreamTest, FilesPastTheKeptDaysAreRemovedAtStart)
{
    QTemporaryDir dir;
    for (const char *name : {"raw-20270101-000000.jsonl.zst", "raw-20270102-120000.jsonl.zst",
                             "raw-20270103-000000.jsonl.zst", "notes.txt"})
        QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    // Two days kept on 2027-01-03: that day and the one before.
    RawStreamWriter writer(
        dir.path(), 2, [] { return kT0 - 12 * kDay; }, {}, 10);
    writer.stop();
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("notes.txt"), QStringLiteral("raw-20270102-120000.jsonl.zst"),
                     QStringLiteral("raw-20270103-000000.jsonl.zst")}));
}

TEST(RawStreamTest, AFileCutOffByAKillReadsUpToItsLastFlush)
{
    QTemporaryDir dir;
    RawStreamWriter writer(
        dir.path(), 14, [] { return kT0; }, {}, 5);
    for (int i = 0; i < 100; ++i)
        writer.push(kT0 + i, "line " + std::to_string(i));
    // Waits for the flush, then takes the file as a kill would leave it: no frame end.
    QString path;
    for (int i = 0; i < 500 && path.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const QStringList names = files(dir.path());
        if (!names.isEmpty() && QFileInfo(dir.filePath(names[0])).size() > 0)
            path = dir.filePath(names[0]);
    }
    ASSERT_FALSE(path.isEmpty());
    const QString copy = dir.filePath(QStringLiteral("killed.zst"));
    ASSERT_TRUE(QFile::copy(path, copy));
    writer.stop();

    QString error;
    const auto lines = readAll(copy, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("ends before"))) << error.toStdString();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[99].second, "line 99");
}

// A burst is written as it comes, not held for the interval: each megabyte wakes the writer,
// and the buffers it hands back for reuse carry no old text into the next lines.
TEST(RawStreamTest, ABurstIsWrittenBeforeTheIntervalEndsAndReadsBackWhole)
{
    QTemporaryDir dir;
    std::vector<std::string> written;
    const std::string padding(200, 'x');
    while (written.size() * (padding.size() + 32) < 4 * RawStreamWriter::kWakeBytes)
        written.push_back(std::to_string(written.size()) + " " + padding);
    const int anHour = 3'600'000;
    RawStreamWriter writer(
        dir.path(), 14, [] { return kT0; }, {}, anHour);
    for (std::size_t i = 0; i < written.size(); ++i)
        writer.push(kT0 + static_cast<std::int64_t>(i), written[i]);
    bool writtenBeforeStop = false;
    for (int i = 0; i < 1000 && !writtenBeforeStop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const QStringList names = files(dir.path());
        writtenBeforeStop = !names.isEmpty() && QFileInfo(dir.filePath(names[0])).size() > 0;
    }
    EXPECT_TRUE(writtenBeforeStop);
    writer.stop();

    const QStringList names = files(dir.path());
    ASSERT_EQ(names.size(), 1);
    QString error;
    const auto lines = readAll(dir.filePath(names[0]), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(lines.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(lines[i].second, written[i]) << "line " << i;
        ASSERT_EQ(lines[i].first, kT0 + static_cast<std::int64_t>(i));
    }
}

// Regression: a folder that cannot be written gave "Raw stream: cannot write" at every flush,
// once a second for as long as it lasted.
TEST(RawStreamTest, AFailureThatLastsGivesOneLineAndItsEndOneMore)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("raw"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly)); // a file where the folder should be
    std::mutex mutex;
    QStringList lines;
    std::atomic<int> flushes{0};
    std::atomic<std::int64_t> now{kT0};
    RawStreamWriter writer(
        blocker, 14, [&now] { return now.load(); },
        [&](const QString &line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        },
        5);
    const auto linesNow = [&] {
        std::lock_guard lock(mutex);
        return lines;
    };
    const auto pushFor = [&](int rounds, auto until) {
        for (int i = 0; i < rounds && !until(); ++i) {
            writer.push(now, "{\"evt\":\"rx\"}");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    pushFor(2000, [&] { return !linesNow().isEmpty(); }); // the first failed flush
    ASSERT_FALSE(linesNow().isEmpty());
    // Many more flushes that each fail: the writer runs one every 5 ms with what was pushed.
    pushFor(40, [] { return false; });
    EXPECT_EQ(linesNow().size(), 1) << linesNow().join('\n').toStdString();
    EXPECT_TRUE(linesNow()[0].startsWith(QStringLiteral("Raw stream: cannot write ")));

    ASSERT_TRUE(QFile::remove(blocker)); // mended: the folder can be made now
    pushFor(2000, [&] { return linesNow().size() >= 2; });
    writer.stop();
    ASSERT_EQ(linesNow().size(), 2) << linesNow().join('\n').toStdString();
    EXPECT_TRUE(linesNow()[1].startsWith(QStringLiteral("Raw stream: writing again to ")));
    EXPECT_EQ(files(blocker).size(), 1);
}

} // namespace
} // namespace kestrow
