/*
 * Keeps a short list of ended casts and hands it on as one JSON payload. Two sources feed it, the
 * one-time history read started in the constructor and the castEnds subscription, and both go
 * through mergeRecentCasts. Until the read answers, ended casts are only collected; its answer
 * publishes the combined list, and after that take() publishes when a cast changes it.
 */
#include "network/recent_casts.h"

#include "core/console.h"
#include "core/state_notifier.h"
#include "history/history_service.h"
#include "network/mqtt_payloads.h"

#include <algorithm>

namespace kestrow {

std::string recentCastsPayload(const std::vector<CastSummary> &casts)
{
    // Each entry is the `casts` topic's own payload, so the two never tell a cast differently.
    std::string out = R"({"casts":[)";
    for (std::size_t i = 0; i < casts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += castPayload(casts[i]);
    }
    return out + "]}";
}

std::vector<CastSummary> mergeRecentCasts(const std::vector<CastSummary> &older,
                                          const std::vector<CastSummary> &newer)
{
    std::vector<CastSummary> merged;
    // Newer goes first because the first summary kept for a number blocks later ones: older {7, 6}
    // and newer {8, 7} give 8 and 7 from newer, then 6.
    for (const auto *list : {&newer, &older}) {
        for (const CastSummary &cast : *list) {
            const bool seen = std::any_of(merged.begin(), merged.end(), [&cast](const auto &c) {
                return c.number == cast.number;
            });
            // A running entry is not kept, so it cannot hide an ended summary of the same number
            // in the other list.
            if (!cast.running() && !seen)
                merged.push_back(cast);
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const CastSummary &a, const CastSummary &b) {
        return a.number > b.number;
    });
    if (merged.size() > kRecentCastCount)
        merged.resize(kRecentCastCount);
    return merged;
}

RecentCasts::RecentCasts(HistoryService &history, Publish publish)
    : m_publish(std::move(publish))
    , m_self(std::make_shared<RecentCasts *>(this))
{
    m_castEnds = history.castEnds.add([this](const CastSummary &cast) { take({cast}); });
    // The callback holds only a weak pointer: once this object and its m_self are gone, lock()
    // yields null and the answer is ignored.
    history.readCasts([weak = std::weak_ptr<RecentCasts *>(m_self)](std::vector<CastSummary> casts,
                                                                    const QString &error) {
        runGuarded([&] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!error.isEmpty())
                console::writeLine(QStringLiteral("MQTT: the last casts not read: ") + error);
            RecentCasts &recent = **self;
            // Set after a failed read too, otherwise take() would hold back every later cast.
            recent.m_read = true;
            // A cast that ended while the wire log was read is in m_casts and wins.
            recent.m_casts = mergeRecentCasts(casts, recent.m_casts);
            recent.m_publish(recentCastsPayload(recent.m_casts));
        });
    });
}

void RecentCasts::take(const std::vector<CastSummary> &casts)
{
    std::vector<CastSummary> merged = mergeRecentCasts(m_casts, casts);
    if (merged == m_casts && m_read)
        return;
    m_casts = std::move(merged);
    if (m_read)
        m_publish(recentCastsPayload(m_casts));
}

} // namespace kestrow
