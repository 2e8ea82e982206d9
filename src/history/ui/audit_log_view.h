#pragma once

#include "core/registry.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrow {

struct AuditRow;

/// One line of "审计记录": local time, who (and in what role), what was done, to what, from
/// what to what.
QString auditLogRow(const AuditRow &row);

/// The C++ side of "审计记录": the audit rows kept in the wire log, newest first, read again
/// whenever a row is added on this display.
class AuditLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList rows READ rows NOTIFY rowsChanged)

public:
    /// Most rows shown; older rows stay in the wire log (kestrow-history audit gives them all).
    static constexpr int kMaxRows = 500;

    explicit AuditLog(QObject *parent = nullptr);

    QStringList rows() const { return m_rows; }

signals:
    void rowsChanged();

private:
    void refresh();

    QStringList m_rows;
    Subscription m_added;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace kestrow
