/*
 * Formats audit rows as display lines and keeps the newest of them as a string list for QML.
 * Construction subscribes to added audit rows and does a first read; each added row runs refresh
 * again, which flushes the history writer, reads the rows back and formats them. The list is
 * replaced, and its signal sent, only when the lines differ.
 */
#include "history/ui/audit_log_view.h"

#include "access/audit_row.h"
#include "core/provider_scope.h"
#include "history/history_service.h"

#include <QDateTime>
#include <QHash>

namespace kestrow {
namespace {

// An action without an entry is returned as it came, so a key such as "export" still shows instead
// of leaving a gap.
QString actionText(const QString &action)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("login"), QStringLiteral("登录")},
        {QStringLiteral("login_failed"), QStringLiteral("登录失败")},
        {QStringLiteral("lockout"), QStringLiteral("登录锁定")},
        {QStringLiteral("logout"), QStringLiteral("退出")},
        {QStringLiteral("idle_logout"), QStringLiteral("自动退出")},
        {QStringLiteral("calibration"), QStringLiteral("参数")},
        {QStringLiteral("alarm_limit"), QStringLiteral("报警限值")},
        {QStringLiteral("wire"), QStringLiteral("钢缆")},
        {QStringLiteral("user_added"), QStringLiteral("添加用户")},
        {QStringLiteral("user_removed"), QStringLiteral("删除用户")},
        {QStringLiteral("pin_changed"), QStringLiteral("更改密码")}};
    return texts.value(action, action);
}

} // namespace

QString auditLogRow(const AuditRow &row)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(row.utcMs, Qt::UTC)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString who = row.user.isEmpty() ? QStringLiteral("操作员") : row.user;
    QString text =
        time + QStringLiteral("  ") + who + QStringLiteral("  ") + actionText(row.action);
    if (!row.target.isEmpty())
        text += QStringLiteral("  ") + row.target;
    // One filled side is enough: with an empty old value and a new value of "5", the line ends in
    // " → 5".
    if (!row.oldValue.isEmpty() || !row.newValue.isEmpty())
        text += QStringLiteral("  ") + row.oldValue + QStringLiteral(" → ") + row.newValue;
    return text;
}

AuditLog::AuditLog(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_added = registry.read(auditTrailProvider).rows.add([this](const AuditRow &) { refresh(); });
    refresh();
}

void AuditLog::refresh()
{
    HistoryService &history = ProviderScope::root().notifier(historyProvider);
    // The newest rows may still wait for the writer's next commit: flush, then read.
    history.flush([alive = std::weak_ptr<char>(m_alive), this, &history] {
        // m_alive goes with this object, so an expired weak pointer means that this may no longer
        // be touched.
        if (alive.expired())
            return;
        history.readLatestAudit(kMaxRows,
                                [alive, this](std::vector<AuditRow> found, const QString &error) {
                                    // The object can also go between the flush and this answer,
                                    // hence a second check. A failed read leaves the lines already
                                    // shown.
                                    if (alive.expired() || !error.isEmpty())
                                        return;
                                    QStringList rows;
                                    for (const AuditRow &row : found)
                                        rows.append(auditLogRow(row));
                                    if (rows != m_rows) {
                                        m_rows = std::move(rows);
                                        emit rowsChanged();
                                    }
                                });
    });
}

} // namespace kestrow
