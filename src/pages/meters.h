/*
 * Offers cached winch readings to QML as read-only properties. All three share one changed()
 * signal, so a single emission makes every binding read again through getters that only return
 * members.
 */
#pragma once

#include "providers/registry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The home page's live values: watches winchDataProvider while page 0 is shown.
class Meters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(double tension READ tension NOTIFY changed)
    Q_PROPERTY(QString depthText READ depthText NOTIFY changed)

public:
    explicit Meters(QObject *parent = nullptr);

    double speed() const { return m_speed; }
    double tension() const { return m_tension; }
    QString depthText() const { return m_depthText; }

signals:
    void changed();

private:
    double m_speed = 0;
    double m_tension = 0;
    QString m_depthText;
    Subscription m_watch;
};

} // namespace kestrow
