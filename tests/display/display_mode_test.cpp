/*
 * Checks how the display picks its look and drives the backlight, from the pure schedule up to the
 * notifier that joins them. A stored or chosen setting decides the look in force; on the automatic
 * setting the clock decides, read at the choice and at each tick. Every look brings a brightness,
 * which ends up as a number in a device file. The tests replace the system folder, the preferences
 * file and the clock, so that they can set each input and read back what was written. The store
 * loads through the event loop, so the mode is used only after waiting for it.
 */
#include "core/config.h"
#include "core/palette_provider.h"
#include "display/backlight.h"
#include "display/display_mode.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrow {
namespace {

using palette::PaletteId;
using testing::ConsoleCapture;
using testing::processEventsUntil;
using Json = nlohmann::ordered_json;

TEST(ScheduledPalette, TheLookWhoseStartPassedLastGoingRoundTheClock)
{
    DisplayConfig standard; // day 06:00, dusk 18:00, night 20:00
    DisplayConfig polar;    // a short night that begins after midnight
    polar.dayAt = QTime(3, 30);
    polar.duskAt = QTime(23, 0);
    polar.nightAt = QTime(0, 30);
    // A start time belongs to the look it begins, so 18:00 is already dusk. At 00:10 the polar
    // night of 00:30 has not begun, and the last start to have passed is dusk at 23:00 the evening
    // before.
    const struct {
        const DisplayConfig &config;
        QTime now;
        PaletteId expected;
    } cases[] = {
        {standard, QTime(5, 59, 59), PaletteId::Night}, {standard, QTime(6, 0), PaletteId::Day},
        {standard, QTime(17, 59, 59), PaletteId::Day},  {standard, QTime(18, 0), PaletteId::Dusk},
        {standard, QTime(19, 59), PaletteId::Dusk},     {standard, QTime(20, 0), PaletteId::Night},
        {standard, QTime(0, 0), PaletteId::Night},      {polar, QTime(23, 30), PaletteId::Dusk},
        {polar, QTime(0, 10), PaletteId::Dusk},         {polar, QTime(0, 30), PaletteId::Night},
        {polar, QTime(3, 29), PaletteId::Night},        {polar, QTime(3, 30), PaletteId::Day},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scheduledPalette(c.config, c.now), c.expected) << c.now.toString().toStdString();
    }
}

// A folder standing in for /sys/class/backlight.
class FakeSysfs {
public:
    // googletest's ASSERT macros return from the function and cannot be used in a constructor,
    // hence EXPECT.
    FakeSysfs() { EXPECT_TRUE(dir.isValid()); }

