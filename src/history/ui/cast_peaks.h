#pragma once

#include "core/registry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The dials' peak marks: the highest speed and tension since the running cast began (since
/// start-up when none runs), as the wire log keeps them; watches historyProvider.
class CastPeaks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(double tension READ tension NOTIFY changed)

public:
    explicit CastPeaks(QObject *parent = nullptr);

    double speed() const { return m_speed; }
    double tension() const { return m_tension; }

signals:
    void changed();

private:
    double m_speed = 0;
    double m_tension = 0;
    Subscription m_watch;
};

} // namespace kestrow
