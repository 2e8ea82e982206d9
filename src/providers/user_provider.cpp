/*
 * Holds the two calibration lists and the current page, and carries them between the preferences
 * store and the listeners. Construction publishes a default record and starts one load;
 * applyLoaded() later replaces both lists in a single state change. An edit copies one list,
 * publishes the new record, tells the calibration observer and then saves the whole table. The
 * load state m_load links the two paths: saving stays blocked until a load has succeeded, while
 * edits are still published.
 */
#include "providers/user_provider.h"

#include "constants.h"
#include "services/console.h"
#include "services/preferences_store.h"
#include "services/sp_util.h"

#include <array>
#include <vector>

namespace kestrow {
namespace {

// Pages run from 0 to 3; updatePage() wraps within them.
constexpr int kPageCount = 4;

struct FirstRunDefault {
    double para1;
    double para2;
};
// Entries 0 to 4: encoder, tension, system, second encoder, second tension.
constexpr std::array<FirstRunDefault, 5> kFirstRunDefaults{
    {{1280, 10000}, {1, 0}, {0, 0}, {1280, 10000}, {1, 0}}};

// Both bounds are allowed values. A value outside them is replaced, not clamped: with {2, 100000,
// 1280}, 2 stays and 1 becomes 1280, not 2.
struct Range {
    double lowest;
    double highest;
    double replacement;
};
constexpr Range kPara1Entry0{2, 100000, 1280};
constexpr Range kPara2Entry0{5000, 15000, 10000};

void checkRange(double &value, const Range &range)
{
    // Two ordered comparisons: NaN fails both and stays.
    if (value < range.lowest || value > range.highest)
        value = range.replacement;
}

QString key(const char *prefix, qint64 index)
{
    return QLatin1String(prefix) + QString::number(index);
}

// A wrongly typed entry must not cost the rest of the table: it reads as absent.
double readEntry(const PreferencesStore &prefs, const QString &name)
{
    try {
        return prefs.getDouble(name).value_or(0.0);
    } catch (const PreferencesTypeError &error) {
        console::writeLine(QStringLiteral("Calibration load: %1; read as absent")
                               .arg(QString::fromUtf8(error.what())));
        return 0.0;
    }
}

} // namespace

namespace {
// The function-local static is built on first use, so setting the observer does not depend on the
// initialization order of other globals. It starts as an empty function, which tests false at the
// call site.
std::function<void(int, int, double, double)> &calibrationObserver()
{
    static std::function<void(int, int, double, double)> observer;
    return observer;
}
} // namespace

void setCalibrationObserver(std::function<void(int, int, double, double)> observer)
{
    calibrationObserver() = std::move(observer);
}

const NotifierProvider<UserController> userProvider{
    "userProvider", [](ProviderRef &) { return std::make_unique<UserController>(); }};

UserController::UserController()
{
    initState(build());
}

UserData UserController::build()
{
    // The flag is set before the load starts, so running build() again returns a fresh default
    // record without starting a second load.
    if (!_loadStarted) {
        _loadStarted = true;
        _loadConfig();
    }
    return UserData{};
}

void UserController::_loadConfig()
{
    // The callback can outlive this controller. The weak pointer expires with m_alive, so it must
    // be tested before any member is touched through the captured this.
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
    // The values are gathered in local lists, so listeners never see a half-filled table. An entry
    // missing from the store stays 0.0.
    std::vector<double> para1(kParaCount, 0.0);
    std::vector<double> para2(kParaCount, 0.0);
    for (qint64 i = 0; i < kParaCount; ++i) {
        para1[static_cast<size_t>(i)] = readEntry(*prefs, key("para1_", i));
        para2[static_cast<size_t>(i)] = readEntry(*prefs, key("para2_", i));
    }
    // A flag of the wrong type leaves this false, so the table is then treated as a first run.
    bool initialized = false;
    try {
        initialized = SPUtil::getBool();
    } catch (const PreferencesTypeError &typeError) {
        console::writeLine(QStringLiteral("Calibration load: %1; read as absent")
                               .arg(QString::fromUtf8(typeError.what())));
    }
    if (!initialized) {
        SPUtil::setBool();
        // The defaults overwrite whatever was read for entries 0 to 4; later entries keep their
        // stored value or 0.0.
        for (size_t i = 0; i < kFirstRunDefaults.size(); ++i) {
            para1[i] = kFirstRunDefaults[i].para1;
            para2[i] = kFirstRunDefaults[i].para2;
        }
    }
    // Only entry 0 of each list is checked, and after the defaults are in. An absent entry 0 reads
    // as 0.0, is below both ranges and so becomes 1280 and 10000.
    checkRange(para1[0], kPara1Entry0);
    checkRange(para2[0], kPara2Entry0);
    // Set before publishing, so a listener that edits a value in response can already save it.
    m_load = Load::Done;
    setState(
        state().copyWith({.para1 = std::make_shared<const std::vector<double>>(std::move(para1)),
                          .para2 = std::make_shared<const std::vector<double>>(std::move(para2))}));
}

void UserController::updatePage()
{
    // The remainder keeps the sign of the page, so the next line shifts a negative one: page 3
    // gives 0, and page -3 gives -2, then 2.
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
    console::writeLine(QStringLiteral("in user_provider ") + QString::number(index) + u' ' +
                       numberText(value));
    // A bad index is reported and dropped before the state, the observer or the store is touched.
    if (index < 0 || index >= kParaCount) {
        console::reportUnhandled(QStringLiteral("RangeError: index %1 is not in 0 to %2")
                                     .arg(index)
                                     .arg(kParaCount - 1));
        return;
    }
    const ParaList &current = list == 1 ? state().para1 : state().para2;
    // Published lists are shared and constant, so the edit goes into a fresh copy; a record that
    // someone still holds keeps its old values.
    auto copy = std::make_shared<std::vector<double>>(*current);
    const double old = (*copy)[static_cast<size_t>(index)];
    (*copy)[static_cast<size_t>(index)] = value;
    setState(list == 1 ? state().copyWith({.para1 = std::move(copy)})
                       : state().copyWith({.para2 = std::move(copy)}));
    // Called after the new record is out, with list number 1 or 2 and the value before and after
    // the edit.
    if (calibrationObserver())
        calibrationObserver()(list, static_cast<int>(index), old, value);

    // Read back from the state, because the local copy was moved into the record.
    const std::vector<double> &published = list == 1 ? *state().para1 : *state().para2;
    for (size_t i = 0; i < published.size(); ++i) {
        console::writeLine(QStringLiteral("xxy ") + QString::number(i) + u' ' +
                           numberText(published[i]));
    }
    _saveConfig();
}

void UserController::_saveConfig()
{
    // Saving a table that was never loaded would replace the stored one with zeros.
    if (m_load != Load::Done) {
        console::writeLine(m_load == Load::Pending
                               ? QStringLiteral("Calibration save held back: the stored table "
                                                "has not been loaded yet")
                               : QStringLiteral("Calibration save held back: the stored table "
                                                "could not be loaded"));
        return;
    }
    PreferencesStore *prefs = SPUtil::prefs();
    if (!prefs) { // released at exit
        console::writeLine(QStringLiteral("Calibration save held back: no preferences store"));
        return;
    }
    const UserData &data = state();
    for (qint64 i = 0; i < kParaCount; ++i) {
        prefs->setDouble(key("para1_", i), (*data.para1)[static_cast<size_t>(i)]);
        prefs->setDouble(key("para2_", i), (*data.para2)[static_cast<size_t>(i)]);
    }
}

} // namespace kestrow
