/*
 * Holds the chosen look and turns it into a palette and a backlight level. Changes go through
 * apply(), which resolves "自动" against the clock, switches the palette, sets the backlight and
 * publishes the state. Construction applies the day look, starts the timer and asks for the
 * preferences. Until their callback runs, the backlight is left alone unless the operator chooses;
 * such an early choice wins over the stored one and is written when the preferences arrive.
 */
#include "display/display_mode.h"

#include "core/console.h"
#include "core/palette_provider.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <array>

namespace kestrow {
namespace {

const QString kPreferenceKey = QStringLiteral("display_palette");

// "自动" looks at the clock this often: a change of look comes at most this late.
constexpr int kTickMs = 10'000;

int brightnessOf(const DisplayConfig &config, palette::PaletteId id)
{
    switch (id) {
    case palette::PaletteId::Dusk:
        return config.brightnessDusk;
    case palette::PaletteId::Night:
        return config.brightnessNight;
    case palette::PaletteId::Day:
        break;
    }
    return config.brightnessDay;
}

} // namespace

QString displayChoiceKey(DisplayChoice choice)
{
    // Indexed by the enumerator's value, so the order must follow DisplayChoice. These words are
    // also what is stored: after a change to one, a preference saved under the old word is no
    // longer recognised and the day look is used.
    static const std::array<QString, kDisplayChoiceCount> keys{
        QStringLiteral("day"), QStringLiteral("dusk"), QStringLiteral("night"),
        QStringLiteral("auto")};
    return keys[static_cast<std::size_t>(choice)];
}

std::optional<DisplayChoice> displayChoiceFromKey(const QString &key)
{
    // Searches through displayChoiceKey() itself, so the two directions can't drift apart. The
    // match is exact, including case.
    for (int i = 0; i < kDisplayChoiceCount; ++i) {
        const auto choice = static_cast<DisplayChoice>(i);
        if (displayChoiceKey(choice) == key)
            return choice;
    }
    return std::nullopt;
}

QString displayChoiceTitle(DisplayChoice choice)
{
    static const std::array<QString, kDisplayChoiceCount> titles{
        QStringLiteral("白天"), QStringLiteral("黄昏"), QStringLiteral("夜间"),
        QStringLiteral("自动")};
    return titles[static_cast<std::size_t>(choice)];
}

palette::PaletteId scheduledPalette(const DisplayConfig &config, QTime now)
{
    const std::array<std::pair<QTime, palette::PaletteId>, 3> starts{{
        {config.dayAt, palette::PaletteId::Day},
        {config.duskAt, palette::PaletteId::Dusk},
        {config.nightAt, palette::PaletteId::Night},
    }};
    constexpr int kDaySeconds = 24 * 60 * 60;
    const int nowS = now.msecsSinceStartOfDay() / 1000;
    palette::PaletteId latest = palette::PaletteId::Day;
    // Longer than any time since a start can be, so the first start is taken whatever the hour.
    int shortest = kDaySeconds + 1;
    for (const auto &[start, id] : starts) {
        // The remainder of a negative number is negative in C++, hence the added day and the
        // second remainder. With starts at 06:00, 18:00 and 20:00 and a time of 02:00, the
        // differences of -4, -16 and -18 hours become 20, 8 and 6, so night, begun the evening
        // before, is in force.
        const int since =
            ((nowS - start.msecsSinceStartOfDay() / 1000) % kDaySeconds + kDaySeconds) %
            kDaySeconds;
        // Strictly less, so of two looks with the same start the one listed first wins.
        if (since < shortest) {
            shortest = since;
            latest = id;
        }
    }
    return latest;
}

const NotifierProvider<DisplayModeNotifier> displayModeProvider{
    "displayModeProvider",
    [](ProviderRef &ref) { return std::make_unique<DisplayModeNotifier>(ref); }};

const ValueProvider<DisplayModeNotifier::Clock> displayClockProvider{
    "displayClockProvider", [](ProviderRef &) {
        return std::make_unique<DisplayModeNotifier::Clock>([] { return QTime::currentTime(); });
    }};

DisplayModeNotifier::DisplayModeNotifier(ProviderRef &ref)
    : m_clock(ref.read(displayClockProvider))
    , m_config(ref.read(configProvider).display)
    , m_palette(ref.registry().notifier(paletteProvider))
    , m_backlight(m_config.backlightDir)
{
    // Comes before load(), so that the stored choice is applied over the day look and not the
    // other way round. Neither flag is set yet, so this call leaves the backlight alone.
    apply(DisplayChoice::Day);
    m_tick.setInterval(kTickMs);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { runGuarded([this] { tick(); }); });
    m_tick.start();
    load();
}

