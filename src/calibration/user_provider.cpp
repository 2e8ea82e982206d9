#include "calibration/user_provider.h"

#include "calibration/calibration_trail.h"

#include "calibration/calibration_load.h"
#include "core/banner_provider.h"
#include "core/console.h"
#include "core/constants.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <QFutureWatcher>

#include <utility>
#include <vector>

namespace kestrow {
namespace {

constexpr int kPageCount = 4;
const QString kSaveBanner = QStringLiteral("save");

std::chrono::milliseconds &saveRetryInterval()
{
    static std::chrono::milliseconds interval{5000};
    return interval;
}

} // namespace

const ValueProvider<CalibrationTrail> calibrationTrailProvider{
    "calibrationTrailProvider", [](ProviderRef &) { return std::make_unique<CalibrationTrail>(); }};

const NotifierProvider<UserController> userProvider{
    "userProvider", [](ProviderRef &ref) {
        auto controller = std::make_unique<UserController>();
        controller->setTrail(&ref.read(calibrationTrailProvider));
        // Every page tells the operator that the table on disk is not the one shown. The banner
        // stack is first read when there is something to show; the flag is shared because the
        // listener list keeps a copy of the lambda.
        controller->addListener(
            [&ref, shown = std::make_shared<bool>(false)](const UserData &data) {
                if (data.saveFailed == *shown)
                    return;
                *shown = data.saveFailed;
                BannerNotifier &banners = ref.registry().notifier(bannerProvider);
                if (*shown)
                    banners.show(kSaveBanner, QStringLiteral("参数未保存"), bannerOrder::save);
                else
                    banners.hide(kSaveBanner);
            });
        return controller;
    }};

UserController::UserController()
{
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, [this] {
        if (state().saveFailed && m_load == Load::Done)
            runGuarded([this] { _saveConfig(); });
    });
    initState(build());
}

UserController::UserController(LeaderTable)
{
    _loadStarted = true;
    m_load = Load::Leader;
    initState(UserData{});
}

UserController::~UserController() = default;

void UserController::showLeaderTable(std::vector<double> para1, std::vector<double> para2)
{
    const auto count = static_cast<size_t>(kParaCount);
    if (m_load != Load::Leader || para1.size() != count || para2.size() != count)
        return;
    const UserData previous = state();
    setState(
        state().copyWith({.para1 = std::make_shared<const std::vector<double>>(std::move(para1)),
                          .para2 = std::make_shared<const std::vector<double>>(std::move(para2))}));
    if (!std::exchange(m_leaderTableShown, true) || !m_trail)
        return; // the first table is where this display starts, not a change
    for (int list = 1; list <= 2; ++list) {
        const auto &was = list == 1 ? *previous.para1 : *previous.para2;
        const auto &now = list == 1 ? *state().para1 : *state().para2;
        for (size_t i = 0; i < now.size(); ++i)
            if (!(was[i] == now[i]))
                m_trail->commits.notify(list, static_cast<int>(i), was[i], now[i]);
    }
}

void UserController::dispose()
{
    // Nothing is saved after teardown: the store's handle goes with the application.
    m_retry.stop();
    m_saveWatch.reset();
    StateNotifier::dispose();
}

void UserController::setSaveRetryInterval(std::chrono::milliseconds interval)
{
    saveRetryInterval() = interval;
}

UserData UserController::build()
{
    if (!_loadStarted) {
        _loadStarted = true;
        _loadConfig();
    }
    return UserData{};
}

void UserController::_loadConfig()
{
    SPUtil::init([alive = std::weak_ptr<char>(m_alive), this](const QString &error) {
        if (alive.expired())
            return;
        // Nobody waits for the load: a failure ends it here, reported like an uncaught error.
        try {
            applyLoaded(error);
        } catch (const ListenerError &) {
            // each listener's failure has been reported already
        } catch (const std::exception &failure) {
            console::reportUnhandled(QString::fromUtf8(failure.what()));
        }
    });
}

