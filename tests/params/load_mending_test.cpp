// How the load and the saves behave where the stored table is damaged or not yet there.
#include "params_fixture.h"

namespace kestrow::testing {
namespace {

using LoadMendingTest = ParamsTest;

// Types are not converted: the integer 42 does not become 42.0 and the text "9.5" is not parsed.
// Both slots read 0, while para1_9, which comes after a bad entry, still loads.
TEST_F(LoadMendingTest, AWronglyTypedEntryReadsAsAbsentAndTheRestSurvives)
{
    writeStore(R"({"initialized": true, "para1_0": 300.0, "para1_7": 42, "para2_7": 8.5,
                   "para2_9": "9.5", "para1_9": 1.25})");
    ConsoleCapture console;
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ(
        console.lines(),
        (QStringList{
            R"(Calibration load: preference "para1_7" holds an integer, not a double; read as absent)",
            R"(Calibration load: preference "para2_9" holds a text, not a double; read as absent)"}));
    EXPECT_EQ((*data.para1)[0], 300);
    EXPECT_EQ((*data.para1)[7], 0);
    EXPECT_EQ((*data.para2)[7], 8.5);
    EXPECT_EQ((*data.para1)[9], 1.25);
    EXPECT_EQ((*data.para2)[9], 0);
}

// With the flag taken as absent, the load writes its starting values over the first six slots, so
// the stored 300 becomes 1280. Slot 8 lies outside them and keeps its 2. The flag is then stored
// as a real boolean.
TEST_F(LoadMendingTest, ANonBooleanInitializedReadsAsAbsent)
{
    writeStore(R"({"initialized": 1, "para1_0": 300.0, "para1_8": 2.0})");
    ConsoleCapture console;
    Registry registry;
    const UserData &data = loadedController(registry, console).state();
    EXPECT_EQ(
        console.lines(),
        QStringList{
            R"(Calibration load: preference "initialized" holds an integer, not a boolean; read as absent)"});
    EXPECT_EQ(list(data.para1), padded({1280, 1, 0, 1280, 1, 0, 0, 0, 2}));
    SPUtil::release();
    EXPECT_EQ(storeJson()["initialized"], true);
}

TEST_F(LoadMendingTest, ASaveBeforeTheLoadIsHeldBackAndTheLoadWins)
{
    writeStore(R"({"initialized": true, "para1_1": 7.0})");
    ConsoleCapture console;
    Registry registry;
    // Taken straight from the registry, without loadedController, so the update below comes before
    // the load has finished.
    auto &controller = registry.notifier(userProvider);
    controller.updateValue1(1, 99);
    EXPECT_EQ(console.lines().last(),
              "Calibration save held back: the stored table has not been loaded yet");
    console.clear();
    loadedController(registry, console);
    EXPECT_EQ((*controller.state().para1)[1], 7);
    SPUtil::release();
    // The file still holds 7, so the early 99 was neither written nor saved later.
    EXPECT_EQ(storeJson()["para1_1"], 7.0);
}

// Here the load has run and failed, so the line differs from the one given before a load.
TEST_F(LoadMendingTest, AFailedOpenHoldsBackEverySaveWithOneLine)
{
    PreferencesStore::setBackendPath({}); // as after a failed backend registration
    ConsoleCapture console;
    Registry registry;
    auto &controller = loadedController(registry, console);
    EXPECT_EQ(console.lines(),
              QStringList{"Unhandled error: no preferences backend is registered"});
    console.clear();
    controller.updateValue1(0, 3);
    // A single updateValue1 leaves 18 lines, one for each save it tries, so this count changes if
    // an update saves more or fewer entries.
    EXPECT_EQ(console.lines().size(), 18);
    EXPECT_EQ(console.lines().last(),
              "Calibration save held back: the stored table could not be loaded");
}

} // namespace
} // namespace kestrow::testing
