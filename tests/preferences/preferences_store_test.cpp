/*
 * Drives the preferences store, and the file functions beneath it, against real files in a
 * temporary folder. A typical test opens a store, sets values, runs the event loop until the
 * returned futures finish and reads the JSON back. Others first put a broken, linked, stale or
 * oversized file in place and check what opening or saving makes of it. Answers and completions
 * come through the event loop, so a test has to run it or drop the store before it looks at the
 * results.
 */
#include "calibration/params_fixture.h"
#include "preferences/preferences_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace kestrow::testing {
namespace {

class PreferencesStoreTest : public ParamsTest {
protected:
    // Turns the callback-based open into a blocking call; a null result means failure, with the
    // reason in error when the caller passed one. The callback refers to locals, so opening is
    // declared after them: on a timeout it is destroyed first, which cancels the callback before
    // they go.
    std::shared_ptr<PreferencesStore> openStore(QString *error = nullptr)
    {
        std::shared_ptr<PreferencesStore> store;
        bool answered = false;
        const auto opening =
            PreferencesStore::open([&](std::shared_ptr<PreferencesStore> opened, QString why) {
                store = std::move(opened);
                if (error)
                    *error = why;
                answered = true;
            });
        EXPECT_FALSE(answered); // never within the call
        EXPECT_TRUE(processEventsUntil([&] { return answered; }));
        return store;
    }
};

TEST_F(PreferencesStoreTest, KeepsValueTypesAcrossAReopen)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        // These values are the ones a JSON text loses easily: a whole double can come back as an
        // integer, 5e-324 is the smallest positive double, and JSON has no notation for NaN or the
        // infinities.
        store->setDouble("whole", 1280);
        store->setDouble("fraction", 0.1);
        store->setDouble("tiny", 5e-324);
        store->setDouble("negativeZero", -0.0);
        store->setDouble("nan", std::nan(""));
        store->setDouble("up", kInfinity);
        store->setDouble("down", -kInfinity);
        store->setBool("flag", true);
    } // the destructor finishes the pending write
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getDouble("whole"), 1280.0);
    EXPECT_EQ(store->getDouble("fraction"), 0.1);
    EXPECT_EQ(store->getDouble("tiny"), 5e-324);
    // Equality would prove nothing for these two: -0.0 equals 0.0, and NaN differs even from
    // itself.
    EXPECT_TRUE(std::signbit(*store->getDouble("negativeZero")));
    EXPECT_TRUE(std::isnan(*store->getDouble("nan")));
    EXPECT_EQ(store->getDouble("up"), kInfinity);
    EXPECT_EQ(store->getDouble("down"), -kInfinity);
    EXPECT_EQ(store->getBool("flag"), true);
    EXPECT_EQ(store->getDouble("absent"), std::nullopt);
    EXPECT_EQ(store->getBool("absent"), std::nullopt);
}

TEST_F(PreferencesStoreTest, AValueOfAnotherTypeIsAnErrorNamingTheKey)
{
    // The last two integers have no exact double: 9007199254740993 is 2^53 + 1 and would round to
    // 2^53, and 18446744073709551615 is 2^64 - 1 and would round to 2^64. getDouble must throw
    // rather than return a neighbour.
    writeStore(R"({"int": 5, "text": "5.0", "flag": true, "real": 5.0, "bad": {"double": "x"},
                   "inexact": 9007199254740993, "huge": 18446744073709551615})");
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const char *key : {"text", "flag", "bad", "inexact", "huge"})
        EXPECT_THROW(store->getDouble(key), PreferencesTypeError) << key;
    for (const char *key : {"real", "int"})
        EXPECT_THROW(store->getBool(key), PreferencesTypeError) << key;
    // Needs no failure for a missing throw, as the loop above has already demanded one for this
    // key.
    try {
        store->getBool("int");
    } catch (const PreferencesTypeError &error) {
        EXPECT_STREQ(error.what(), R"(preference "int" holds an integer, not a boolean)");
    }
}

