/*
 * Mirrors the access state for QML and reports user input back to the access service. The watch
 * copies each new state and emits changed(), which makes the bound properties read again; an
 * application-wide event filter passes signs of activity the other way.
 */
#include "access/ui/access_bar.h"

#include "core/config.h"
#include "core/provider_scope.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestrow {

AccessBar::AccessBar(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_state = registry.read(accessProvider);
    m_watch = registry.watch(accessProvider, [this](const AccessState &state) {
        m_state = state;
        emit changed();
    });
    // Every touch anywhere counts, whatever item takes it.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AccessBar::~AccessBar()
{
    // The application object may already be gone when this is destroyed; instance() is null then.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

QString AccessBar::userText() const
{
    return loggedIn() ? QStringLiteral("技术员 ") + m_state.user : QString();
}

QString AccessBar::note() const
{
    if (ProviderScope::root().read(configProvider).follow.enabled())
        return {}; // nothing is changed here anyway
    // Comes before open(), so a damaged file is not announced as free access.
    if (!m_state.usersError.isEmpty())
        return QStringLiteral("用户文件无法读取：技术员功能已锁定");
    if (m_state.open())
        return QStringLiteral("未设置技术员密码：任何人都可修改");
    return {};
}

void AccessBar::logout()
{
    ProviderScope::root().notifier(accessProvider).logout();
}

bool AccessBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
        if (loggedIn())
            ProviderScope::root().notifier(accessProvider).noteActivity();
        break;
    default:
        break;
    }
    // The base class returns false, so a counted touch still reaches its item.
    return QObject::eventFilter(watched, event);
}

} // namespace kestrow
