#include "history/history_service.h"

#include "calibration/calibration_trail.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/console.h"
#include "gateway/gateway_taps.h"
#include "history/audit_log.h"
#include "history/cast_detector.h"
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_writer.h"
#include "history/raw_stream.h"
#include "preferences/preferences_backend.h"

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QPointer>

#include <algorithm>

namespace kestrow {

namespace {
// Frames wait for the running cast to be taken up from the database at most this many.
constexpr std::size_t kMaxFramesBeforeRestore = 100'000;
} // namespace

HistoryService::HistoryService(HistorySettings settings)
    : m_settings(std::move(settings))
    , m_context(std::make_unique<QObject>())
{
    if (!m_settings.clock)
        m_settings.clock = clock::utcMs;
    m_detector =
        std::make_unique<CastDetector>(m_settings.surfaceThreshold, m_settings.castSettleMs);
    HistoryWriter::Callbacks callbacks;
    callbacks.post = [context = QPointer<QObject>(m_context.get())](std::function<void()> f) {
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(f), Qt::QueuedConnection);
    };
    callbacks.onStatus = [this](RecordingFault fault) { onWriterStatus(fault); };
    callbacks.onRestored = [this](CastDetectorState state) { onCastRestored(std::move(state)); };
    m_writer = std::make_unique<HistoryWriter>(m_settings, callbacks);
    m_reader = std::make_unique<HistoryReader>(HistoryWriter::databasePath(m_settings));
    if (!m_settings.folder.isEmpty())
        m_raw = std::make_unique<RawStreamWriter>(
            QDir(m_settings.folder).filePath(QStringLiteral("raw")), m_settings.rawKeepDays,
            m_settings.clock, [post = callbacks.post](const QString &line) {
                post([line] { console::writeLine(line); });
            });
}

HistoryService::~HistoryService()
{
    stopThreads();
}

void HistoryService::recordFrame(std::int64_t utcMs, double speed, double tension, double depth)
{
    if (m_disposed)
        return;
    const HistoryFrame frame{utcMs, speed, tension, depth};
    if (!m_restored) {
        m_writer->pushFrame(frame);
        if (m_beforeRestore.size() < kMaxFramesBeforeRestore)
            m_beforeRestore.push_back(frame);
        return;
    }
    feedDetector(frame, true);
}

void HistoryService::feedDetector(const HistoryFrame &frame, bool write)
{
    const auto change = m_detector->feed(frame);
    HistoryState next = state();
    if (change == CastDetector::Change::Started) {
        next.castNumber = m_detector->open()->number;
        next.castStartMs = m_detector->open()->startMs;
        next.peakSpeed = frame.speed;
        next.peakTension = frame.tension;
    } else {
        if (change == CastDetector::Change::Ended)
            next.castNumber.reset();
        next.peakSpeed = std::max(next.peakSpeed, frame.speed);
        next.peakTension = std::max(next.peakTension, frame.tension);
    }
    // The frame and what it did to the cast go over in one hand-over.
    const bool castMoved = change != CastDetector::Change::None || m_detector->open();
    const CastSummary *ended =
        change == CastDetector::Change::Ended ? &m_detector->lastEnded() : nullptr;
    if (write)
        m_writer->pushFrame(frame, castMoved ? &m_detector->state() : nullptr, ended);
    else if (castMoved)
        m_writer->pushCast(m_detector->state(), ended);
    try {
        setState(next);
    } catch (const ListenerError &) {
        // Already on the console; the gateway path that records this frame must go on.
    }
    if (change == CastDetector::Change::Started) {
        m_castAlarms = 0;
        castStarts.notify(*m_detector->open());
    }
    if (m_wire && m_detector->open() && m_detector->open()->number != m_wireCast)
        setWire(m_wire);
    if (change == CastDetector::Change::Ended && !castEnds.empty()) {
        // Those who report casts get the wire log's figures with it.
        CastSummary reported = m_detector->lastEnded();
        if (m_castWire && m_castWire->number == reported.number) {
            reported.wire = m_castWire->wire;
            reported.wireAbl = m_castWire->abl;
            reported.wireSwl = m_castWire->swl;
        }
        reported.alarmsRaised = m_castAlarms;
        castEnds.notify(reported);
    }
}

void HistoryService::setWire(std::optional<CastWire> wire)
{
    m_wire = std::move(wire);
    const CastSummary *open = m_detector && m_detector->open() ? &*m_detector->open() : nullptr;
    if (!m_wire || !open || !m_restored || open->number == m_wireCast || m_disposed)
        return;
    m_wireCast = open->number;
    CastWire record = *m_wire;
    record.number = open->number;
    m_castWire = record;
    m_writer->pushCastWire(record);
}