// The integer as it is spelled in the file, and the double it must read back as.
struct WholeNumber {
    const char *json;
    double value;
};

class WholeNumberTest : public PreferencesStoreTest,
                        public ::testing::WithParamInterface<WholeNumber> {};

TEST_P(WholeNumberTest, AnIntegerThatADoubleHoldsExactlyIsThatDouble)
{
    writeStore(std::string(R"({"x": )") + GetParam().json + "}");
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getDouble("x"), GetParam().value);
}

// The large cases sit on the limits: 2^53, the lowest signed 64-bit integer -2^63, and 2^64 -
// 2048, the largest double below 2^64, which also lies beyond the signed range.
INSTANTIATE_TEST_SUITE_P(
    Integers, WholeNumberTest,
    ::testing::Values(WholeNumber{"1500", 1500.0}, WholeNumber{"0", 0.0}, WholeNumber{"-3", -3.0},
                      WholeNumber{"9007199254740992", 9007199254740992.0},
                      WholeNumber{"-9223372036854775808", -0x1p63},
                      WholeNumber{"18446744073709549568", 0x1.fffffffffffffp63}));

TEST_F(PreferencesStoreTest, ABurstOfWritesIsOneFileWriteAndLeavesNoTemporaryFile)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    std::vector<QFuture<void>> completions;
    // The loop never returns to the event loop, so all 32 values must gather into a single write.
    for (int i = 0; i < 32; ++i)
        completions.push_back(store->setDouble(QStringLiteral("para1_%1").arg(i), i));
    ASSERT_TRUE(processEventsUntil([&] { return completions.back().isFinished(); }));
    for (const auto &completion : completions)
        EXPECT_TRUE(completion.isFinished());
    EXPECT_EQ(store->finishedWrites(), 1);
    EXPECT_EQ(storeJson().size(), 32U);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});
}

// Five values may cost two writes at most: x = 1 is under way while 2 to 5 replace one another in
// the queue, so the second write carries 5.
TEST_F(PreferencesStoreTest, WritesWhileOneIsInFlightCoalesceIntoTheNewest)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    store->setDouble("x", 1);
    store->dispatchPending(); // the writer now holds x = 1
    QFuture<void> last;
    for (int turn = 2; turn <= 5; ++turn) {
        last = store->setDouble("x", turn);
        store->dispatchPending();
    }
    ASSERT_TRUE(processEventsUntil([&] { return last.isFinished(); }));
    EXPECT_LE(store->finishedWrites(), 2);
    EXPECT_EQ(storeJson()["x"], 5.0);
}

TEST_F(PreferencesStoreTest, DroppedAtAnyMomentItEndsAndLeavesTheNewestValue)
{
    // Dropped with a write under way, a newer snapshot waiting and a newest value not yet handed
    // on: the file holds the newest, and every completion has finished.
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        std::vector<QFuture<void>> completions;
        completions.push_back(store->setDouble("x", 1));
        store->dispatchPending();
        completions.push_back(store->setDouble("x", 2));
        store->dispatchPending();
        completions.push_back(store->setDouble("x", 3));
        // x = 3 was never dispatched, so dropping the store has to write it. No events run between
        // here and the checks, so the futures must finish within the reset itself.
        store.reset();
        for (const auto &completion : completions)
            EXPECT_TRUE(completion.isFinished());
    }
    EXPECT_EQ(storeJson()["x"], 3.0);

    // Dropped while it opens, again and again: each writer ends at once, and the file is
    // neither read into a store nor touched.
    for (int round = 0; round < 200; ++round) {
        bool answered = false;
        auto opening = PreferencesStore::open(
            [&](std::shared_ptr<PreferencesStore>, QString) { answered = true; });
        ASSERT_TRUE(opening);
        opening.reset();
        // Gives an answer already queued its chance to arrive; a dropped opening must still stay
        // silent.
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered);
    }
    EXPECT_EQ(storeJson()["x"], 3.0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});
}

