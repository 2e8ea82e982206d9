#pragma once

#include "core/registry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The home page's live values: watches winchDataProvider while page 0 is shown, and
/// linkStateProvider to tell the screen whether they are live.
class Meters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(double tension READ tension NOTIFY changed)
    Q_PROPERTY(QString depthText READ depthText NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)

public:
    explicit Meters(QObject *parent = nullptr);

    double speed() const { return m_speed; }
    double tension() const { return m_tension; }
    QString depthText() const { return m_depthText; }
    bool live() const { return m_live; }

signals:
    void changed();
    void liveChanged();

private:
    double m_speed = 0;
    double m_tension = 0;
    QString m_depthText;
    bool m_live = false;
    Subscription m_watch;
    Subscription m_linkWatch;
};

} // namespace kestrow
