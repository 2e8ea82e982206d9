/*
 * Caches the peak speed and tension from the history state and emits changed() only when one of
 * them differs, so other history updates do not wake the bindings.
 */
#include "pages/cast_peaks.h"

#include "history/history_service.h"
#include "providers/provider_scope.h"

namespace kestrow {

CastPeaks::CastPeaks(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    const HistoryState &state = registry.read(historyProvider);
    m_speed = state.peakSpeed;
    m_tension = state.peakTension;
    m_watch = registry.watch(historyProvider, [this](const HistoryState &next) {
        if (next.peakSpeed == m_speed && next.peakTension == m_tension)
            return;
        m_speed = next.peakSpeed;
        m_tension = next.peakTension;
        emit changed();
    });
}

} // namespace kestrow
