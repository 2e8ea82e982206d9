/*
 * Computes the link's state from two timestamps and the time passed in, and stores nothing, so
 * equal inputs give equal answers. evaluateLink() and nextLinkChange() measure silence from the
 * same start, so the time the second returns is when the first gives a new result. The text
 * functions turn that result into a banner or a fixed name.
 */
#include "gateway/link_state.h"

#include <algorithm>
#include <array>

namespace kestrow {
namespace {

constexpr std::array kKinds{LinkState::Kind::Disconnected, LinkState::Kind::Waiting,
                            LinkState::Kind::Live, LinkState::Kind::Silent};

// Silence is counted from the later of the connection and the last status frame.
qint64 silenceStart(const LinkTimes &times)
{
    // connectedAt is dereferenced unchecked, so callers must first return when it is empty, as
    // both do.
    return times.lastFrameAt ? std::max(*times.connectedAt, *times.lastFrameAt)
                             : *times.connectedAt;
}

} // namespace

LinkState evaluateLink(const LinkTimes &times, qint64 now)
{
    if (!times.connectedAt)
        return {};
    const qint64 silence = now - silenceStart(times);
    if (silence < kSilenceLimitMs)
        return {times.lastFrameAt ? LinkState::Kind::Live : LinkState::Kind::Waiting, 0};
    // Integer division drops the fraction: 2999 ms of silence count as 2 seconds.
    return {LinkState::Kind::Silent, silence / 1000};
}

std::optional<qint64> nextLinkChange(const LinkTimes &times, qint64 now)
{
    if (!times.connectedAt)
        return std::nullopt;
    const qint64 start = silenceStart(times);
    const qint64 silence = now - start;
    if (silence < kSilenceLimitMs)
        return start + kSilenceLimitMs;
    // The next whole second strictly after now: with start 1000 and now 3500, silence is 2500 and
    // the result 1000 + 3 * 1000 = 4000.
    return start + (silence / 1000 + 1) * 1000;
}

QString linkBannerText(const LinkState &state)
{
    switch (state.kind) {
    case LinkState::Kind::Disconnected:
        return QStringLiteral("网关未连接");
    case LinkState::Kind::Silent:
        return QStringLiteral("数据中断 %1 秒").arg(state.silentSeconds);
    case LinkState::Kind::Waiting:
    case LinkState::Kind::Live:
        break;
    }
    return {};
}

QString linkKindName(LinkState::Kind kind)
{
    switch (kind) {
    case LinkState::Kind::Live:
        return QStringLiteral("live");
    case LinkState::Kind::Waiting:
        return QStringLiteral("waiting");
    case LinkState::Kind::Silent:
        return QStringLiteral("silent");
    case LinkState::Kind::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

std::optional<LinkState::Kind> linkKindFromName(QStringView name)
{
    for (const LinkState::Kind kind : kKinds) {
        // Compares with linkKindName() itself, so the two directions can't drift apart.
        if (name == linkKindName(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace kestrow
