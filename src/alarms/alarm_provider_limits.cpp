// The alarm limits: loaded from the preferences store, set by the operator within the rules and
// the wire in use's load, and moved with the wire's SWL.
#include "alarms/alarm_provider.h"

#include "alarms/alarm_limits_store.h"
#include "alarms/wire_limits.h"
#include "core/config.h"
#include "core/console.h"
#include "core/constants.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

namespace kestrow {
namespace {

// The SWL the tension limits follow, kept beside them so that a wire changed while the display
// was stopped still moves the limits that followed it.
const QString kLimitsSwlKey = QStringLiteral("alarm_wire_swl");

// The alarm whose own limit a field is; none for the hysteresis and the delay.
std::optional<AlarmId> alarmOfField(LimitField field)
{
    switch (field) {
    case LimitField::TensionWarning:
        return AlarmId::TensionWarning;
    case LimitField::TensionAlarm:
        return AlarmId::TensionAlarm;
    case LimitField::SpeedAlarm:
        return AlarmId::SpeedAlarm;
    case LimitField::Slack:
        return AlarmId::Slack;
    case LimitField::Hysteresis:
    case LimitField::OnDelay:
        break;
    }
    return std::nullopt;
}

} // namespace

void AlarmNotifier::loadLimits()
{
    SPUtil::init([alive = std::weak_ptr<char>(m_alive), this](const QString &error) {
        if (alive.expired())
            return;
        const PreferencesStore *prefs = SPUtil::prefs();
        if (!error.isEmpty() || !prefs) {
            m_load = Load::Failed;
            console::writeLine(QStringLiteral("Alarm limits not loaded; defaults in force"));
            showNotKept();
            return;
        }
        m_load = Load::Done;
        const AlarmLimits stored = loadAlarmLimits(*prefs);
        if (stored != m_evaluator.limits())
            m_evaluator.setLimits(stored, m_clock());
        try {
            if (const auto swl = prefs->getDouble(kLimitsSwlKey); swl && *swl > 0)
                m_limitsSwl = *swl;
        } catch (const PreferencesTypeError &wrongType) {
            console::writeLine(QStringLiteral("Alarm limits: %1 under %2; ignored")
                                   .arg(QString::fromUtf8(wrongType.what()), kLimitsSwlKey));
        }
        applyWireLimits();
        restoreAlarms(*prefs);
        publish();
        keep(true);
    });
}

// Waits for the stored limits: moving limits never loaded would save the defaults over them.
void AlarmNotifier::applyWireLimits()
{
    if (!m_wire || m_load != Load::Done)
        return;
    const double swl = m_wire->swl;
    const AlarmLimits next = limitsForWire(m_evaluator.limits(), m_limitsSwl, swl);
    const bool moved = next != m_evaluator.limits();
    if (moved) {
        console::writeLine(
            QStringLiteral("Alarm limits follow wire %1: tension warning %2, "
                           "tension alarm %3")
                .arg(m_wire->id, format(next.tensionWarning), format(next.tensionAlarm)));
        m_evaluator.setLimits(next, m_clock());
    }
    if (!moved && m_limitsSwl == swl)
        return;
    m_limitsSwl = swl;
    if (PreferencesStore *prefs = SPUtil::prefs()) {
        saveAlarmLimits(*prefs, next);
        prefs->setDouble(kLimitsSwlKey, swl);
    }
}

QString AlarmNotifier::setLimit(LimitField field, double value)
{
    if (m_followed) // the followed display's limits are set there
        return QStringLiteral("远程显示不能修改参数");
    if (m_wire) {
        if (const QString problem = wireLimitProblem(field, value, m_wire->swl);
            !problem.isEmpty()) {
            console::writeLine(QStringLiteral("Alarm limit refused: ") + problem);
            return problem;
        }
    }
    const AlarmLimits next = withLimit(m_evaluator.limits(), field, value);
    if (const QString problem = limitsProblem(next); !problem.isEmpty()) {
        console::writeLine(QStringLiteral("Alarm limit refused: ") + problem);
        return problem;
    }
    const double before = limitValue(m_evaluator.limits(), field);
    const auto now = m_clock();
    m_evaluator.setLimits(next, now);
    if (const auto id = alarmOfField(field); id && before != value) {
        console::writeLine(QStringLiteral("Alarm limit changed: ") + alarmName(*id) +
                           QStringLiteral(", ") + format(before) + QStringLiteral(" -> ") +
                           format(value) + (value > 0 ? QString() : QStringLiteral(" (off)")));
        m_presenter.record(*id, AlarmChangeKind::LimitChanged, before, value);
        if (m_changeSink)
            m_changeSink({*id, AlarmChangeKind::LimitChanged, before, value, now});
    }
    publish();
    // Saving limits never loaded would replace the stored ones with these and the defaults.
    if (m_load != Load::Done) {
        console::writeLine(QStringLiteral("Alarm limits save held back: the stored limits have "
                                          "not been loaded"));
    } else if (PreferencesStore *prefs = SPUtil::prefs()) {
        saveAlarmLimits(*prefs, next);
    }
    return {};
}

} // namespace kestrow