void UserController::applyLoaded(const QString &error)
{
    const PreferencesStore *prefs = SPUtil::prefs();
    if (!error.isEmpty() || !prefs) {
        m_load = Load::Failed;
        console::reportUnhandled(error.isEmpty() ? QStringLiteral("no preferences store") : error);
        return;
    }
    LoadedCalibration table = loadCalibration(*prefs);
    m_load = Load::Done;
    setState(state().copyWith(
        {.para1 = std::make_shared<const std::vector<double>>(std::move(table.para1)),
         .para2 = std::make_shared<const std::vector<double>>(std::move(table.para2)),
         .saveFailed = false}));
    if (table.defaultsApplied) {
        // The defaults go to the disk with the flag, in the same write: a restart shows exactly
        // this table, and a crash leaves either nothing or both.
        SPUtil::setBool();
        _saveConfig();
    }
}

void UserController::updatePage()
{
    const qint64 next = (state().page + 1) % kPageCount;
    setState(state().copyWith({.page = next < 0 ? next + kPageCount : next}));
}

void UserController::updateValue1(qint64 index, double value)
{
    updateValue(1, index, value);
}

void UserController::updateValue2(qint64 index, double value)
{
    updateValue(2, index, value);
}

void UserController::updateValue(int list, qint64 index, double value)
{
    if (m_load == Load::Leader) {
        console::writeLine(QStringLiteral("Calibration value not changed: a remote display shows "
                                          "the winch's own table"));
        return;
    }
    console::writeLine(QStringLiteral("in user_provider ") + QString::number(index) + u' ' +
                       numberText(value));
    if (index < 0 || index >= kParaCount) {
        console::reportUnhandled(QStringLiteral("RangeError: index %1 is not in 0 to %2")
                                     .arg(index)
                                     .arg(kParaCount - 1));
        return;
    }
    const ParaList &current = list == 1 ? state().para1 : state().para2;
    auto copy = std::make_shared<std::vector<double>>(*current);
    const double old = (*copy)[static_cast<size_t>(index)];
    (*copy)[static_cast<size_t>(index)] = value;
    setState(list == 1 ? state().copyWith({.para1 = std::move(copy)})
                       : state().copyWith({.para2 = std::move(copy)}));
    if (m_trail)
        m_trail->commits.notify(list, static_cast<int>(index), old, value);

    const std::vector<double> &published = list == 1 ? *state().para1 : *state().para2;
    for (size_t i = 0; i < published.size(); ++i) {
        console::writeLine(QStringLiteral("xxy ") + QString::number(i) + u' ' +
                           numberText(published[i]));
    }
    _saveConfig();
}

void UserController::_saveConfig()
{
    if (m_load == Load::Leader)
        return; // the followed display keeps its own table
    // Saving a table that was never loaded would replace the stored one with zeros.
    if (m_load != Load::Done) {
        console::writeLine(m_load == Load::Pending
                               ? QStringLiteral("Calibration save held back: the stored table "
                                                "has not been loaded yet")
                               : QStringLiteral("Calibration save held back: the stored table "
                                                "could not be loaded"));
        setState(state().copyWith({.saveFailed = true}));
        return;
    }
    PreferencesStore *prefs = SPUtil::prefs();
    if (!prefs) { // released at exit
        console::writeLine(QStringLiteral("Calibration save held back: no preferences store"));
        return;
    }
    m_retry.stop();
    QFuture<void> written;
    for (qint64 i = 0; i < kParaCount; ++i) {
        const UserData &data = state();
        prefs->setDouble(calibrationKey("para1_", i), (*data.para1)[static_cast<size_t>(i)]);
        written =
            prefs->setDouble(calibrationKey("para2_", i), (*data.para2)[static_cast<size_t>(i)]);
    }
    watchSave(written);
}

void UserController::watchSave(const QFuture<void> &written)
{
    // Only the newest save tells whether the table on disk is the one in memory.
    m_saveWatch = watchWrite(written, [this](bool failed) {
        if (failed)
            m_retry.start(saveRetryInterval());
        runGuarded([&] { setState(state().copyWith({.saveFailed = failed})); });
    });
}

} // namespace kestrow
