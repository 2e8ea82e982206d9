/*
 * Copies speed, tension and depth out of each winch message and signals the screen when one of
 * them differs. Whether the link is live has its own watch and signal.
 */
#include "app/meters.h"

#include "core/constants.h"
#include "core/provider_scope.h"
#include "gateway/link_provider.h"
#include "gateway/winch_provider.h"

namespace kestrow {

Meters::Meters(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    auto apply = [this](const WinchData &data) {
        m_speed = data.speed;
        m_tension = data.tension;
        // Depth is kept as formatted text, so a change that leaves the text the same raises no
        // signal.
        m_depthText = numberText(data.depth);
    };
    // Filling the values before watching gives the first update something real to be compared
    // with.
    apply(registry.read(winchDataProvider));
    m_watch = registry.watch(winchDataProvider, [this, apply](const WinchData &data) {
        // Every message republishes; only tell the screen when something it shows changed.
        const double speed = m_speed, tension = m_tension;
        const QString depth = m_depthText;
        apply(data);
        if (speed != m_speed || tension != m_tension || depth != m_depthText)
            emit changed();
    });
    m_live = registry.read(linkStateProvider).isLive();
    m_linkWatch = registry.watch(linkStateProvider, [this](const LinkState &state) {
        if (state.isLive() != m_live) {
            m_live = state.isLive();
            emit liveChanged();
        }
    });
}

} // namespace kestrow
