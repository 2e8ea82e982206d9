/*
 * Keeps a copy of the wire in use and derives the gauge's texts from it and the tension. A new
 * wire and a new tension both lead to updateTexts, which signals only when a text really differs,
 * so small tension changes need not disturb the text bindings.
 */
#include "wire/ui/wire_gauge.h"

#include "core/provider_scope.h"
#include "wire/wire_provider.h"

#include <utility>

namespace kestrow {

WireGauge::WireGauge(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_watch = registry.watch(wireProvider, [this](const WireState &state) { apply(state); });
    // Takes over the present state at once; without a wire in use it equals the empty m_wire and
    // nothing is signalled.
    apply(registry.read(wireProvider));
}

void WireGauge::setTension(double tension)
{
    if (m_tension == tension)
        return;
    m_tension = tension;
    updateTexts();
    emit tensionChanged();
}

double WireGauge::warnBand() const
{
    return m_wire ? 0.9 * m_wire->swl : 0;
}

QString WireGauge::overdueText() const
{
    return m_wire && m_wire->testOverdue ? QStringLiteral("钢缆试验过期") : QString();
}

void WireGauge::apply(const WireState &state)
{
    if (state.inUse == m_wire)
        return;
    m_wire = state.inUse;
    updateTexts();
    emit wireChanged();
}

void WireGauge::updateTexts()
{
    QString safety;
    QString percent;
    if (m_wire) {
        safety = safetyFactorText(m_wire->abl, m_wire->swl, m_tension);
        percent = swlPercentText(m_wire->swl, m_tension);
    }
    if (safety == m_safety && percent == m_percent)
        return;
    m_safety = std::move(safety);
    m_percent = std::move(percent);
    emit textsChanged();
}

} // namespace kestrow
