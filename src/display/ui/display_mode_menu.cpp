/*
 * Gives QML the choices of look and passes the operator's tap to the display mode notifier. The
 * chosen index is read at construction and then follows the watch alone: choose() doesn't set it,
 * the new value comes back through the notifier's state. An index is the number of a
 * DisplayChoice, so the list and the index depend on the enum's order.
 */
#include "display_mode_menu.h"

#include "core/provider_scope.h"
#include "display/display_mode.h"

#include <QVariantMap>

namespace kestrow {

DisplayModeMenu::DisplayModeMenu(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_chosen = static_cast<int>(registry.read(displayModeProvider).choice);
    m_watch = registry.watch(displayModeProvider, [this](const DisplayMode &mode) {
        // The state also changes when "自动" moves to another look; the choice is then the same and
        // QML isn't told.
        if (const int chosen = static_cast<int>(mode.choice); chosen != m_chosen) {
            m_chosen = chosen;
            emit chosenChanged();
        }
    });
}

QVariantList DisplayModeMenu::choices() const
{
    QVariantList list;
    for (int i = 0; i < kDisplayChoiceCount; ++i) {
        const auto choice = static_cast<DisplayChoice>(i);
        list.append(QVariantMap{{QStringLiteral("key"), displayChoiceKey(choice)},
                                {QStringLiteral("title"), displayChoiceTitle(choice)}});
    }
    return list;
}

QString DisplayModeMenu::schedule() const
{
    const DisplayConfig &config = ProviderScope::root().read(configProvider).display;
    const auto at = [](QTime time, DisplayChoice choice) {
        return time.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') +
               displayChoiceTitle(choice);
    };
    return at(config.dayAt, DisplayChoice::Day) + QStringLiteral(" · ") +
           at(config.duskAt, DisplayChoice::Dusk) + QStringLiteral(" · ") +
           at(config.nightAt, DisplayChoice::Night);
}

void DisplayModeMenu::choose(int index)
{
    // QML can pass any int, and one out of range would index past the arrays of keys and titles.
    if (index < 0 || index >= kDisplayChoiceCount)
        return;
    ProviderScope::root().notifier(displayModeProvider).choose(static_cast<DisplayChoice>(index));
}

} // namespace kestrow
