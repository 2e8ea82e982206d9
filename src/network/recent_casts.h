#pragma once

#include "core/registry.h"
#include "history/history_records.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrow {

class HistoryService;

/// How many ended casts the retained `casts/recent` lists.
inline constexpr std::size_t kRecentCastCount = 10;

/// {"casts":[...]}: each cast as the `casts` topic sends it, newest first.
std::string recentCastsPayload(const std::vector<CastSummary> &casts);

/// The ended casts of both lists, newest (highest number) first, each number once (the summary
/// in `newer` wins), at most kRecentCastCount. A cast still running is left out.
std::vector<CastSummary> mergeRecentCasts(const std::vector<CastSummary> &older,
                                          const std::vector<CastSummary> &newer);

/// The last ended casts, for a page opened long after them: those the wire log holds at start
/// (read on its reader thread), then each one as it ends. Hands the payload on at every change,
/// and once the wire log has answered, so an empty list is said too.
class RecentCasts {
public:
    using Publish = std::function<void(const std::string &payload)>;
    RecentCasts(HistoryService &history, Publish publish);

private:
    void take(const std::vector<CastSummary> &casts);

    Publish m_publish;
    std::vector<CastSummary> m_casts;
    bool m_read = false; // the wire log has answered
    Subscription m_castEnds;
    std::shared_ptr<RecentCasts *> m_self; // the read's answer may come after this is gone
};

} // namespace kestrow
