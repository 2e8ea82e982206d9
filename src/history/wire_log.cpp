/*
 * Builds CSV text from the casts that a filter takes, in order of cast number. wireLogCsv()
 * collects pointers to the matching casts, sorts those and appends one row each, with small
 * helpers formatting times, numbers and wire names. The pointers refer into the caller's vector,
 * which therefore keeps its own order.
 */
#include "history/wire_log.h"

#include "core/constants.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

std::string utc(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toStdString();
}

// A wire id is 1 to 32 printable characters; one with a comma or a quote is quoted for CSV.
std::string field(const QString &text)
{
    std::string out = text.toStdString();
    if (out.find_first_of(",\"") == std::string::npos)
        return out;
    std::string quoted = "\"";
    // Quotes inside the text are doubled: A"1 becomes "A""1".
    for (char c : out)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

} // namespace

bool WireLogFilter::takes(const CastSummary &cast) const
{
    // A cast without an end is judged by the time of its last frame.
    const std::int64_t end = cast.endMs.value_or(cast.lastFrameMs);
    // Both comparisons are strict, so touching counts as overlap: a cast from 100 to 200 is taken
    // when fromMs is 200.
    if (fromMs && end < *fromMs)
        return false;
    if (toMs && cast.startMs > *toMs)
        return false;
    return wire.isEmpty() || cast.wire == wire;
}

std::string wireLogCsv(const std::vector<CastSummary> &casts, const WireLogFilter &filter)
{
    // The column order here must match the order in which the row below is put together.
    std::string out = "cast,wire,start_utc,end_utc,duration_s,max_payout_m,max_tension_kg,"
                      "max_tension_payout_m,min_safety_factor,max_swl_percent,alarms\n";
    std::vector<const CastSummary *> taken;
    for (const CastSummary &cast : casts)
        if (filter.takes(cast))
            taken.push_back(&cast);
    std::sort(taken.begin(), taken.end(),
              [](const CastSummary *a, const CastSummary *b) { return a->number < b->number; });
    for (const CastSummary *c : taken) {
        const auto factor = c->minSafetyFactor();
        const auto percent = c->maxSwlPercent();
        // An absent end, factor or percentage adds nothing between its commas, which keeps later
        // columns in place. A duration of 3,723,400 ms is written as 3723.4.
        out += std::to_string(c->number) + ',' + field(c->wire) + ',' + utc(c->startMs) + ',' +
               (c->endMs ? utc(*c->endMs) : std::string()) + ',' +
               fixed(static_cast<double>(c->durationMs()) / 1000.0, 1) + ',' +
               fixed(c->maxDepth, 1) + ',' + fixed(c->maxTension, 0) + ',' +
               fixed(c->maxTensionDepth, 1) + ',' + (factor ? fixed(*factor, 2) : std::string()) +
               ',' + (percent ? fixed(*percent, 1) : std::string()) + ',' +
               std::to_string(c->alarmsRaised) + '\n';
    }
    return out;
}

} // namespace kestrow
