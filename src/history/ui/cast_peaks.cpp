/*
 * Copies the peak speed and tension out of the history state for QML, once at construction and
 * then from the watch, and emits changed only when one of the two differs.
 */
#include "history/ui/cast_peaks.h"

#include "core/provider_scope.h"
#include "history/history_service.h"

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
