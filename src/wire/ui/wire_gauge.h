#pragma once

#include "core/registry.h"
#include "wire/wire_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrow {

/// The tension gauge's view of the wire in use: the SWL mark and its bands, and under the
/// number "安全系数 X.X" and "X% SWL" for the tension given, and "钢缆试验过期" while the break
/// test is overdue. Without a wire in use every text is empty and every mark 0.
class WireGauge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double tension READ tension WRITE setTension NOTIFY tensionChanged)
    Q_PROPERTY(bool active READ active NOTIFY wireChanged)
    Q_PROPERTY(double swl READ swl NOTIFY wireChanged)
    Q_PROPERTY(double warnBand READ warnBand NOTIFY wireChanged)
    Q_PROPERTY(QString safetyText READ safetyText NOTIFY textsChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY textsChanged)
    Q_PROPERTY(QString overdueText READ overdueText NOTIFY wireChanged)

public:
    explicit WireGauge(QObject *parent = nullptr);

    double tension() const { return m_tension; }
    void setTension(double tension);
    bool active() const { return m_wire.has_value(); }
    double swl() const { return m_wire ? m_wire->swl : 0; }
    /// Where the amber band begins: 90 % of SWL.
    double warnBand() const;
    QString safetyText() const { return m_safety; }
    QString percentText() const { return m_percent; }
    QString overdueText() const;

signals:
    void tensionChanged();
    void wireChanged();
    void textsChanged();

private:
    void apply(const WireState &state);
    void updateTexts();

    double m_tension = 0;
    std::optional<WireInUse> m_wire;
    QString m_safety;
    QString m_percent;
    Subscription m_watch;
};

} // namespace kestrow
