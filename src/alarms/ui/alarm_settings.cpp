/*
 * Lets the limits be edited one row at a time and commits a typed value only if it fits the other
 * limits and the wire. edit() opens a row, key() changes the typed text, and OK leads to commit(),
 * which either keeps the row open with a refusal or passes the value to the alarm notifier.
 * Opening and committing both go through runAsTechnician(), whose action may have to wait for a
 * login. m_row marks the edit in progress, with -1 for none. The limits shown are a copy that the
 * watch keeps up to date.
 */
#include "alarms/ui/alarm_settings.h"

#include "access/access_service.h"
#include "alarms/alarm_limits_store.h"
#include "alarms/alarm_provider.h"
#include "alarms/wire_limits.h"
#include "core/console.h"
#include "core/constants.h"
#include "core/note_provider.h"
#include "core/provider_scope.h"
#include "keypad/value_editing.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrow {
namespace {

// In the order of LimitField, whose value is the index; a new field needs its name at the same
// place.
const std::array<QString, kLimitFieldCount> kRowNames{
    QStringLiteral("张力预警 kg"), QStringLiteral("张力报警 kg"), QStringLiteral("速度报警"),
    QStringLiteral("松绳 kg"),     QStringLiteral("回差 %"),      QStringLiteral("延时 s")};

// "0 – 5000" for a closed range, with an open end marked: "0 或 4400 – 5500（不含 4400）".
QString rangeText(double lowest, bool lowestOpen, double highest, bool highestOpen)
{
    QString text = format(lowest) + QStringLiteral(" – ") + format(highest);
    // Zero lies below an open lowest value yet is still allowed, as it switches the limit off, so
    // it is named apart.
    if (lowestOpen && lowest > 0)
        text = QStringLiteral("0 或 ") + text;
    QStringList excluded;
    if (lowestOpen)
        excluded << format(lowest);
    if (highestOpen)
        excluded << format(highest);
    if (!excluded.isEmpty())
        text +=
            QStringLiteral("（不含 ") + excluded.join(QStringLiteral("、")) + QStringLiteral("）");
    return text;
}

// The values a field may take with the other limits as they are (0 always disables).
QString allowedRange(const AlarmLimits &l, LimitField field)
{
    switch (field) {
    // With slack 50 and alarm 5000 this gives "0 或 50 – 5000（不含 50、5000）"; with the alarm off, the
    // gauge's maximum is the top and may itself be used.
    case LimitField::TensionWarning:
        return l.tensionAlarm > 0 ? rangeText(l.slack, l.slack > 0, l.tensionAlarm, true)
                                  : rangeText(l.slack, l.slack > 0, kTensionGaugeMax, false);
    case LimitField::TensionAlarm: {
        // A limit that is off is 0 and drops out of the maximum: with the warning off and slack
        // 50, the alarm must lie above 50.
        const double below = std::max(l.tensionWarning, l.slack);
        return rangeText(below, below > 0, kTensionGaugeMax, false);
    }
    case LimitField::SpeedAlarm:
        return rangeText(0, false, kSpeedGaugeMax, false);
    case LimitField::Slack:
        // Slack must stay below the lowest tension limit that is on; the warning is asked first
        // because it lies below the alarm.
        return rangeText(0, false,
                         l.tensionWarning > 0 ? l.tensionWarning
                         : l.tensionAlarm > 0 ? l.tensionAlarm
                                              : kTensionGaugeMax,
                         true);
    case LimitField::Hysteresis:
    case LimitField::OnDelay:
        return rangeText(0, false, 10, false);
    }
    return {};
}

} // namespace

ValueValidator alarmLimitValidator(const AlarmLimits &limits, LimitField field,
                                   std::optional<double> wireSwl)
{
    // Captured by value: the validator judges against the limits of the moment it was made.
    return [limits, field, wireSwl](double value) -> std::optional<ValueRefusal> {
        if (!std::isfinite(value))
            return ValueRefusal{};
        // The wire's rule comes first, because allowedRange() does not look at the wire and could
        // name values it forbids.
        if (wireSwl) {
            if (QString reason = wireLimitProblem(field, value, *wireSwl); !reason.isEmpty())
                return ValueRefusal{{}, reason};
        }
        if (limitsProblem(withLimit(limits, field, value)).isEmpty())
            return std::nullopt;
        return ValueRefusal{allowedRange(limits, field), {}};
    };
}

