// Kills a process that keeps saving the table, at random moments, and checks that every reload
// finds a complete table: the one before or a later one, never a mix or a damaged file.
#include "preferences/preferences_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kDefaultKills = 200;

int killsToMake()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("KESTROW_CRASH_KILLS", &ok);
    return ok && kills > 0 ? kills : kDefaultKills;
}

Json table(double generation)
{
    Json entries = Json::object();
    entries["initialized"] = true;
    for (int i = 0; i < 16; ++i) {
        entries["para1_" + std::to_string(i)] = generation * 100 + i;
        entries["para2_" + std::to_string(i)] = -(generation * 100 + i);
    }
    return entries;
}

// The generation of a complete table, or -1 when anything is missing, damaged or mixed.
double generationOf(const PreferencesFileContent &content)
{
    if (!content.error.isEmpty() || !content.entries.contains("para1_0") ||
        !content.entries["para1_0"].is_number_float())
        return -1;
    const double generation = content.entries["para1_0"].get<double>() / 100;
    return content.entries == table(generation) ? generation : -1;
}

TEST(CrashTest, EveryReloadAfterAKillFindsACompleteTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    ASSERT_TRUE(writePreferencesFile(path, table(0).dump()).isEmpty());

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 25000);
    const int kills = killsToMake();
    int incomplete = 0;
    int advanced = 0;
    double last = 0;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess child;
        child.start(QStringLiteral(KESTROW_CRASH_CHILD), {path});
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_TRUE(child.waitForReadyRead(10000)) << "the child never opened the store";
        QThread::usleep(static_cast<unsigned long>(delayUs(random)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child stopped on its own";

        const double generation = generationOf(readPreferencesFile(path));
        if (generation < last) { // damaged, or older than a table already seen
            ++incomplete;
            ADD_FAILURE() << "kill " << kill << ": incomplete or stale table";
            continue;
        }
        advanced += generation > last ? 1 : 0;
        last = generation;
    }
    std::printf("crash test: %d kills, %d incomplete tables, %d kills after a newer save, "
                "seed %u\n",
                kills, incomplete, advanced, seed);
    RecordProperty("kills", kills);
    RecordProperty("incomplete", incomplete);
    EXPECT_EQ(incomplete, 0);
    EXPECT_GT(advanced, kills / 4) << "the child hardly ever saved before the kill";
}

// Two displays of one user once saved at the same time (today the lock stops the second): the
// table on disk must stay complete even when both are killed mid-save.
TEST(CrashTest, TwoWritersKilledTogetherLeaveACompleteTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    ASSERT_TRUE(writePreferencesFile(path, table(0).dump()).isEmpty());

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 25000);
    const int kills = std::max(killsToMake() / 4, 10);
    int incomplete = 0;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess first;
        QProcess second;
        for (QProcess *child : {&first, &second})
            child->start(QStringLiteral(KESTROW_CRASH_CHILD), {path});
        for (QProcess *child : {&first, &second}) {
            ASSERT_TRUE(child->waitForStarted(5000));
            ASSERT_TRUE(child->waitForReadyRead(10000)) << "a child never opened the store";
        }
        QThread::usleep(static_cast<unsigned long>(delayUs(random)));
        for (QProcess *child : {&first, &second})
            ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        for (QProcess *child : {&first, &second})
            ASSERT_TRUE(child->waitForFinished(5000));
        if (generationOf(readPreferencesFile(path)) < 0) {
            ++incomplete;
            ADD_FAILURE() << "kill " << kill << ": incomplete table";
        }
    }
    std::printf("crash test, two writers: %d kills, %d incomplete tables, seed %u\n", kills,
                incomplete, seed);
    EXPECT_EQ(incomplete, 0);
}

} // namespace
} // namespace kestrow
