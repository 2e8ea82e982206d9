#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace kestrow {

/// What the display knows of its gateway link.
struct LinkState {
    enum class Kind {
        Disconnected, ///< no connection stands
        Waiting,      ///< connected less than the silence limit ago, no status frame since
        Live,         ///< a status frame was decoded within the silence limit
        Silent,       ///< connected, and no status frame for the silence limit or longer
    };

    Kind kind = Kind::Disconnected;
    /// Whole seconds since the later of the connection and the last status frame (Silent only).
    qint64 silentSeconds = 0;

    bool isLive() const { return kind == Kind::Live; }
    bool operator==(const LinkState &) const = default;
};

/// How long a connection may go without a status frame before it counts as silent.
inline constexpr qint64 kSilenceLimitMs = 2000;

/// The facts the link state is computed from; times in milliseconds of one monotonic clock.
struct LinkTimes {
    std::optional<qint64> connectedAt; ///< none while no connection stands
    std::optional<qint64> lastFrameAt; ///< the last status frame of this connection, if any
};

/// The link state at `now`.
LinkState evaluateLink(const LinkTimes &times, qint64 now);

/// When the state computed at `now` changes next without a new event (a silence limit or the
/// next whole second of silence); none when only an event can change it.
std::optional<qint64> nextLinkChange(const LinkTimes &times, qint64 now);

/// The kind's name wherever the link leaves the program (the history's rows, the broker's state
/// payloads): "live", "waiting", "silent" or "disconnected".
QString linkKindName(LinkState::Kind kind);
/// The kind that linkKindName names; none for any other text.
std::optional<LinkState::Kind> linkKindFromName(QStringView name);

/// The banner text for a state: empty while live or still waiting for a first frame.
QString linkBannerText(const LinkState &state);

} // namespace kestrow
