/*
 * Builds the label once at construction and then follows the leader's name, signalling only when
 * the resulting text differs.
 */
#include "app/remote_label.h"

#include "core/config.h"
#include "core/provider_scope.h"
#include "follow/follow_service.h"

namespace kestrow {

QString remoteLabelText(bool following, const QString &leaderName)
{
    if (!following)
        return {};
    if (leaderName.isEmpty())
        return QStringLiteral("远程");
    return QStringLiteral("远程 · ") + leaderName;
}

RemoteLabel::RemoteLabel(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    // Without following, the leader is neither read nor watched, and m_text stays empty for the
    // life of the object.
    if (!registry.read(configProvider).follow.enabled())
        return;
    m_text = remoteLabelText(true, registry.read(leaderProvider).name);
    m_watch = registry.watch(leaderProvider, [this](const Leader &leader) {
        const QString text = remoteLabelText(true, leader.name);
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged();
    });
}

} // namespace kestrow
