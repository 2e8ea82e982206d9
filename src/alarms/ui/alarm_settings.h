#pragma once

#include "alarms/alarm_state.h"
#include "core/registry.h"
#include "keypad/value_editing.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrow {

/// The rule a typed limit must pass, given the other limits in force; its refusal names the
/// values the field may take.
ValueValidator alarmLimitValidator(const AlarmLimits &limits, LimitField field,
                                   std::optional<double> wireSwl = {});

/// The C++ side of "报警设置": one row per limit, edited with the parameters page's keypad and
/// editing rules, and refused at commit the same way when it breaks a rule.
class AlarmSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// Each row: {name, valueText, editing, refusal}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)

public:
    explicit AlarmSettings(QObject *parent = nullptr);

    QVariantList rows() const;
    bool editing() const { return m_row >= 0; }
    QStringList keys() const;

    /// A tap on a row's box starts editing it from its shown value.
    Q_INVOKABLE void edit(int row);
    /// A tap beside the boxes ends an edit without committing it.
    Q_INVOKABLE void cancel();
    /// A keypad key, by its label; "OK" commits.
    Q_INVOKABLE void key(const QString &label);

signals:
    void changed();

private:
    void startEditing(int row);
    void commit();

    AlarmLimits m_limits;
    std::optional<double> m_wireSwl;
    int m_row = -1;
    QString m_typed;
    std::optional<ValueRefusal> m_refusal;
    Subscription m_watch;
};

} // namespace kestrow