AlarmSettings::AlarmSettings(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_limits = registry.read(alarmProvider).limits;
    m_wireSwl = registry.read(alarmProvider).wireSwl;
    m_watch = registry.watch(alarmProvider, [this](const AlarmState &state) {
        if (state.limits == m_limits && state.wireSwl == m_wireSwl)
            return;
        m_limits = state.limits;
        m_wireSwl = state.wireSwl;
        emit changed();
    });
}

QVariantList AlarmSettings::rows() const
{
    QVariantList rows;
    for (int i = 0; i < kLimitFieldCount; ++i) {
        const bool editingRow = i == m_row;
        rows.append(QVariantMap{
            {QStringLiteral("name"), kRowNames[static_cast<size_t>(i)]},
            {QStringLiteral("valueText"),
             editingRow ? m_typed : format(limitValue(m_limits, static_cast<LimitField>(i)))},
            {QStringLiteral("editing"), editingRow},
            {QStringLiteral("refusal"), editingRow && m_refusal ? m_refusal->hint() : QString()}});
    }
    return rows;
}

QStringList AlarmSettings::keys() const
{
    return keypadKeys();
}

void AlarmSettings::edit(int row)
{
    if (row < 0 || row >= kLimitFieldCount)
        return;
    // A follower refuses (its limits are the leader's); locked limits ask for a technician.
    runAsTechnician(ProviderScope::root(), [self = QPointer<AlarmSettings>(this), row] {
        // The page may be gone by the time a login is done.
        if (self)
            self->startEditing(row);
    });
}

void AlarmSettings::startEditing(int row)
{
    m_row = row;
    m_typed = format(limitValue(m_limits, static_cast<LimitField>(row)));
    m_refusal.reset();
    emit changed();
}

void AlarmSettings::cancel()
{
    if (m_row < 0)
        return;
    m_row = -1;
    m_typed.clear();
    m_refusal.reset();
    emit changed();
}

void AlarmSettings::key(const QString &label)
{
    if (m_row < 0)
        return;
    if (label == QStringLiteral("OK")) {
        // A technician who idled out mid-edit logs in again before the limit is committed.
        runAsTechnician(ProviderScope::root(), [self = QPointer<AlarmSettings>(this)] {
            // The edit may have been cancelled during the login, and commit() needs a valid m_row
            // for its cast.
            if (self && self->m_row >= 0)
                self->commit();
        });
        return;
    }
    m_refusal.reset(); // any key clears the last refusal
    m_typed = applyEditKey(m_typed, label);
    emit changed();
}

void AlarmSettings::commit()
{
    const auto field = static_cast<LimitField>(m_row);
    const CommitOutcome outcome = resolveCommit(m_typed, limitValue(m_limits, field),
                                                alarmLimitValidator(m_limits, field, m_wireSwl));
    if (outcome.refusal) {
        // Editing stays open with the typed text, shown in red with what is allowed.
        console::writeLine(QStringLiteral("Alarm limit refused: ") +
                           outcome.refusal->describe(outcome.value));
        m_refusal = outcome.refusal;
        emit changed();
        return;
    }
    // The edit is closed before setLimit(): should the watch emit changed() from within it, QML
    // must not still read the row as being edited.
    m_row = -1;
    m_typed.clear();
    // Read before setLimit(), since the watch replaces m_limits and the audit needs the limit as
    // it was.
    const double old = limitValue(m_limits, field);
    ProviderScope::root().notifier(alarmProvider).setLimit(field, outcome.value);
    if (outcome.value != old)
        recordAudit(ProviderScope::root(), QStringLiteral("alarm_limit"),
                    alarmLimitKey(field).mid(6), format(old), format(outcome.value));
    emit changed();
}

} // namespace kestrow
