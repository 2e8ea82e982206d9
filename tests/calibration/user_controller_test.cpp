/*
 * Runs the user controller against a store file: a test prepares the file, opens a registry on it,
 * edits entries, and compares the state, the console lines and the bytes left on disk. Loads and
 * saves finish through the event loop, so the file is read back only after waitForWrites() or
 * SPUtil::release() has let pending writes finish. A restart is played by releasing SPUtil and
 * building a second registry over the same store. The last test needs no store and checks the
 * equality and hash of the record itself.
 */
#include "params_fixture.h"

#include <cmath>
#include <limits>

namespace kestrow::testing {
namespace {

// Builds a store with the flag set, because without "initialized" a load puts the defaults into
// entries 0 to 4 and the range check on entry 0 would not show.
Json storedTable(double para1Entry0, double para2Entry0)
{
    Json entries = Json::object();
    entries["initialized"] = true;
    entries["para1_0"] = para1Entry0;
    entries["para2_0"] = para2Entry0;
    return entries;
}

using UserControllerTest = ParamsTest;

TEST_F(UserControllerTest, FirstRunStoresTheDefaultsWithInitializedInOneWrite)
{
    {
        ConsoleCapture console;
        Registry registry;
        EXPECT_EQ(registry.read(userProvider), UserData{}); // in place before the load answers
        const UserData &data = loadedController(registry, console).state();

        // Entries 5 to 15 have no default of their own and are 0, which is what padded() adds.
        EXPECT_EQ(list(data.para1), padded({1280, 1, 0, 1280, 1}));
        EXPECT_EQ(list(data.para2), padded({10000, 0, 0, 10000}));
        EXPECT_EQ(data.page, 0);
        waitForWrites();
        EXPECT_EQ(SPUtil::prefs()->finishedWrites(), 1); // flag and table together
        const Json stored = storeJson();
        // 33 keys are 16 of para1, 16 of para2 and the flag.
        EXPECT_EQ(stored.size(), 33U);
        EXPECT_EQ(stored["initialized"], true);
        EXPECT_EQ(stored["para1_1"], 1.0);
        EXPECT_EQ(stored["para2_3"], 10000.0);
        EXPECT_TRUE(console.lines().isEmpty());
        SPUtil::release();
    }
    // A restart without any edit shows exactly the first run's table.
    ConsoleCapture console;
    // The first registry is gone with its scope, so this load can take its table only from the
    // file.
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ(list(data.para1), padded({1280, 1, 0, 1280, 1}));
    EXPECT_EQ(list(data.para2), padded({10000, 0, 0, 10000}));
}

// A store that holds only the flag, as earlier versions left it after the first run.
TEST_F(UserControllerTest, RestartWithOnlyTheFlagRestoresOnlyEntryZero)
{
    ConsoleCapture console;
    writeEntries(Json::parse(R"({"initialized": true})"));
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    // Missing entries load as 0. For entry 0 that lies below the range, so the default comes back,
    // while entry 1 stays 0 and does not return to 1.
    EXPECT_EQ(list(data.para1), padded({1280}));
    EXPECT_EQ(list(data.para2), padded({10000}));
    // Gives a save that the load might have queued its chance to run, so the unchanged file proves
    // there was none.
    QCoreApplication::processEvents();
    SPUtil::release();
    EXPECT_EQ(storeJson(), Json::parse(R"({"initialized": true})")); // no edit, no write
}

// One stored pair for entry 0 of both lists, and the pair expected after the load.
struct RangeCase {
    double stored1;
    double stored2;
    double loaded1;
    double loaded2;
};

class RangeCheckTest : public ParamsTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeCheckTest, EntryZeroIsReplacedOnlyOutsideItsRange)
{
    const RangeCase c = GetParam();
    ConsoleCapture console;
    writeEntries(storedTable(c.stored1, c.stored2));
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ((*data.para1)[0], c.loaded1);
    EXPECT_EQ((*data.para2)[0], c.loaded2);
}

// Both limits belong to the range: 2 to 100000 for the first list, 5000 to 15000 for the second.
// So 1.5 becomes 1280 and 4999 becomes 10000, while 2 and 5000 stay.
INSTANTIATE_TEST_SUITE_P(Boundaries, RangeCheckTest,
                         ::testing::Values(RangeCase{1.5, 4999, 1280, 10000},
                                           RangeCase{2, 5000, 2, 5000},
                                           RangeCase{100000, 15000, 100000, 15000},
                                           RangeCase{100000.5, 15001, 1280, 10000}));

TEST_F(UserControllerTest, NotANumberPassesTheRangeCheck)
{
    ConsoleCapture console;
    Json entries = storedTable(0, 0);
    // JSON has no NaN literal, so the store spells it as an object. Every ordered comparison with
    // NaN is false, so it counts as neither too small nor too large; the 0 beside it is replaced,
    // which shows that the check ran.
    entries["para1_0"] = Json::parse(R"({"double": "NaN"})");
    writeEntries(entries);
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_TRUE(std::isnan((*data.para1)[0]));
    EXPECT_EQ((*data.para2)[0], 10000);
}

TEST_F(UserControllerTest, EntriesFiveToFifteenAreKeptAndDefaultsReplaceZeroToFour)
{
    ConsoleCapture console;
    Json entries = Json::object(); // "initialized" absent: the defaults apply to 0..4
    for (int i = 0; i < 16; ++i) {
        // These values are exact in binary, so they can be compared with ==: entry 9 is 100.5 + 9
        // = 109.5, and para2_15 is -7.25 * 15 = -108.75.
        entries["para1_" + std::to_string(i)] = 100.5 + i;
        entries["para2_" + std::to_string(i)] = -7.25 * i;
    }
    writeEntries(entries);
    Registry registry;
    auto &controller = loadedController(registry, console);
    for (size_t i = 5; i < 16; ++i) {
        EXPECT_EQ((*controller.state().para1)[i], 100.5 + static_cast<double>(i));
        EXPECT_EQ((*controller.state().para2)[i], -7.25 * static_cast<double>(i));
    }
    // The file held 101.5 here; the default won.
    EXPECT_EQ((*controller.state().para1)[1], 1);

    controller.updateValue2(2, 3.5);
    SPUtil::release();
    const Json stored = storeJson();
    EXPECT_EQ(stored["para1_0"], 1280.0); // the defaults reach the store with the load
    EXPECT_EQ(stored["para1_9"], 109.5);
    EXPECT_EQ(stored["para2_15"], -108.75);
    EXPECT_EQ(stored["para2_2"], 3.5);
    EXPECT_EQ(stored.size(), 33U);
}

// An edit takes any value; the range is applied only when a table is loaded. 1 is below 2 and
// 20000 is above 15000, so both live until the restart.
TEST_F(UserControllerTest, OutOfRangeEditsAreStoredAndReplacedAtTheNextStart)
{
    {
        ConsoleCapture console;
        Registry registry;
        auto &controller = loadedController(registry, console);
        controller.updateValue1(0, 1);
        controller.updateValue2(0, 20000);
        EXPECT_EQ((*controller.state().para1)[0], 1);
        EXPECT_EQ((*controller.state().para2)[0], 20000);
        SPUtil::release();
        EXPECT_EQ(storeJson()["para1_0"], 1.0);
        EXPECT_EQ(storeJson()["para2_0"], 20000.0);
    }
    ConsoleCapture console;
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ((*data.para1)[0], 1280);
    EXPECT_EQ((*data.para2)[0], 10000);
    EXPECT_EQ((*data.para1)[1], 1); // the rest of the saved table survives
}

TEST_F(UserControllerTest, UpdateValueWritesSeventeenLinesAndSavesAllEntries)
{
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    controller.updateValue1(3, 2.5);

    // One line for the edit, then one for each of the 16 entries. Whole doubles print with ".0",
    // the index without, and entry 3 already shows 2.5 because the listing follows the change.
    QStringList expected{QStringLiteral("in user_provider 3 2.5")};
    const std::vector<QString> values{"1280.0", "1.0", "0.0", "2.5", "1.0"};
    for (int i = 0; i < 16; ++i) {
        expected << QStringLiteral("xxy %1 %2")
                        .arg(i)
                        .arg(i < 5 ? values[static_cast<size_t>(i)] : QStringLiteral("0.0"));
    }
    EXPECT_EQ(console.lines(), expected);

    SPUtil::release();
    const Json stored = storeJson();
    EXPECT_EQ(stored.size(), 33U);
    EXPECT_EQ(stored["para1_3"], 2.5);
    EXPECT_TRUE(stored["para2_0"].is_number_float()); // integral values stay doubles
}

TEST_F(UserControllerTest, UpdateValue2ListsTheSecondList)
{
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    controller.updateValue2(0, 1280);
    ASSERT_EQ(console.lines().size(), 17);
    EXPECT_EQ(console.lines()[0], QStringLiteral("in user_provider 0 1280.0"));
    EXPECT_EQ(console.lines()[1], QStringLiteral("xxy 0 1280.0"));
    EXPECT_EQ(console.lines()[4], QStringLiteral("xxy 3 10000.0"));
}

TEST_F(UserControllerTest, AnEqualRecordDoesNotNotifyButIsSavedAgain)
{
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    int notified = 0;
    auto watch = registry.watch(userProvider, [&](const UserData &) { ++notified; });

    // Entry 0 is 1280 already, so the record compares equal and no watcher is called, yet the
    // listing is printed and the table saved.
    controller.updateValue1(0, 1280);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(console.lines().size(), 17);
    SPUtil::release();
    EXPECT_EQ(storeJson().size(), 33U);

    controller.updateValue1(2, -0.0); // -0.0 == 0.0 is not a change either
    // The one real change, from 1 to 2, accounts for the single notification.
    controller.updateValue1(1, 2);
    EXPECT_EQ(notified, 1);
}

TEST_F(UserControllerTest, AnIndexOutsideTheTableChangesNothing)
{
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    const UserData before = controller.state();
    // The nearest indexes on either side of the valid 0 to 15.
    for (const qint64 index : {qint64{-1}, qint64{16}}) {
        console.clear();
        controller.updateValue1(index, 5);
        // The edit is announced before the index is refused, so two lines appear and no listing
        // follows.
        ASSERT_EQ(console.lines().size(), 2);
        EXPECT_EQ(console.lines()[0], QStringLiteral("in user_provider %1 5.0").arg(index));
        EXPECT_TRUE(console.lines()[1].startsWith(QStringLiteral("Unhandled error: ")));
    }
    EXPECT_EQ(controller.state(), before);
    // The bytes must be taken after the first run's own write, or that write would look like one
    // caused by the bad index.
    waitForWrites(); // the first run's table
    const QByteArray stored = storeBytes();
    SPUtil::release();
    EXPECT_EQ(storeBytes(), stored);
}

TEST_F(UserControllerTest, PagesCycleThroughFourAndAreNotStored)
{
    ConsoleCapture console;
    Registry registry;
    // Takes the notifier without waiting for the load, so the five page changes happen on the
    // initial record.
    auto &controller = registry.notifier(userProvider);
    std::vector<qint64> pages;
    for (int i = 0; i < 5; ++i) {
        controller.updatePage(); // works before the load too
        pages.push_back(controller.state().page);
    }
    EXPECT_EQ(pages, (std::vector<qint64>{1, 2, 3, 0, 1}));
    // 1280 in entry 0 marks the end of the load, since the initial record holds 0 there.
    ASSERT_TRUE(processEventsUntil([&] { return (*controller.state().para1)[0] == 1280; }));
    EXPECT_EQ(controller.state().page, 1); // the load keeps the page
    // The edit forces a save after the page has changed, so a stored page would show in the file.
    controller.updateValue1(4, 2);
    SPUtil::release();
    EXPECT_FALSE(storeJson().contains("page"));
}

TEST(UserDataTest, EqualityComparesValuesAndHashesAgree)
{
    const UserData zeros;
    // -0.0 and 0.0 compare equal but differ in their bits, so the hash must not be taken from the
    // raw bytes.
    const UserData copy{0, std::make_shared<const std::vector<double>>(16, 0.0),
                        std::make_shared<const std::vector<double>>(16, -0.0)};
    EXPECT_EQ(zeros, copy);
    EXPECT_EQ(zeros.hash(), copy.hash());
    EXPECT_NE(zeros, zeros.copyWith({.page = 1}));
    EXPECT_NE(zeros, zeros.copyWith({.saveFailed = true})); // the banner must hear of it
    // Only the last entry differs, so a comparison that stops early would miss it.
    auto changed = std::make_shared<std::vector<double>>(16, 0.0);
    (*changed)[15] = 1;
    EXPECT_NE(zeros, zeros.copyWith({.para2 = changed}));
    EXPECT_NE(zeros,
              zeros.copyWith({.para1 = std::make_shared<const std::vector<double>>(15, 0.0)}));

    // NaN is unequal to itself, so by values alone this record would differ from its own copy and
    // count as a change every time. A shared list therefore counts as equal, and only a separate
    // list with the same contents is compared entry by entry.
    auto nan = std::make_shared<const std::vector<double>>(16, std::nan(""));
    const UserData withNaN = zeros.copyWith({.para1 = nan});
    EXPECT_EQ(withNaN, withNaN.copyWith({.page = 0})); // the very same list
    EXPECT_NE(withNaN,
              zeros.copyWith({.para1 = std::make_shared<const std::vector<double>>(*nan)}));
    EXPECT_EQ(withNaN.copyWith({}).para1.get(), nan.get()); // taken by reference
}

} // namespace
} // namespace kestrow::testing
