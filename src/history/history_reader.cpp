/*
 * Answers queries on the wire log: cast lists, minimum and maximum series, alarms and calibration
 * changes. The history_query functions take a connection as an argument and can be used alone;
 * HistoryReader queues jobs with run, and its worker passes them one shared read-only connection
 * in turn. That connection is opened for the first job and again after a job has thrown. A failure
 * is reported through the callback queued with the job.
 */
#include "history/history_reader.h"

#include "history/history_schema.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace kestrow {

namespace history_query {

namespace {

// Adds one sample (or one aggregate's extremes) to the column it falls in.
struct Columns {
    std::int64_t fromMs;
    std::int64_t columnMs;
    int width;
    std::vector<SeriesColumn> out;

    void add(std::int64_t t, double depthMin, double depthMax, double tensionMin, double tensionMax)
    {
        const auto index = std::clamp<std::int64_t>((t - fromMs) / columnMs, 0, width - 1);
        const std::int64_t start = fromMs + index * columnMs;
        // Input comes in time order, so only the last column can match; a column with no samples
        // is left out of the result rather than filled.
        if (out.empty() || out.back().fromMs != start) {
            out.push_back({start, start + columnMs, depthMin, depthMax, tensionMin, tensionMax});
            return;
        }
        SeriesColumn &c = out.back();
        c.depthMin = std::min(c.depthMin, depthMin);
        c.depthMax = std::max(c.depthMax, depthMax);
        c.tensionMin = std::min(c.tensionMin, tensionMin);
        c.tensionMax = std::max(c.tensionMax, tensionMax);
    }
};

} // namespace

sql::Db openReadOnly(const std::string &path)
{
    sql::Db db(path, true);
    return db;
}

namespace {

// A wire log of an earlier version, read by the terminal tool without migrating it.
bool hasCastWires(sql::Db &db)
{
    return db.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'cast_wires'") > 0;
}

// A wire log the writer has not made yet, at a first start: it holds no casts.
bool hasCasts(sql::Db &db)
{
    return db.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'casts'") > 0;
}

} // namespace

std::vector<CastSummary> casts(sql::Db &db)
{
    std::vector<CastSummary> result;
    // Preparing a query on a missing table would fail, so its absence is answered with an empty
    // list.
    if (!hasCasts(db))
        return result;
    // The same flag picks the query and the row decoder, which have to agree on the columns.
    const bool wires = hasCastWires(db);
    sql::Stmt rows(db, wires ? schema::castsWithWireQuery({})
                             : std::string("SELECT * FROM casts ORDER BY number DESC"));
    while (rows.step())
        result.push_back(wires ? schema::castWithWireFromRow(rows) : schema::castFromRow(rows));
    return result;
}

std::optional<CastSummary> cast(sql::Db &db, int number)
{
    const bool wires = hasCastWires(db);
    sql::Stmt row(db, wires ? schema::castsWithWireQuery("casts.number = ?")
                            : std::string("SELECT * FROM casts WHERE number = ?"));
    row.bind(1, number);
    if (!row.step())
        return std::nullopt;
    return wires ? schema::castWithWireFromRow(row) : schema::castFromRow(row);
}

std::vector<SeriesColumn> series(sql::Db &db, std::int64_t fromMs, std::int64_t toMs, int width)
{
    width = std::max(width, 1);
    // Both ends count, hence the + 1, and the column length is rounded up so that width columns
    // cover the range: 0 to 9999 in 3 columns gives a span of 10000 and 3334 ms each. A range with
    // toMs before fromMs counts as 1 ms, which keeps the column length above zero.
    const std::int64_t span = std::max<std::int64_t>(toMs - fromMs + 1, 1);
    Columns columns{fromMs, std::max<std::int64_t>((span + width - 1) / width, 1), width, {}};
    // Columns shorter than a second need full-rate frames. When the range holds none, control
    // falls through to the coarser one-second aggregates.
    if (columns.columnMs < 1000) {
        sql::Stmt rows(db, "SELECT t, depth, tension FROM frames WHERE t BETWEEN ? AND ? "
                           "ORDER BY t, rowid");
        rows.bind(1, fromMs).bind(2, toMs);
        while (rows.step())
            columns.add(rows.integer(0), rows.real(1), rows.real(1), rows.real(2), rows.real(2));
        if (!columns.out.empty())
            return std::move(columns.out);
    }
    // Seconds overlapping the range; each second counts in the column of its start.
    sql::Stmt rows(db, "SELECT s, depth_min, depth_max, tension_min, tension_max FROM seconds "
                       "WHERE s BETWEEN ? AND ? ORDER BY s");
    // Rounds down for negative times too: -1500 gives second -2, which contains it, where plain
    // division would give -1.
    const auto firstSecond = fromMs >= 0 ? fromMs / 1000 : (fromMs - 999) / 1000;
    rows.bind(1, firstSecond).bind(2, toMs / 1000);
    // The first second may start before fromMs, so its time is raised to count in the first
    // column: with fromMs 1500, second 1 is entered at 1500, not 1000.
    while (rows.step())
        columns.add(std::max(rows.integer(0) * 1000, fromMs), rows.real(1), rows.real(2),
                    rows.real(3), rows.real(4));
    return std::move(columns.out);
}

std::vector<AlarmEvent> alarms(sql::Db &db, std::int64_t fromMs, std::int64_t toMs)
{
    std::vector<AlarmEvent> result;
    sql::Stmt rows(db, "SELECT t, alarm_id, name, transition, value, limit_value FROM alarms "
                       "WHERE t >= ? AND t < ? ORDER BY t, rowid");
    rows.bind(1, fromMs).bind(2, toMs);
    while (rows.step()) {
        AlarmEvent e;
        e.utcMs = rows.integer(0);
        const auto text = [&rows](int column) {
            const auto view = rows.text(column);
            return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
        };
        e.alarmId = text(1);
        e.name = text(2);
        // A transition name that is not recognised is read as Raised, so the row still appears in
        // the list.
        e.transition = alarmTransitionFromName(text(3)).value_or(AlarmTransition::Raised);
        e.value = rows.real(4);
        e.limit = rows.real(5);
        result.push_back(std::move(e));
    }
    return result;
}

std::vector<CalibrationChange> calibration(sql::Db &db, std::int64_t fromMs, std::int64_t toMs)
{
    std::vector<CalibrationChange> result;
    sql::Stmt rows(db, "SELECT t, list, idx, old_value, new_value FROM calibration "
                       "WHERE t >= ? AND t < ? ORDER BY t, rowid");
    rows.bind(1, fromMs).bind(2, toMs);
    while (rows.step())
        result.push_back({rows.integer(0), static_cast<int>(rows.integer(1)),
                          static_cast<int>(rows.integer(2)), rows.real(3), rows.real(4)});
    return result;
}

} // namespace history_query