void DisplayModeNotifier::load()
{
    // The callback may run after this object is gone. The weak pointer expires with m_alive, so it
    // is checked before any member is touched.
    SPUtil::init([this, alive = std::weak_ptr<char>(m_alive)](const QString &error) {
        if (alive.expired())
            return;
        PreferencesStore *store = SPUtil::prefs();
        if (!m_chosenEarly && store) {
            // A stored value of the wrong type must not escape from here: the steps after the
            // branches still have to run, or whenLoaded() callers would wait without end.
            try {
                if (const auto stored = store->getString(kPreferenceKey)) {
                    if (const auto choice = displayChoiceFromKey(*stored))
                        apply(*choice);
                    else
                        console::writeLine(
                            QStringLiteral("Display palette: \"%1\" is not day, dusk, night or "
                                           "auto; the day look is used")
                                .arg(*stored));
                }
            } catch (const PreferencesTypeError &wrongType) {
                console::writeLine(QStringLiteral("Display palette: %1; the day look is used")
                                       .arg(QString::fromUtf8(wrongType.what())));
            }
        } else if (m_chosenEarly && store) {
            // The early choice is already in force and only has to be saved. If the operator chose
            // several times, the state holds the last one.
            store->setString(kPreferenceKey, displayChoiceKey(state().choice));
        } else if (!store) {
            console::writeLine(
                QStringLiteral("Display palette: preferences unavailable (%1); the choice will "
                               "not be kept")
                    .arg(error));
        }
        // Set before the waiting callbacks run, so that one which calls choose() or whenLoaded()
        // takes the loaded path.
        m_loaded = true;
        // Catches up on the brightness that apply() held back, also when nothing was stored.
        m_backlight.setPercent(brightnessOf(m_config, state().inForce));
        // The list is moved out first, so a callback that leads to dispose() can't clear it under
        // the loop.
        for (const auto &done : std::exchange(m_waiting, {}))
            done();
    });
}

void DisplayModeNotifier::whenLoaded(std::function<void()> done)
{
    if (m_loaded)
        done();
    else
        m_waiting.push_back(std::move(done));
}

void DisplayModeNotifier::choose(DisplayChoice choice)
{
    // Must precede apply(), which reads the flag to let the backlight follow an early choice.
    if (!m_loaded)
        m_chosenEarly = true;
    apply(choice);
    // Nothing is saved yet; the callback in load() does it.
    if (!m_loaded)
        return;
    if (PreferencesStore *store = SPUtil::prefs())
        store->setString(kPreferenceKey, displayChoiceKey(choice));
}

void DisplayModeNotifier::tick()
{
    // A fixed look doesn't depend on the clock. Under "自动" the look is applied again even when
    // unchanged, which also retries a backlight write that failed.
    if (state().choice == DisplayChoice::Auto)
        apply(DisplayChoice::Auto);
}

void DisplayModeNotifier::apply(DisplayChoice choice)
{
    DisplayMode next{choice, palette::PaletteId::Day};
    switch (choice) {
    case DisplayChoice::Day:
        next.inForce = palette::PaletteId::Day;
        break;
    case DisplayChoice::Dusk:
        next.inForce = palette::PaletteId::Dusk;
        break;
    case DisplayChoice::Night:
        next.inForce = palette::PaletteId::Night;
        break;
    case DisplayChoice::Auto:
        next.inForce = scheduledPalette(m_config, m_clock());
        break;
    }
    // Done before setState(), so that the palette has been told of the new look by the time the
    // state is published.
    m_palette.use(next.inForce);
    // Not before the stored look is known: a restart at night must not flash the panel bright.
    if (m_loaded || m_chosenEarly)
        m_backlight.setPercent(brightnessOf(m_config, next.inForce));
    setState(next);
}

// Callbacks still waiting for the load are dropped without being run.
void DisplayModeNotifier::dispose()
{
    m_tick.stop();
    m_waiting.clear();
    StateNotifier::dispose();
}

} // namespace kestrow
