#include "gateway/gateway_feed.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/state_notifier.h"
#include "gateway/can_client.h"
#include "gateway/gateway_taps.h"
#include "gateway/message_text.h"
#include "gateway/winch_data_frame.h"

#include <algorithm>

namespace kestrow {

const ValueProvider<LinkClock> linkClockProvider{
    "linkClockProvider",
    [](ProviderRef &) { return std::make_unique<LinkClock>(clock::steadyMs); }};

const ValueProvider<WinchFeed> winchFeedProvider{
    "winchFeedProvider", [](ProviderRef &ref) -> std::unique_ptr<WinchFeed> {
        auto feed = std::make_unique<GatewayFeed>(ref);
        ref.onDispose([raw = feed.get()] { raw->dispose(); });
        return feed;
    }};

GatewayFeed::GatewayFeed(ProviderRef &ref)
    : WinchFeed(Source::Gateway)
    , m_clock(ref.read(linkClockProvider))
{
    // The banner must come within a display frame of its second, not within a coarse timer's 5 %.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { runGuarded([this] { refreshLink(); }); });

    CanClient &client = ref.read(canClientProvider);
    client.setLineObserver([taps = &ref.read(gatewayTapsProvider)](std::string_view line) {
        taps->lines.notify(line);
    });
    m_linkUp = QObject::connect(&client, &CanClient::linkUp, &m_timer, [this] {
        m_times.connectedAt = m_clock();
        m_times.lastFrameAt.reset(); // only this connection's frames make it live
        refreshLink();
    });
    m_linkDown = QObject::connect(&client, &CanClient::linkDown, &m_timer, [this] {
        m_times.connectedAt.reset();
        refreshLink();
    });
    if (client.isConnected())
        m_times.connectedAt = m_clock();
    refreshLink();
    m_subscription =
        client.messages().subscribe([this](const Message &message) { _handleMessage(message); });
}

GatewayFeed::~GatewayFeed()
{
    dispose();
}

void GatewayFeed::dispose()
{
    m_subscription.cancel();
    m_timer.stop();
    QObject::disconnect(m_linkUp);
    QObject::disconnect(m_linkDown);
}

void GatewayFeed::refreshLink()
{
    const qint64 now = m_clock();
    const LinkState next = evaluateLink(m_times, now);
    setLink({next, linkBannerText(next)});
    if (const auto due = nextLinkChange(m_times, now))
        m_timer.start(static_cast<int>(std::max<qint64>(0, *due - now)));
    else
        m_timer.stop();
}

void GatewayFeed::_handleMessage(const Message &message)
{
    const clock::HeldTime held; // the log, the link, the alarms, the trend and the history agree
    m_text.clear();
    appendMessageText(m_text, message);
    const QString text = QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()));
    std::optional<StatusValues> values;
    const bool read = readStatusFrame(message, values, m_bytes, m_error);
    if (values) {
        m_times.lastFrameAt = m_clock();
        // Already live: the pending wake-up finds the newer frame and moves itself; no timer
        // restart per frame during a burst. First: a failing listener must not hide a live link.
        if (!link().link.isLive() || !m_timer.isActive())
            runGuarded([this] { refreshLink(); });
    }
    const StatusFrame frame =
        values ? stampedFrame(values->speed, values->tension, values->depth) : StatusFrame{};
    runGuarded([&] { messages.notify(text, values ? &frame : nullptr); });
    if (!read)
        console::writeLine(QStringLiteral("解析 CAN 数据出错: ") + QString::fromUtf8(m_error));
}

} // namespace kestrow
