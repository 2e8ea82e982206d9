// How the load and the saves behave where the stored table is damaged or not yet there.
#include "params_fixture.h"

namespace kestrow::testing {
namespace {

using LoadMendingTest = ParamsTest;

TEST_F(LoadMendingTest, AWronglyTypedEntryReadsAsAbsentAndTheRestSurvives)
{
    // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold, so reading it
    // would silently give a neighbour. "9.5" is a text and is not parsed into a number, even
    // though its content would fit.
    writeStore(R"({"initialized": true, "para1_0": 300.0, "para1_7": 9007199254740993,
                   "para2_7": 8.5, "para2_9": "9.5", "para1_9": 1.25})");
    ConsoleCapture console;
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    // The exact list also shows that entries simply missing from the file, such as para1_1, are
    // not reported.
    EXPECT_EQ(
        console.lines(),
        (QStringList{
            R"(Calibration load: preference "para1_7" holds the integer 9007199254740993, which no double holds exactly; read as absent)",
            R"(Calibration load: preference "para2_9" holds a text, not a double; read as absent)"}));
    EXPECT_EQ((*data.para1)[0], 300);
    // A rejected entry gives 0. Its partner para2_7 has the same index and still loads, so damage
    // in one list does not spread to the other.
    EXPECT_EQ((*data.para1)[7], 0);
    EXPECT_EQ((*data.para2)[7], 8.5);
    EXPECT_EQ((*data.para1)[9], 1.25);
    EXPECT_EQ((*data.para2)[9], 0);
}

// Many JSON tools write a whole number without its fraction.
TEST_F(LoadMendingTest, WholeNumbersAreDoublesAndAreSavedBackAsDoubles)
{
    // 9007199254740992 is 2^53, which a double holds exactly, so this integer loads without a line
    // while the one just above it is rejected.
    writeStore(R"({"initialized": true, "para1_0": 1500, "para2_0": 12000, "para1_5": -3,
                   "para2_5": 9007199254740992, "para1_6": 0})");
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
    EXPECT_EQ(list(controller.state().para1), padded({1500, 0, 0, 0, 0, -3}));
    EXPECT_EQ(list(controller.state().para2), padded({12000, 0, 0, 0, 0, 9007199254740992.0}));
    controller.updateValue1(1, 2);
    // The file is read right after this with no wait, so the checks below rely on the pending save
    // being on disk once the store is released.
    SPUtil::release();
    const Json stored = storeJson();
    EXPECT_EQ(stored["para1_0"], 1500.0);
    // The JSON library compares numbers across types, so an integer 1500 would also equal 1500.0.
    // Only the type check shows that the save wrote a double.
    EXPECT_TRUE(stored["para1_0"].is_number_float());
    EXPECT_EQ(stored["para1_5"], -3.0);
}

// One damaged flag. The flag is parsed as JSON, so a text needs its own quotes inside the raw
// string, and the line is the whole console output expected from the load.
struct FlagCase {
    const char *name;
    const char *flag; // the JSON text stored under "initialized"
    bool withTable;
    QString line;
};

class DamagedFlagTest : public ParamsTest, public ::testing::WithParamInterface<FlagCase> {};

// What a damaged flag leads to depends on the other entries: with a table present the values load
// and the file stays as it is, with none the load acts as on a first run and stores the defaults
// with a proper flag.
TEST_P(DamagedFlagTest, KeepsAStoredTableAndDefaultsOnlyAnEmptyOne)
{
    const FlagCase &c = GetParam();
    Json entries = Json::object();
    entries["initialized"] = Json::parse(c.flag);
    if (c.withTable) {
        for (int i = 0; i < 16; ++i) {
            // These values differ from the defaults, so a table replaced by defaults would show:
            // para1_1 is 301 here but 1 by default.
            entries["para1_" + std::to_string(i)] = 300.0 + i;
            entries["para2_" + std::to_string(i)] = 6000.0 + i;
        }
    }
    writeEntries(entries);
    ConsoleCapture console;
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ(console.lines(), QStringList{c.line});
    if (c.withTable) {
        EXPECT_EQ((*data.para1)[1], 301);
        EXPECT_EQ((*data.para2)[4], 6004);
        // A save that was wrongly queued gets its chance to run and reach the file before the
        // comparison, which includes the damaged flag itself.
        QCoreApplication::processEvents();
        SPUtil::release();
        EXPECT_EQ(storeJson(), entries); // nothing written over the table
    } else {
        EXPECT_EQ(list(data.para1), padded({1280, 1, 0, 1280, 1}));
        // Unlike the kept table, the defaults must be written, so this waits for a finished write
        // before reading the file.
        waitForWrites();
        EXPECT_EQ(storeJson()["initialized"], true);
        EXPECT_EQ(storeJson()["para1_3"], 1280.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DamagedFlagTest,
    ::testing::Values(
        FlagCase{
            "IntegerWithTable", "1", true,
            R"(Calibration load: preference "initialized" holds an integer, not a boolean; the stored table is kept)"},
        FlagCase{
            "TextWithTable", R"("yes")", true,
            R"(Calibration load: preference "initialized" holds a text, not a boolean; the stored table is kept)"},
        FlagCase{
            "IntegerAlone", "1", false,
            R"(Calibration load: preference "initialized" holds an integer, not a boolean; read as absent)"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(LoadMendingTest, ASaveBeforeTheLoadIsHeldBackAndTheLoadWins)
{
    writeStore(R"({"initialized": true, "para1_1": 7.0})");
    ConsoleCapture console;
    Registry registry;
    auto &controller = registry.notifier(userProvider);
    // No events have run since the controller was created, so its load is still pending. The 99
    // must reach neither the loaded table nor the file.
    controller.updateValue1(1, 99);
    EXPECT_EQ(console.lines().last(),
              "Calibration save held back: the stored table has not been loaded yet");
    // loadedController() stops waiting as soon as the console holds a line, so the held-back line
    // has to go or the load would not be awaited.
    console.clear();
    loadedController(registry, console);
    EXPECT_EQ((*controller.state().para1)[1], 7);
    SPUtil::release();
    EXPECT_EQ(storeJson()["para1_1"], 7.0);
}

TEST_F(LoadMendingTest, AFailedOpenHoldsBackEverySaveWithOneLine)
{
    // This undoes the path set in SetUp(), and it must come before the controller is created
    // because that starts the load.
    PreferencesStore::setBackendPath({}); // as after a failed backend registration
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    EXPECT_EQ(console.lines(),
              QStringList{"Unhandled error: no preferences backend is registered"});
    console.clear();
    controller.updateValue1(0, 3);
    // An update prints 17 lines of its own, as the editor tests also count, and the held-back save
    // adds one for the whole table rather than one per entry.
    EXPECT_EQ(console.lines().size(), 18);
    EXPECT_EQ(console.lines().last(),
              "Calibration save held back: the stored table could not be loaded");
}

} // namespace
} // namespace kestrow::testing
