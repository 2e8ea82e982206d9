#include "gateway/winch_provider.h"

#include "core/clock.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_provider.h"
#include "gateway/message_text.h"
#include "gateway/winch_data_frame.h"

#include <stdexcept>

namespace kestrow {

const NotifierProvider<WinchDataNotifier> winchDataProvider{
    "winchDataProvider", [](ProviderRef &ref) { return std::make_unique<WinchDataNotifier>(ref); }};

WinchDataNotifier::WinchDataNotifier(ProviderRef &ref)
    : m_ref(ref)
{
    CanClient &client = m_ref.read(canClientProvider);
    m_link = &m_ref.registry().notifier(linkStateProvider);
    m_taps = &m_ref.read(gatewayTapsProvider);
    client.setLineObserver([taps = m_taps](std::string_view line) { taps->lines.notify(line); });
    m_link->addListener([taps = m_taps](const LinkState &link) { taps->linkChanges.notify(link); });
    m_subscription =
        client.messages().subscribe([this](const Message &message) { _handleMessage(message); });
}

WinchDataNotifier::WinchDataNotifier(ProviderRef &ref, Unfed)
    : m_ref(ref)
{}

void WinchDataNotifier::dispose()
{
    m_subscription.cancel();
    StateNotifier::dispose();
}

void WinchDataNotifier::_handleMessage(const Message &message)
{
    const clock::HeldTime held; // the log, the link, the alarms, the trend and the history agree
    try {
        m_text.clear();
        appendMessageText(m_text, message);
        // Taken, not copied: the log changes in place unless a listener still holds it.
        setState(takeState().addLog(
            QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()))));
        decodeFrame(message);
    } catch (const std::exception &error) {
        console::writeLine(QStringLiteral("解析 CAN 数据出错: ") + QString::fromUtf8(error.what()));
    }
    // The final republish is outside the guard; a listener failing here is only reported.
    try {
        setState(takeState()); // the same values, published once more as a new record
    } catch (const std::exception &error) {
        console::reportUnhandled(QString::fromUtf8(error.what()));
    }
}

void WinchDataNotifier::decodeFrame(const Message &message)
{
    std::optional<StatusValues> values;
    if (!readStatusFrame(message, values, m_bytes, m_error))
        throw std::runtime_error(m_error);
    if (values) {
        m_link->statusFrame(); // first: a failing listener below must not hide a live link
        m_taps->statusFrames.notify(stampedFrame(values->speed, values->tension, values->depth));
        WinchData next = takeState(); // set in place: no optionals to build on every frame
        next.speed = values->speed;
        next.tension = values->tension;
        next.depth = values->depth;
        setState(std::move(next));
    }
}

} // namespace kestrow
