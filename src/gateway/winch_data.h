#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrow {

/// The telemetry record the screens show. Immutable once published; no operator== on purpose:
/// every assignment of a new record notifies (identity, not contents).
struct WinchData {
    /// Most lines the log keeps.
    static constexpr qsizetype kMaxLogLines = 11;

    double speed = 0;
    double tension = 0;
    double depth = 0;
    /// Text forms of the most recent gateway messages, oldest first.
    QStringList logs{QStringLiteral("good"), QStringLiteral("better"), QStringLiteral("best")};

    /// A new record with the given values changed; shares the log list.
    WinchData copyWith(std::optional<double> speed = {}, std::optional<double> tension = {},
                       std::optional<double> depth = {}) const;
    /// A new record with the same values and a new log: the oldest line dropped when the log
    /// already holds more than 10 lines, then the given line appended.
    WinchData addLog(const QString &line) const &;
    /// The same, made from a record nobody else holds: its list changes in place.
    WinchData addLog(QString line) &&;
};

} // namespace kestrow
