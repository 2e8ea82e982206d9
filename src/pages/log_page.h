#pragma once

#include "providers/registry.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The log lines newest first, as the log page lists them.
QStringList newestFirst(const QStringList &logs);

/// True when there is nothing to list: no lines, or only blank ones.
bool isBlankLog(const QStringList &logs);

/// The log page's data: watches winchDataProvider while the page is shown.
class LogFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit LogFeed(QObject *parent = nullptr);

    QStringList rows() const { return newestFirst(m_logs); }
    bool empty() const { return isBlankLog(m_logs); }

signals:
    void changed();

private:
    QStringList m_logs;
    Subscription m_watch;
};

} // namespace kestrow
