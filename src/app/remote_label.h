#pragma once

#include "core/registry.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// "远程 · <name>" on a display that follows another's winch ("远程" until the leader has named
/// itself); empty on the winch's own display.
QString remoteLabelText(bool following, const QString &leaderName);

/// The label's text for the screen: watches the leader's name on a following display.
class RemoteLabel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit RemoteLabel(QObject *parent = nullptr);
    QString text() const { return m_text; }

signals:
    void textChanged();

private:
    QString m_text;
    Subscription m_watch;
};

} // namespace kestrow
