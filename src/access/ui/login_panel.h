#pragma once

#include "access/access_service.h"
#include "core/registry.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// "技术员登录": the names to choose from, the PIN typed so far (shown only as dots, never
/// handed to QML), and what the screen says (a refused PIN, the lockout counting down).
class LoginPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(QString chosen READ chosen NOTIFY changed)
    Q_PROPERTY(int dots READ dots NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)

public:
    static constexpr int kMaxDigits = 12;

    explicit LoginPanel(QObject *parent = nullptr);

    bool shown() const { return m_state.loginOpen; }
    QStringList names() const { return m_state.names; }
    QString chosen() const { return m_chosen; }
    int dots() const { return static_cast<int>(m_pin.size()); }
    QString message() const;
    bool locked() const;
    /// "1" … "9", "⌫", "0", "OK": a phone's order.
    QStringList keys() const;

    /// A tap on a name.
    Q_INVOKABLE void choose(const QString &name);
    /// A key of the keypad, by its label.
    Q_INVOKABLE void key(const QString &label);
    /// "取消": the tapped control is left as it was.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void clearPin();

    AccessState m_state;
    QString m_chosen;
    QString m_pin;
    QTimer m_tick; // the lockout's countdown
    Subscription m_watch;
};

} // namespace kestrow
