/*
 * Runs the keypad login: it collects digits for a chosen name, hands both to the access service
 * and learns the outcome from a later watched state. m_state is a copy of that state, while the
 * chosen name and the digits are kept here. A timer emits changed() during a lockout so that the
 * countdown is redrawn.
 */
#include "access/ui/login_panel.h"

#include "core/provider_scope.h"

namespace kestrow {

LoginPanel::LoginPanel(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_state = registry.read(accessProvider);
    m_watch = registry.watch(accessProvider, [this](const AccessState &state) {
        // Both edges compare the old state with the new, so they must be taken before m_state is
        // replaced. The digits are dropped on opening, on an answer and while the panel is closed.
        const bool opened = state.loginOpen && !m_state.loginOpen;
        const bool answered = m_state.verifying && !state.verifying;
        m_state = state;
        if (opened || answered || !state.loginOpen)
            clearPin();
        // With a single user the name is preselected and only the PIN is left to type.
        if (opened && m_state.names.size() == 1)
            m_chosen = m_state.names.constFirst();
        if (!m_state.names.contains(m_chosen))
            m_chosen.clear();
        if (locked() && m_state.loginOpen)
            m_tick.start();
        emit changed();
    });
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // changed() still follows the stop, so QML sees the lockout end.
        if (!locked() || !m_state.loginOpen)
            m_tick.stop();
        emit changed();
    });
}

QString LoginPanel::message() const
{
    if (!m_state.usersError.isEmpty())
        return QStringLiteral("用户文件无法读取：技术员功能已锁定");
    if (locked())
        return QStringLiteral("登录已锁定 ") +
               lockoutClock(ProviderScope::root().notifier(accessProvider).lockoutLeftMs());
    if (m_state.verifying)
        return QStringLiteral("正在验证…");
    // The refusal shows until the next digit is typed, then the prompt returns.
    if (m_state.lastFailed && m_pin.isEmpty())
        return QStringLiteral("密码错误");
    if (m_chosen.isEmpty())
        return QStringLiteral("请选择姓名");
    return QStringLiteral("请输入密码");
}

bool LoginPanel::locked() const
{
    return ProviderScope::root().notifier(accessProvider).lockoutLeftMs() > 0;
}

QStringList LoginPanel::keys() const
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), QStringLiteral("⌫"), QStringLiteral("0"), QStringLiteral("OK")};
}

void LoginPanel::choose(const QString &name)
{
    if (!m_state.names.contains(name) || name == m_chosen)
        return;
    m_chosen = name;
    clearPin();
    emit changed();
}

void LoginPanel::key(const QString &label)
{
    if (m_state.verifying)
        return;
    if (label == QStringLiteral("OK")) {
        if (m_chosen.isEmpty() || m_pin.isEmpty())
            return;
        // Empties m_pin first: the dots vanish at once, and message() needs it empty to show a
        // refusal.
        const QString pin = std::exchange(m_pin, {});
        ProviderScope::root().notifier(accessProvider).login(m_chosen, pin);
        emit changed();
        return;
    }
    if (label == QStringLiteral("⌫"))
        m_pin.chop(1);
    else if (label.size() == 1 && label[0].isDigit() && m_pin.size() < kMaxDigits)
        m_pin += label;
    emit changed();
}

void LoginPanel::cancel()
{
    clearPin();
    ProviderScope::root().notifier(accessProvider).cancelLogin();
}

void LoginPanel::clearPin()
{
    // clear() alone could release the buffer with the digits still in it.
    m_pin.fill(QLatin1Char('0'));
    m_pin.clear();
}

} // namespace kestrow
