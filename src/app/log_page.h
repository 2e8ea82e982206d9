#pragma once

#include "core/registry.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The log lines newest first, as the log page lists them.
QStringList newestFirst(const QStringList &logs);

/// True when there is nothing to list: no lines, or only blank ones.
bool isBlankLog(const QStringList &logs);

/// The log page's rows, newest first; watches winchDataProvider while the page is shown.
/// A new log is applied as rows removed at the bottom and inserted at the top, never as a new
/// model, so a list the operator has scrolled stays where it is.
class LogFeed : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit LogFeed(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool empty() const { return isBlankLog(m_logs); }

    /// Moves the rows to a new log, oldest line first as the record keeps it.
    void applyLogs(const QStringList &logs);

signals:
    void emptyChanged();

private:
    QStringList m_logs; // oldest first; row r shows m_logs[size - 1 - r]
    Subscription m_watch;
};

} // namespace kestrow
