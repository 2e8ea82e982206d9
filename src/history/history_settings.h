#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kestrow {

/// The history's settings with their defaults; tests and tools inject small scales, folders
/// and a clock.
struct HistorySettings {
    /// The folder that holds "history.sqlite3" (beside the preferences file) and the raw stream.
    QString folder;
    /// Every frame is kept this long, then only the per-second aggregates.
    std::int64_t fullRateMs = 48LL * 3600 * 1000;
    /// The per-second aggregates (and the casts, links, calibration and alarm trails) are kept
    /// this long.
    std::int64_t aggregateMs = 365LL * 24 * 3600 * 1000;
    /// The database never grows beyond this; the oldest full-rate frames go first.
    std::int64_t capBytes = 2LL * 1024 * 1024 * 1024;
    /// Depth at most this is the surface zone.
    double surfaceThreshold = 10;
    /// A cast ends once the depth has stayed in the surface zone this long.
    std::int64_t castSettleMs = 10'000;
    /// Raw stream files older than this many days are removed.
    int rawKeepDays = 14;
    /// Records are committed at least this often (and at every 10,000 records).
    int commitIntervalMs = 1000;
    /// After a write failure (a full disk), recording is retried this often.
    int retryIntervalMs = 30'000;
    /// One pruning step never holds the writer longer than this.
    int pruneBudgetMs = 50;
    /// Where removable media are mounted (each a folder of media); the first writable one wins.
    QStringList exportRoots;
    /// Where exports go when no removable medium is writable.
    QString exportFallback;
    /// Current UTC time in milliseconds; the system clock unless injected.
    std::function<std::int64_t()> clock;

    /// The defaults for the display: folder as given, media roots of the current user, the
    /// fallback ~/kestrow-exports and the system clock.
    static HistorySettings forFolder(const QString &folder);
};

} // namespace kestrow