    // The brightness starts at the maximum, so a later lower number must have been written by the
    // code under test.
    void addDevice(const QString &name, int max)
    {
        QDir(dir.path()).mkpath(name);
        write(name + QStringLiteral("/max_brightness"), QByteArray::number(max) + '\n');
        write(name + QStringLiteral("/brightness"), QByteArray::number(max) + '\n');
    }
    // Trimmed, so that the result is the same with or without a line end. A file that cannot be
    // opened gives an empty array, which matches no expected number.
    QByteArray brightness(const QString &name) const
    {
        QFile file(dir.filePath(name + QStringLiteral("/brightness")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
    QString path() const { return dir.path(); }

private:
    // A failed ASSERT leaves this helper alone; the caller goes on.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST(Backlight, WritesThePercentOfTheMaximumToTheFirstWritableDevice)
{
    FakeSysfs sysfs;
    // Added first and first by name, so the search has to pass over it to reach the usable device.
    sysfs.addDevice(QStringLiteral("a_broken"), 0); // no maximum: not a device to drive
    sysfs.addDevice(QStringLiteral("rpi_backlight"), 255);
    Backlight backlight(sysfs.path());
    ASSERT_TRUE(backlight.isPresent());
    EXPECT_TRUE(backlight.device().endsWith(QStringLiteral("rpi_backlight")));
    // The first pair is spelled out to give the list its type. 60 % of 255 is 153 and 20 % is 51,
    // but 0 % writes 1, not 0.
    for (const auto &[percent, expected] :
         {std::pair{100, "255"}, {60, "153"}, {20, "51"}, {0, "1"}}) {
        EXPECT_TRUE(backlight.setPercent(percent));
        EXPECT_EQ(sysfs.brightness(QStringLiteral("rpi_backlight")), expected) << percent;
    }
}

TEST(Backlight, WithoutAWritableDeviceSaysSoOnceAndLeavesTheBrightnessAlone)
{
    FakeSysfs sysfs;
    sysfs.addDevice(QStringLiteral("panel"), 0); // a maximum of 0 cannot be driven
    ConsoleCapture console;
    Backlight backlight(sysfs.path());
    EXPECT_FALSE(backlight.isPresent());
    EXPECT_FALSE(backlight.setPercent(20));
    EXPECT_EQ(sysfs.brightness(QStringLiteral("panel")), "0");
    Backlight missing(sysfs.path() + QStringLiteral("/no-such-folder"));
    EXPECT_FALSE(missing.isPresent());
    // One line for each of the two backlights; the refused setPercent brings no second line for
    // the first.
    ASSERT_EQ(console.lines().size(), 2);
    EXPECT_TRUE(console.lines()[0].startsWith(QStringLiteral("Backlight: no writable backlight")));
}

// The display mode on its own registry: a preferences file and a fake sysfs in temporary folders,
// and a clock the test sets.
class DisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The store is reached through static calls and outlasts a single test, so it is released
        // before the path moves to this test's file.
        SPUtil::release();
        PreferencesStore::setBackendPath(dir.filePath(QStringLiteral("preferences.json")));
        // Runs again on a restart and puts the panel back to its full 200.
        sysfs.addDevice(QStringLiteral("panel"), 200);
        registry = std::make_unique<Registry>();
        // Both overrides must be in place before the first read, which creates the entries from
        // them.
        registry->overrideWith(configProvider, [this](ProviderRef &) {
            auto config = std::make_unique<Config>();
            config->display.backlightDir = sysfs.path();
            return config;
        });
        registry->overrideWith(displayClockProvider, [this](ProviderRef &) {
            // Reads the member at every call, so a test moves the clock by assigning to now.
            return std::make_unique<DisplayModeNotifier::Clock>([this] { return now; });
        });
    }
    void TearDown() override
    {
        // The entries go before the store is released, so none of them is left using it.
        registry->teardown();
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }

    // Call it before loaded(), which reads the file.
    void writeStore(const Json &entries) const
    {
        QFile file(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(entries.dump()));
    }
    Json storeJson() const
    {
        QFile file(dir.filePath(QStringLiteral("preferences.json")));
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        // With exceptions turned off, malformed text gives a discarded value, so a comparison
        // fails instead of the parse throwing.
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // Creating the notifier starts the load, and events are processed until it has finished. The
    // function returns a reference, so a failed wait is reported with EXPECT and the test goes on.
    DisplayModeNotifier &loaded()
    {
        DisplayModeNotifier &mode = registry->notifier(displayModeProvider);
        EXPECT_TRUE(processEventsUntil([&mode] { return mode.isLoaded(); }));
        return mode;
    }
    PaletteId inForce() { return registry->read(paletteProvider); }
    // A new registry on the same files, as after a restart.
    void restart()
    {
        // TearDown repeats these two calls, which is harmless as a second teardown finds nothing
        // to do. The folders and the clock are members and keep their contents; references to the
        // old notifier must not be used afterwards.
        registry->teardown();
        SPUtil::release(); // finishes the pending writes
        TearDown();
        SetUp();
    }

    QTemporaryDir dir;
    FakeSysfs sysfs;
    QTime now{12, 0};
    // Declared last and so destroyed first, while the folder and the clock that its overrides
    // capture still exist.
    std::unique_ptr<Registry> registry;
};

TEST_F(DisplayModeTest, TheStoredChoiceIsInForceAfterTheLoadAndAWrongOneMeansDay)
{
    // A missing entry means day without a word, while a wrong type or an unknown name means day
    // and one console line.
    const struct {
        Json stored;
        PaletteId expected;
        int consoleLines;
    } cases[] = {
        {Json::object(), PaletteId::Day, 0},
        {{{"display_palette", "night"}}, PaletteId::Night, 0},
        {{{"display_palette", "dusk"}}, PaletteId::Dusk, 0},
        {{{"display_palette", 2}}, PaletteId::Day, 1},
        {{{"display_palette", "purple"}}, PaletteId::Day, 1},
    };
    for (const auto &c : cases) {
        // Comes before the new file is written, so that pending writes of the previous case cannot
        // overwrite it.
        restart();
        writeStore(c.stored);
        ConsoleCapture console;
        loaded();
        EXPECT_EQ(inForce(), c.expected) << c.stored.dump();
        // Lines about other things are left out of the count.
        const QStringList lines = console.lines().filter(QStringLiteral("Display palette"));
        EXPECT_EQ(lines.size(), c.consoleLines) << c.stored.dump();
    }
}

TEST_F(DisplayModeTest, AChoiceIsKeptWithTheOtherPreferencesAndBackAfterARestart)
{
    // An entry the display mode does not own, there to show that saving a choice leaves it alone.
    writeStore({{"alarm_slack", 150}});
    DisplayModeNotifier &mode = loaded();
    mode.choose(DisplayChoice::Night);
    EXPECT_EQ(inForce(), PaletteId::Night);
    restart();
    // Read after the restart, which finishes the pending writes. This JSON type keeps its keys in
    // order and compares them so, hence the new entry comes last.
    EXPECT_EQ(storeJson(), Json({{"alarm_slack", 150}, {"display_palette", "night"}}));
    loaded();
    EXPECT_EQ(registry->read(displayModeProvider).choice, DisplayChoice::Night);
    EXPECT_EQ(inForce(), PaletteId::Night);
}

TEST_F(DisplayModeTest, AutoFollowsTheClockAndEachLookSetsItsBrightness)
{
    DisplayModeNotifier &mode = loaded();
    EXPECT_EQ(sysfs.brightness(QStringLiteral("panel")), "200"); // day: 100 % of 200
    now = QTime(18, 30);
    // The choice applies at once, without a tick: 18:30 is dusk, and 60 % of 200 is 120.
    mode.choose(DisplayChoice::Auto);
    EXPECT_EQ(inForce(), PaletteId::Dusk);
    EXPECT_EQ(sysfs.brightness(QStringLiteral("panel")), "120");
    now = QTime(20, 0, 5);
    // Moving the clock changes nothing until the tick, which then finds night and writes 20 % of
    // 200, that is 40.
    mode.tick();
    EXPECT_EQ(inForce(), PaletteId::Night);
    EXPECT_EQ(sysfs.brightness(QStringLiteral("panel")), "40");
    now = QTime(6, 0);
    mode.tick();
    EXPECT_EQ(inForce(), PaletteId::Day);
    // A fixed choice ignores the clock.
    mode.choose(DisplayChoice::Night);
    now = QTime(12, 0);
    // At noon the automatic setting would give day, so staying at night shows that the tick left
    // the choice alone.
    mode.tick();
    EXPECT_EQ(inForce(), PaletteId::Night);
}

} // namespace
} // namespace kestrow
