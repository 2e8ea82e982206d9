#include "gateway/winch_provider.h"

#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_provider.h"
#include "gateway/winch_feed.h"

namespace kestrow {

const NotifierProvider<WinchDataNotifier> winchDataProvider{
    "winchDataProvider", [](ProviderRef &ref) { return std::make_unique<WinchDataNotifier>(ref); }};

WinchDataNotifier::WinchDataNotifier(ProviderRef &ref)
{
    WinchFeed &feed = ref.read(winchFeedProvider);
    m_taps = &ref.read(gatewayTapsProvider);
    ref.registry().notifier(linkStateProvider).addListener([taps = m_taps](const LinkState &link) {
        taps->linkChanges.notify(link);
    });
    m_messages = feed.messages.add(
        [this](const QString &text, const StatusFrame *frame) { _handleMessage(text, frame); });
}

void WinchDataNotifier::dispose()
{
    m_messages.cancel();
    StateNotifier::dispose();
}

void WinchDataNotifier::_handleMessage(const QString &text, const StatusFrame *frame)
{
    try {
        // Taken, not copied: the log changes in place unless a listener still holds it.
        setState(takeState().addLog(text));
        if (frame) {
            m_taps->statusFrames.notify(*frame);
            WinchData next = takeState(); // set in place: no optionals to build on every frame
            next.speed = frame->speed;
            next.tension = frame->tension;
            next.depth = frame->depth;
            setState(std::move(next));
        }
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

} // namespace kestrow
