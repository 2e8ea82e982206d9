// The schema's migrations from every earlier version, and retention on a small scale.
#include "history/history_pruner.h"
#include "history/history_schema.h"
#include "history_fixture.h"

namespace kestrow::testing {
namespace {

using StorageTest = HistoryFixture;

// Writes count frames stepMs apart, beginning at from, straight into the table without the
// service. Tension is 10 + i and depth comes from the callback, which gets the frame's index, not
// its time. One transaction holds the whole batch, so even 40'000 rows cost a single commit.
void insertFrames(sql::Db &db, std::int64_t from, int count, std::int64_t stepMs,
                  const std::function<double(int)> &depth)
{
    sql::Transaction transaction(db);
    sql::Stmt insert(db, "INSERT INTO frames (t, speed, tension, depth) VALUES (?,?,?,?)");
    for (int i = 0; i < count; ++i)
        insert.bind(1, from + i * stepMs).bind(2, 1.0).bind(3, 10.0 + i).bind(4, depth(i)).run();
    transaction.commit();
}

TEST_F(StorageTest, EveryEarlierVersionMigratesAndCastsAreFoundInTheFramesItKept)
{
    // A whole number of seconds, so t / 1000 puts the frame at t0 + 24'000 in second t0 / 1000 +
    // 24 with no remainder.
    const std::int64_t t0 = 1'700'000'000'000;
    for (int from : {0, 1}) {
        SCOPED_TRACE(from);
        // The second pass must not open the database that the first one migrated.
        QFile::remove(QString::fromStdString(dbPath()));
        sql::Db db(dbPath(), false);
        if (from == 1) {
            schema::createVersion1(db);
            // A finished cast (20 s deep), then one still running when the program stopped.
            insertFrames(db, t0, 60, 1000, [](int i) { return i >= 5 && i < 25 ? 40.0 + i : 0.0; });
            // Follows the 60 frames above without a gap. Depths 15 to 19 stay over the threshold
            // of 10 passed to migrate, so nothing ends this cast.
            insertFrames(db, t0 + 60'000, 5, 1000, [](int i) { return 15.0 + i; });
        }
        schema::migrate(db, 10, 10'000);
        EXPECT_EQ(db.queryInt("PRAGMA user_version"), schema::kVersion);
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM audit"), 0);
        // An empty database has no frames to find casts in, and the checks below need the version
        // 1 data.
        if (from == 0) {
            EXPECT_EQ(db.queryInt("SELECT count(*) FROM casts"), 0);
            continue;
        }
        // 60 + 5 frames, one second apart, give one row each.
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM seconds"), 65);
        EXPECT_EQ(db.queryInt("SELECT depth_last FROM seconds WHERE s = " +
                              std::to_string(t0 / 1000 + 24)),
                  64);
        // Frames 5 to 24 are deep, which makes 20 s. The 10 s settle time that confirms the end is
        // not counted in the cast.
        EXPECT_EQ(db.queryInt("SELECT end_t - start_t FROM casts WHERE number = 1"), 20'000);
        EXPECT_EQ(db.queryInt("SELECT max_depth FROM casts WHERE number = 1"), 64);
        EXPECT_EQ(db.queryInt("SELECT end_t IS NULL FROM casts WHERE number = 2"), 1);
        // Casts from before the wire register ran on no known wire.
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM cast_wires"), 0);
        // Our own connection is closed before the service opens the same file.
        db.close();

        // The program takes the running cast up from the migrated database.
        auto history = start();
        EXPECT_EQ(history->state().castNumber, 2);
        EXPECT_EQ(history->state().castStartMs, t0 + 60'000);
        history->dispose();
    }
}

TEST_F(StorageTest, RetentionKeepsFullRateThenAggregatesThenNothing)
{
    HistorySettings s = settings();
    s.fullRateMs = 10'000;
    s.aggregateMs = 100'000;
    const std::int64_t t0 = 1'700'000'000'000;
    sql::Db db(dbPath(), false);
    schema::migrate(db, s.surfaceThreshold, s.castSettleMs);
    insertFrames(db, t0, 60, 1000, [](int) { return 0.0; });
    db.exec("INSERT INTO seconds (s, n) SELECT t / 1000, 1 FROM frames");
    db.exec("INSERT INTO calibration VALUES (" + std::to_string(t0) + ", 1, 0, 1, 2)");
    db.exec("INSERT INTO audit VALUES (" + std::to_string(t0) +
            ", 'cy', 'technician', 'calibration', 'para1_0', '1', '2')");
    HistoryPruner pruner(db, s);

    // False means nothing is left to prune. The limit is now t0 + 60 s - 10 s, and the frame
    // exactly at t0 + 50 s stays. The seconds and the calibration row are at most 60 s old, within
    // their 100 s.
    EXPECT_FALSE(pruner.step(t0 + 60'000));
    EXPECT_EQ(db.queryInt("SELECT min(t) FROM frames"), t0 + 50'000);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM seconds"), 60);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM calibration"), 1);

    // The frame limit moves to t0 + 120 s, past the last frame at 59 s. The aggregate limit moves
    // to t0 + 30 s, which also takes the calibration row stamped t0.
    pruner.step(t0 + 130'000);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM frames"), 0);
    EXPECT_EQ(db.queryInt("SELECT min(s) FROM seconds"), (t0 + 30'000) / 1000);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM calibration"), 0);
    // Who changed what is never pruned.
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM audit"), 1);
}

TEST_F(StorageTest, TheSizeCapRemovesTheOldestFramesFirstInBoundedSteps)
{
    HistorySettings s = settings();
    s.capBytes = 256 * 1024;
    s.pruneBudgetMs = 1; // forces many small steps
    const std::int64_t t0 = 1'700'000'000'000;
    sql::Db db(dbPath(), false);
    schema::migrate(db, s.surfaceThreshold, s.castSettleMs);
    insertFrames(db, t0, 40'000, 20, [](int i) { return i * 0.5; });
    // 50 frames share each second, hence DISTINCT.
    db.exec("INSERT INTO seconds (s, n) SELECT DISTINCT t / 1000, 1 FROM frames");
    const auto seconds = db.queryInt("SELECT count(*) FROM seconds");
    HistoryPruner pruner(db, s);
    // Without this the pruner would have nothing to do and the checks below would prove little.
    ASSERT_GT(pruner.usedBytes(), s.capBytes);

    int steps = 1;
    // The step limit ends the loop even if the pruner keeps asking for more.
    while (pruner.step(t0 + 800'000) && steps < 10'000)
        ++steps;
    EXPECT_GT(steps, 1);
    EXPECT_LE(pruner.usedBytes(), s.capBytes);
    const auto remaining = db.queryInt("SELECT count(*) FROM frames");
    EXPECT_GT(remaining, 0);
    // What is left is the newest, without a gap.
    EXPECT_EQ(db.queryInt("SELECT max(t) FROM frames"), t0 + 39'999 * 20);
    // With 10'000 frames left, the oldest must be number 30'000, at t0 + 600'000. Together with
    // the newest time and the count, this rules out a gap.
    EXPECT_EQ(db.queryInt("SELECT min(t) FROM frames"), t0 + (40'000 - remaining) * 20);
    // The size cap was met from the frames alone; the per-second rows are untouched.
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM seconds"), seconds);
}

} // namespace
} // namespace kestrow::testing