void HistoryService::takeCastNumber(int number, bool running)
{
    if (m_disposed || number < 1)
        return;
    if (!m_restored) {
        m_leaderCast = {number, running};
        return;
    }
    const std::optional<CastSummary> &open = m_detector->open();
    if (!running) {
        // The winch display's cast has ended: ours, if still open, keeps its number until it
        // ends too; the next one follows the winch display's.
        if (!open)
            m_detector->takeNumber(number + 1);
        return;
    }
    if (!open) {
        m_detector->takeNumber(number);
        return;
    }
    if (open->number == number)
        return;
    const int was = open->number;
    m_detector->takeNumber(number);
    m_writer->renumberCast(was, number, m_detector->state());
    HistoryState next = state();
    next.castNumber = number;
    setState(next);
}

void HistoryService::onCastRestored(CastDetectorState restored)
{
    if (m_restored)
        return;
    m_restored = true;
    HistoryState next = state();
    if (restored.open) {
        next.castNumber = restored.open->number;
        next.castStartMs = restored.open->startMs;
        next.peakSpeed = std::max(restored.open->maxPayoutSpeed, restored.open->maxHaulSpeed);
        next.peakTension = restored.open->maxTension;
    }
    m_detector = std::make_unique<CastDetector>(m_settings.surfaceThreshold,
                                                m_settings.castSettleMs, std::move(restored));
    setState(next);
    auto waiting = std::exchange(m_beforeRestore, {});
    for (const HistoryFrame &frame : waiting)
        feedDetector(frame, false);
    if (const auto leader = std::exchange(m_leaderCast, std::nullopt))
        takeCastNumber(leader->first, leader->second);
}

void HistoryService::onWriterStatus(RecordingFault fault)
{
    setState([&] {
        HistoryState next = state();
        next.recordingStopped = fault != RecordingFault::None;
        next.fault = fault;
        return next;
    }());
}

void HistoryService::recordLinkState(const QString &state)
{
    if (!m_disposed)
        m_writer->pushLink(m_settings.clock(), state);
}

void HistoryService::recordCalibration(std::int64_t utcMs, int list, int index, double oldValue,
                                       double newValue)
{
    if (!m_disposed)
        m_writer->pushCalibration({utcMs, list, index, oldValue, newValue});
}

void HistoryService::recordAlarm(std::int64_t utcMs, const QString &alarmId, const QString &name,
                                 AlarmTransition transition, double value, double limit)
{
    if (!m_disposed)
        m_writer->pushAlarm({utcMs, alarmId, name, transition, value, limit});
    // Counted as the wire log counts them: alarms raised while a cast runs, warnings aside.
    if (transition == AlarmTransition::Raised && !alarmId.endsWith(QStringLiteral("warning")) &&
        m_detector && m_detector->open())
        ++m_castAlarms;
}

void HistoryService::recordAudit(const AuditRow &row)
{
    if (!m_disposed)
        m_writer->pushAudit(row);
}

void HistoryService::recordRawLine(std::int64_t utcMs, std::string_view line)
{
    if (!m_disposed && m_raw)
        m_raw->push(utcMs, line);
}

void HistoryService::post(std::function<void()> onLoop)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(onLoop), Qt::QueuedConnection);
}

template<class Result, class Query>
void HistoryService::query(Query query, std::function<void(Result, QString)> done)
{
    if (m_disposed)
        return;
    auto answer = [context = QPointer<QObject>(m_context.get()), done](Result result,
                                                                       QString error) {
        if (context)
            QMetaObject::invokeMethod(
                context.data(), [done, result = std::move(result), error] { done(result, error); },
                Qt::QueuedConnection);
    };
    m_reader->run([query, answer](sql::Db &db) { answer(query(db), {}); },
                  [answer](const QString &error) { answer(Result{}, error); });
}

void HistoryService::readCasts(std::function<void(std::vector<CastSummary>, QString)> done)
{
    query<std::vector<CastSummary>>([](sql::Db &db) { return history_query::casts(db); },
                                    std::move(done));
}

void HistoryService::readCastSeries(int number, int width, std::function<void(CastSeries)> done)
{
    query<CastSeries>(
        [number, width](sql::Db &db) {
            CastSeries series;
            const auto cast = history_query::cast(db, number);
            if (!cast) {
                series.error = QStringLiteral("no cast %1").arg(number);
                return series;
            }
            series.cast = *cast;
            series.columns = history_query::series(db, cast->startMs,
                                                   cast->endMs.value_or(cast->lastFrameMs), width);
            return series;
        },
        std::function<void(CastSeries, QString)>([done](CastSeries series, QString error) {
            if (!error.isEmpty())
                series.error = error;
            done(std::move(series));
        }));
}

void HistoryService::readAlarmEvents(std::int64_t fromMs, std::int64_t toMs,
                                     std::function<void(std::vector<AlarmEvent>, QString)> done)
{
    query<std::vector<AlarmEvent>>(
        [fromMs, toMs](sql::Db &db) { return history_query::alarms(db, fromMs, toMs); },
        std::move(done));
}