HistoryReader::HistoryReader(std::string path)
    : m_path(std::move(path))
    , m_worker("history reader", std::chrono::milliseconds(0),
               {.ready = [](const Jobs &jobs) { return !jobs.empty(); },
                .work = [this](Jobs &jobs, bool stopping) { runJobs(jobs, stopping); },
                .begin = {},
                .end = [this] { m_db.close(); },
                .fresh = {}})
{
    // Started in the body, when every member exists, because the callbacks use m_path and m_db.
    m_worker.start();
}

HistoryReader::~HistoryReader()
{
    stop();
}

void HistoryReader::run(Job job, OnOpenError onOpenError)
{
    m_worker.fill([&](Jobs &jobs) {
        jobs.emplace_back(std::move(job), std::move(onOpenError));
        return true;
    });
}

QString HistoryReader::noWireLogYet()
{
    return QStringLiteral("no wire log yet");
}

void HistoryReader::stop()
{
    m_worker.stop();
}

void HistoryReader::runJobs(Jobs &jobs, bool stopping)
{
    // A stop drops the jobs still queued; the one running finishes.
    for (auto &next : jobs) {
        // Dropped jobs get neither callback, so a caller must not wait for one after a stop.
        if (stopping || m_worker.stopAsked())
            return;
        try {
            // The connection is kept between jobs. A failed open is reported to this job, and the
            // next one tries again.
            if (!m_db.isOpen())
                m_db = history_query::openReadOnly(m_path);
        } catch (const sql::Error &error) {
            // A missing file gets the fixed text of noWireLogYet(), which tells it apart from a
            // file that exists but does not open.
            next.second(QFile::exists(QString::fromStdString(m_path))
                            ? QString::fromUtf8(error.what())
                            : noWireLogYet());
            continue;
        }
        try {
            next.first(m_db);
        } catch (const std::exception &error) {
            m_db.close(); // opened afresh for the next job
            // The OnOpenError callback also receives failures of the job itself, not only of the
            // open.
            next.second(QString::fromUtf8(error.what()));
        }
    }
}

} // namespace kestrow
