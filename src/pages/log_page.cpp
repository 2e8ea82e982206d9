/*
 * Holds the latest log list and signals when a different one arrives; the reversed rows and the
 * blank test are computed from it on each read.
 */
#include "pages/log_page.h"

#include "providers/provider_scope.h"
#include "providers/winch_provider.h"

#include <algorithm>

namespace kestrow {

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
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_logs = registry.read(winchDataProvider).logs;
    m_watch = registry.watch(winchDataProvider, [this](const WinchData &data) {
        // The final republish of a message shares the list it was given: skip the rebuild.
        if (data.logs.constData() == m_logs.constData() && data.logs.size() == m_logs.size())
            return;
        // The held copy shares the list's data and keeps it alive, so its address cannot be reused
        // by another list and mislead the comparison above.
        m_logs = data.logs;
        emit changed();
    });
}

} // namespace kestrow