void HistoryService::readLatestAudit(int limit,
                                     std::function<void(std::vector<AuditRow>, QString)> done)
{
    query<std::vector<AuditRow>>(
        [limit](sql::Db &db) { return history_query::latestAudit(db, limit); }, std::move(done));
}

void HistoryService::readCalibrationChanges(
    std::int64_t fromMs, std::int64_t toMs,
    std::function<void(std::vector<CalibrationChange>, QString)> done)
{
    query<std::vector<CalibrationChange>>(
        [fromMs, toMs](sql::Db &db) { return history_query::calibration(db, fromMs, toMs); },
        std::move(done));
}

void HistoryService::flush(std::function<void()> done)
{
    if (m_disposed)
        return;
    m_writer->flush(std::move(done));
}

void HistoryService::stopThreads()
{
    if (m_reader)
        m_reader->stop();
    if (m_writer)
        m_writer->stop();
    if (m_raw)
        m_raw->stop();
}

void HistoryService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stopThreads();
    StateNotifier::dispose();
}

namespace {

QString linkKindName(LinkState::Kind kind)
{
    using Kind = LinkState::Kind;
    return kind == Kind::Live      ? QStringLiteral("live")
           : kind == Kind::Waiting ? QStringLiteral("waiting")
           : kind == Kind::Silent  ? QStringLiteral("silent")
                                   : QStringLiteral("disconnected");
}

// The history records what the gateway sends and what the operator commits; it joins the taps
// when it is created, so a history created at start-up records from the first line on.
void followTaps(ProviderRef &ref, HistoryService &history)
{
    auto &gateway = ref.read(gatewayTapsProvider);
    auto &trail = ref.read(calibrationTrailProvider);
    auto &audit = ref.read(auditTrailProvider);
    auto subscriptions = std::make_shared<std::vector<Subscription>>();
    subscriptions->push_back(gateway.lines.add(
        [&history](std::string_view line) { history.recordRawLine(clock::utcMs(), line); }));
    subscriptions->push_back(
        gateway.statusFrames.add([&history](const StatusFrame &frame) {
            history.recordFrame(frame.utcMs, frame.speed, frame.tension, frame.depth);
        }));
    subscriptions->push_back(gateway.linkChanges.add(
        [&history, last = std::optional<LinkState::Kind>()](const LinkState &state) mutable {
            if (last == state.kind) // the seconds of a silence count on; the kind is the change
                return;
            last = state.kind;
            history.recordLinkState(linkKindName(state.kind));
        }));
    subscriptions->push_back(
        trail.commits.add([&history](int list, int index, double old, double value) {
            history.recordCalibration(clock::utcMs(), list, index, old, value);
        }));
    subscriptions->push_back(
        audit.rows.add([&history](const AuditRow &row) { history.recordAudit(row); }));
    ref.onDispose([subscriptions] { subscriptions->clear(); });
}

const QString kRecordingBanner = QStringLiteral("recording");

// Every page tells the operator while nothing is being recorded, and the banner goes the moment
// recording runs again. The flag is shared: the listener list keeps one copy of the lambda and
// the first call below uses another.
void showRecordingStopped(ProviderRef &ref, HistoryService &history)
{
    const auto follow = [&ref, shown = std::make_shared<bool>(false)](const HistoryState &state) {
        if (state.recordingStopped == *shown)
            return;
        *shown = state.recordingStopped;
        BannerNotifier &banners = ref.registry().notifier(bannerProvider);
        if (*shown)
            banners.show(kRecordingBanner, QStringLiteral("记录已停止"), bannerOrder::history);
        else
            banners.hide(kRecordingBanner);
    };
    history.addListener(follow);
    follow(history.state());
}

} // namespace

std::unique_ptr<HistoryService> makeHistoryService(ProviderRef &ref, HistorySettings settings)
{
    auto history = std::make_unique<HistoryService>(std::move(settings));
    // A follower's exports are of the followed winch; its name comes with its state.
    const Config &config = ref.read(configProvider);
    history->setWinch(config.follow.enabled() ? config.follow.winch : config.winch.id,
                      config.winch.name);
    followTaps(ref, *history);
    followWire(ref, *history);
    showRecordingStopped(ref, *history);
    return history;
}

const ValueProvider<HistorySettings> historySettingsProvider{
    "historySettingsProvider", [](ProviderRef &) {
        const QString folder = appDataFolder();
        if (folder.isEmpty())
            console::writeLine(QStringLiteral("History: no data folder; recording stopped"));
        return std::make_unique<HistorySettings>(HistorySettings::forFolder(folder));
    }};

const NotifierProvider<HistoryService> historyProvider{
    "historyProvider",
    [](ProviderRef &ref) { return makeHistoryService(ref, ref.read(historySettingsProvider)); }};

} // namespace kestrow
