#pragma once

#include "access/access_service.h"
#include "core/registry.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The top of every page while a technician is logged in ("技术员 <name>" and "退出"), the note
/// that pages governed by a PIN carry, and the touches that keep a login from idling out.
class AccessBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
    Q_PROPERTY(QString userText READ userText NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)

public:
    explicit AccessBar(QObject *parent = nullptr);
    ~AccessBar() override;

    bool loggedIn() const { return !m_state.user.isEmpty(); }
    /// "技术员 <name>" (an administrator is a technician too).
    QString userText() const;
    /// What a page governed by a PIN says under its title: nothing once technicians exist and
    /// their file reads.
    QString note() const;

    /// "退出".
    Q_INVOKABLE void logout();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AccessState m_state;
    Subscription m_watch;
};

} // namespace kestrow
