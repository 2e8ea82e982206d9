#pragma once

#include "access/audit_row.h"

#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

class HistoryService;
struct NumberedAuditRow;

/// Passes on the audit rows that reach the wire log from another process (`kestrow-users`,
/// `kestrow-wire` at a terminal), as the display's own rows are passed on when they happen. The
/// wire log is read every few seconds for the rows after the last one looked at; the display's
/// own rows, told here as they are recorded, are known by value and skipped. The last row looked
/// at is kept in the preferences ("audit_published"), so rows written while the display was
/// stopped go out at its next start, and none twice.
class AuditRelay {
public:
    static constexpr int kBatch = 200;

    AuditRelay(HistoryService &history, std::function<void(const AuditRow &)> publish,
               int intervalMs = 2000);
    ~AuditRelay();

    /// A row this display records and passes on itself.
    void ownRow(const AuditRow &row);
    /// Reads the rows written since the last look (the timer calls it).
    void poll();

private:
    void start(std::optional<double> stored);
    void answered(const std::vector<NumberedAuditRow> &rows, const QString &error);

    HistoryService &m_history;
    std::function<void(const AuditRow &)> m_publish;
    std::deque<AuditRow> m_own;          // recorded here, not yet seen in the wire log
    std::optional<std::int64_t> m_after; // unknown until the preferences have been read
    bool m_firstLook = false;            // nothing stored: only the terminal's earlier rows go out
    bool m_reading = false;
    QTimer m_timer;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace kestrow
