#pragma once

#include "core/registry.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrow {

struct AlarmEvent;

/// One line of "报警记录": local time, the alarm, what happened, value and limit.
QString alarmLogRow(const AlarmEvent &event);

/// The C++ side of "报警记录": the alarm changes kept in the history, newest first, read again
/// whenever an alarm changes.
class AlarmLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList rows READ rows NOTIFY rowsChanged)

public:
    /// Most rows shown; older changes stay in the history.
    static constexpr int kMaxRows = 500;

    explicit AlarmLog(QObject *parent = nullptr);

    QStringList rows() const { return m_rows; }

signals:
    void rowsChanged();

private:
    void refresh();

    QStringList m_rows;
    QString m_shownPhases; // what the last read followed
    Subscription m_watch;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace kestrow