// The name becomes the test's suffix and also picks the set-up: "folder" makes a directory at the
// store's path, and any other name writes bytes there.
struct BrokenFile {
    const char *name;
    std::string bytes; // empty name: a folder stands where the file should be
};

class UnreadableStoreTest : public PreferencesStoreTest,
                            public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(UnreadableStoreTest, IsReportedAndNeverOverwritten)
{
    const BrokenFile broken = GetParam();
    if (std::string(broken.name) == "folder")
        ASSERT_TRUE(QDir().mkpath(storePath()));
    else
        writeStore(broken.bytes);
    const QByteArray before = storeBytes();

    // Declared before the registry so that it outlives it and also captures lines printed while
    // the registry is torn down.
    ConsoleCapture console;
    {
        Registry registry;
        auto &controller = loadedController(registry, console);
        ASSERT_EQ(console.lines().size(), 1);
        EXPECT_TRUE(console.lines()[0].startsWith("Unhandled error: cannot read"))
            << console.lines()[0].toStdString();
        EXPECT_EQ(controller.state(), UserData{}); // no range check after a failed load
        console.clear();
        controller.updateValue1(0, 5);
        controller.updateValue2(1, 6);
        EXPECT_EQ(console.lines().filter("Calibration save held back").size(), 2);
        EXPECT_EQ((*controller.state().para1)[0], 5); // edits still change the table in memory
    }
    SPUtil::release();
    // Compared only after the registry is gone and the release is done, so a write made on the way
    // out would show too.
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(QFileInfo(storePath()).isDir(), std::string(broken.name) == "folder");
}

// The binary case passes its length because a string built from the pointer alone would stop at
// the embedded zero. The case names end up in test names, so they hold only letters.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableStoreTest,
                         ::testing::Values(BrokenFile{"empty", ""},
                                           BrokenFile{"truncated", R"({"para1_0": 12)"},
                                           BrokenFile{"array", "[1, 2]"},
                                           BrokenFile{"binary", std::string("\xff\0x", 3)},
                                           BrokenFile{"folder", ""}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(PreferencesStoreTest, AFailedWriteIsReportedAndKeepsTheValueInMemory)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    ConsoleCapture console;
    // With the folder gone after a successful open, the save cannot create its file. The future
    // finishes all the same; the failure is told on the console and the value stays readable.
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    QFuture<void> done = store->setDouble("x", 3);
    ASSERT_TRUE(processEventsUntil([&] { return done.isFinished(); }));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines()[0].startsWith("Unhandled error: cannot create"));
    EXPECT_EQ(store->getDouble("x"), 3.0);
}

TEST_F(PreferencesStoreTest, ALinkIsWrittenThroughToItsTarget)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("elsewhere"));
    const QString target = m_dir.filePath("elsewhere/table.json");
    ASSERT_TRUE(writePreferencesFile(target, R"({"x": 1.0})").isEmpty());
    // A relative link is resolved from the folder that holds it, not from the process's working
    // directory, and the save has to do the same.
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere/table.json"), storePath())); // relative
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getDouble("x"), 1.0);
    QFuture<void> done = store->setDouble("x", 2);
    ASSERT_TRUE(processEventsUntil([&] { return done.isFinished(); }));
    // A rename onto the link's own path would have put a regular file in its place and left the
    // target at 1.0. The listing includes hidden files to catch a temporary left beside the
    // target.
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    EXPECT_EQ(readPreferencesFile(target).entries["x"], 2.0);
    EXPECT_EQ(QDir(m_dir.filePath("elsewhere")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"table.json"});
}

