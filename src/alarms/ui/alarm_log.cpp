/*
 * Formats stored alarm events as text rows and keeps the newest of them for QML. The watch on the
 * alarm state only acts as a trigger: phases() condenses the state to a string, and refresh() runs
 * when that string differs from the last one. refresh() works through two callbacks, flush and
 * then read, and replaces the rows only when the result differs. Both callbacks check m_alive
 * first, since the log may be gone by then.
 */
#include "alarms/ui/alarm_log.h"

#include "alarms/alarm_provider.h"
#include "core/clock.h"
#include "core/constants.h"
#include "core/provider_scope.h"
#include "history/history_service.h"

#include <QDateTime>

#include <cmath>

namespace kestrow {
namespace {

QString transitionText(AlarmTransition transition)
{
    switch (transition) {
    case AlarmTransition::Raised:
        return QStringLiteral("报警");
    case AlarmTransition::Acknowledged:
        return QStringLiteral("确认");
    case AlarmTransition::LimitChanged:
        return QStringLiteral("限值修改");
    case AlarmTransition::Cleared:
        break;
    }
    return QStringLiteral("解除");
}

// "报警关闭 5000 → 0", "报警开启 0 → 100", "限值修改 5000 → 4800".
QString limitChangeText(const AlarmEvent &event)
{
    // For a limit change, value holds the old limit and limit the new one; a new limit of 0 is
    // tested first, so it reads as switched off whatever the old one was.
    const QString what = !(event.limit > 0)   ? QStringLiteral("报警关闭")
                         : !(event.value > 0) ? QStringLiteral("报警开启")
                                              : transitionText(event.transition);
    return what + QStringLiteral("  ") + format(event.value) + QStringLiteral(" → ") +
           format(event.limit);
}

// Which alarms are active and how, and the limits: a change of either is a change worth
// reading the log again for.
QString phases(const AlarmState &state)
{
    QString text;
    for (int i = 0; i < kLimitFieldCount; ++i)
        text += format(limitValue(state.limits, static_cast<LimitField>(i))) + u' ';
    // The phase is in the text too, so an alarm that changes phase while staying active also
    // triggers a read.
    for (const ActiveAlarm &alarm : state.active)
        text += QString::number(static_cast<int>(alarm.id)) +
                QString::number(static_cast<int>(alarm.phase)) + u' ';
    return text;
}

// 90 days are 7,776,000,000 ms, too many for a 32-bit int; the LL makes the whole product 64-bit.
constexpr std::int64_t kShownSpanMs = 90LL * 24 * 3600 * 1000;

} // namespace

QString alarmLogRow(const AlarmEvent &event)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(event.utcMs, Qt::UTC)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (event.transition == AlarmTransition::LimitChanged)
        return time + QStringLiteral("  ") + event.name + QStringLiteral("  ") +
               limitChangeText(event);
    return time + QStringLiteral("  ") + event.name + QStringLiteral("  ") +
           transitionText(event.transition) + QStringLiteral("  ") +
           format(std::round(event.value)) + QStringLiteral(" / ") + format(event.limit);
}

AlarmLog::AlarmLog(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_shownPhases = phases(registry.read(alarmProvider));
    m_watch = registry.watch(alarmProvider, [this](const AlarmState &state) {
        QString now = phases(state);
        if (now == m_shownPhases)
            return;
        m_shownPhases = std::move(now);
        refresh();
    });
    refresh();
}

void AlarmLog::refresh()
{
    HistoryService &history = ProviderScope::root().notifier(historyProvider);
    // The latest changes may still wait for the writer's next commit: flush, then read.
    history.flush([alive = std::weak_ptr<char>(m_alive), this, &history] {
        if (alive.expired())
            return;
        const std::int64_t now = clock::utcMs();
        history.readAlarmEvents(
            now - kShownSpanMs, now + 1,
            [alive, this](std::vector<AlarmEvent> events, const QString &error) {
                // A failed read leaves the rows already shown.
                if (alive.expired() || !error.isEmpty())
                    return;
                QStringList rows;
                // Walked from the back so that the last event becomes the first row; past 500 rows
                // the rest are left out.
                for (auto it = events.rbegin(); it != events.rend() && rows.size() < kMaxRows; ++it)
                    rows.append(alarmLogRow(*it));
                if (rows != m_rows) {
                    m_rows = std::move(rows);
                    emit rowsChanged();
                }
            });
    });
}

} // namespace kestrow
