#pragma once

#include "core/config.h"
#include "core/palette.h"
#include "core/registry.h"
#include "core/state_notifier.h"
#include "display/backlight.h"

#include <QString>
#include <QTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestrow {

class PaletteNotifier;

/// What the operator chose under "显示模式": one look, or the look of the hour.
enum class DisplayChoice { Day, Dusk, Night, Auto };
inline constexpr int kDisplayChoiceCount = 4;

/// The stored word: "day", "dusk", "night" or "auto".
QString displayChoiceKey(DisplayChoice choice);
std::optional<DisplayChoice> displayChoiceFromKey(const QString &key);
/// The title on the screen: "白天", "黄昏", "夜间" or "自动".
QString displayChoiceTitle(DisplayChoice choice);

/// The look "自动" gives at a local time: the one whose start (day_at, dusk_at, night_at) passed
/// last, going round the clock.
palette::PaletteId scheduledPalette(const DisplayConfig &config, QTime now);

/// The choice and the look it puts in force now.
struct DisplayMode {
    DisplayChoice choice = DisplayChoice::Day;
    palette::PaletteId inForce = palette::PaletteId::Day;
    bool operator==(const DisplayMode &) const = default;
};

/// Keeps the operator's choice of look in the preferences ("display_palette"), puts the look in
/// force in the palette entry, sets the backlight for it, and under "自动" follows the clock.
class DisplayModeNotifier : public StateNotifier<DisplayMode> {
public:
    using Clock = std::function<QTime()>;

    /// Starts loading the stored choice; the day look holds until it is known. Reads the time
    /// of day from displayClockProvider.
    explicit DisplayModeNotifier(ProviderRef &ref);

    /// The operator's choice: in force at once, stored with the other preferences.
    void choose(DisplayChoice choice);
    /// Whether the stored choice has been read (or found missing or unreadable).
    bool isLoaded() const { return m_loaded; }
    /// Runs done once the stored choice is in force (at once when it already is).
    void whenLoaded(std::function<void()> done);
    /// What the timer runs: under "自动", the look of the hour.
    void tick();

    const Backlight &backlight() const { return m_backlight; }

    void dispose() override;

private:
    void load();
    void apply(DisplayChoice choice);

    Clock m_clock;
    DisplayConfig m_config;
    PaletteNotifier &m_palette;
    Backlight m_backlight;
    QTimer m_tick;
    bool m_loaded = false;
    bool m_chosenEarly = false; // the operator chose before the stored choice was read
    std::vector<std::function<void()>> m_waiting;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

/// The time of day "自动" follows: the machine's local time; tests set their own.
extern const ValueProvider<DisplayModeNotifier::Clock> displayClockProvider;

/// The registry entry: main creates it before the screens, so the first frame has its look.
extern const NotifierProvider<DisplayModeNotifier> displayModeProvider;

} // namespace kestrow