TEST_F(PreferencesStoreTest, ALinkToNothingIsAnUnreadableStore)
{
    ASSERT_TRUE(QFile::link(m_dir.filePath("gone.json"), storePath()));
    QString error;
    EXPECT_FALSE(openStore(&error));
    EXPECT_EQ(error,
              QStringLiteral("cannot read %1: a symbolic link to a missing file").arg(storePath()));
    // A write that gets there anyway replaces nothing.
    EXPECT_FALSE(writePreferencesFile(storePath(), "{}").isEmpty());
    // writePreferencesFile returns an error text, empty on success, so the check above demands a
    // refusal. QFile::exists follows links, which is why the link itself is tested with isSymLink.
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("gone.json")));
}

TEST_F(PreferencesStoreTest, ASaveKeepsTheFileMode)
{
    writeStore(R"({"x": 1.0})");
    ASSERT_TRUE(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(writePreferencesFile(storePath(), R"({"x": 2.0})").isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
    // The mask drops the file type bits from st_mode. A save that swapped in a new file without
    // copying the mode would show 0600 here, as the fresh file does below.
    EXPECT_EQ(info.st_mode & 07777, 0644U);

    const QString fresh = m_dir.filePath("fresh.json");
    ASSERT_TRUE(writePreferencesFile(fresh, "{}").isEmpty());
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U); // the calibration is the user's own
}

TEST_F(PreferencesStoreTest, OpeningRemovesOnlyOldLeftoverTemporaries)
{
    // An ASSERT that fails in here leaves just the lambda, not the test.
    const auto makeFile = [this](const QString &name, qint64 ageSeconds) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
        file.flush(); // a later flush would make it young again
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    };
    makeFile(".preferences.json.Ab12Cd", 600); // a save killed ten minutes ago
    makeFile(".preferences.json.Ef34Gh", 0);   // perhaps a save under way
    makeFile("preferences.json.bak", 600);     // not ours to remove
    ASSERT_TRUE(openStore());
    // Opening creates no preferences.json, so only the two spared files remain. The extra
    // parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".preferences.json.Ef34Gh", "preferences.json.bak"}));
}

// Two writers at once must never hand each other a half-written file.
TEST_F(PreferencesStoreTest, ConcurrentWritersAlwaysLeaveACompleteFile)
{
    constexpr int kRounds = 150;
    // Each writer repeats one payload of over 4000 characters, so a file cut short would fail to
    // parse.
    const auto writer = [this](int id) {
        const std::string bytes = Json{{"writer", id}, {"pad", std::string(4000, 'x')}}.dump();
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(writePreferencesFile(storePath(), bytes).isEmpty());
    };
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    int damaged = 0;
    // A read may come before the first save, so a file that does not exist yet has to read without
    // an error too.
    for (int read = 0; read < 300; ++read) {
        const PreferencesFileContent content = readPreferencesFile(storePath());
        damaged += content.error.isEmpty() ? 0 : 1;
    }
    // Both threads use the fixture and may have a temporary in place, so they must end before the
    // final read and listing.
    first.join();
    second.join();
    EXPECT_EQ(damaged, 0);
    EXPECT_TRUE(readPreferencesFile(storePath()).error.isEmpty());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"preferences.json"});
}

TEST_F(PreferencesStoreTest, OpeningWithoutABackendFails)
{
    // An empty path counts as no backend. The failure still has to arrive through the callback,
    // since openStore rejects an answer given within the call.
    PreferencesStore::setBackendPath({});
    QString error;
    EXPECT_FALSE(openStore(&error));
    EXPECT_EQ(error, "no preferences backend is registered");
}

TEST_F(PreferencesStoreTest, OversizedFilesAreRefused)
{
    // 2 << 20 is 2,097,152 spaces. JSON allows leading blanks, so the text itself is valid and
    // only its size can be the reason for refusing it.
    writeStore(std::string(2 << 20, ' ') + "{}");
    EXPECT_TRUE(readPreferencesFile(storePath()).error.contains("more than"));
}

} // namespace
} // namespace kestrow::testing
