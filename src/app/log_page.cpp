#include "app/log_page.h"

#include "core/provider_scope.h"
#include "gateway/winch_provider.h"

#include <algorithm>

namespace kestrow {
namespace {

// True when the lines of older from index `from` on begin newer.
bool keptLinesLead(const QStringList &older, qsizetype from, const QStringList &newer)
{
    const qsizetype kept = older.size() - from;
    return kept <= newer.size() && std::equal(older.cbegin() + from, older.cend(), newer.cbegin());
}

} // namespace

QStringList newestFirst(const QStringList &logs)
{
    QStringList reversed(logs.crbegin(), logs.crend());
    return reversed;
}

bool isBlankLog(const QStringList &logs)
{
    return std::all_of(logs.cbegin(), logs.cend(),
                       [](const QString &line) { return line.trimmed().isEmpty(); });
}

LogFeed::LogFeed(QObject *parent)
    : QAbstractListModel(parent)
{
    Registry &registry = ProviderScope::root();
    m_logs = registry.read(winchDataProvider).logs;
    m_watch =
        registry.watch(winchDataProvider, [this](const WinchData &data) { applyLogs(data.logs); });
}

int LogFeed::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_logs.size());
}

QVariant LogFeed::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_logs.at(m_logs.size() - 1 - index.row());
}

QHash<int, QByteArray> LogFeed::roleNames() const
{
    return {{Qt::DisplayRole, "modelData"}};
}

void LogFeed::applyLogs(const QStringList &logs)
{
    // The final republish of a message shares the list it was given: nothing moves.
    if (logs.constData() == m_logs.constData() && logs.size() == m_logs.size())
        return;
    const bool wasEmpty = empty();
    // The log is a window that drops its oldest lines and appends new ones; find how many went.
    const qsizetype oldCount = m_logs.size();
    qsizetype dropped = 0;
    while (!keptLinesLead(m_logs, dropped, logs))
        ++dropped;
    const qsizetype added = logs.size() - (oldCount - dropped);
    if (dropped > 0) {
        beginRemoveRows({}, static_cast<int>(oldCount - dropped), static_cast<int>(oldCount - 1));
        m_logs.erase(m_logs.cbegin(), m_logs.cbegin() + dropped);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, static_cast<int>(added - 1));
        m_logs = logs;
        endInsertRows();
    } else {
        m_logs = logs;
    }
    if (empty() != wasEmpty)
        emit emptyChanged();
}

} // namespace kestrow
