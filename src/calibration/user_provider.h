#pragma once

#include "calibration/user_data.h"
#include "core/registry.h"
#include "core/state_notifier.h"

#include <QFuture>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

template<class T>
class QFutureWatcher;

namespace kestrow {

struct CalibrationTrail;

/// Holds the main screen's page and the calibration table; loads the table once from the
/// preferences store, and saves all of it after every change. While the newest save has not
/// reached the disk the record's saveFailed is true, and a failed save is retried.
class UserController : public StateNotifier<UserData> {
public:
    /// Builds the first record, which starts the load.
    UserController();
    /// A followed display's table: nothing is loaded or saved here, and edits are refused.
    struct LeaderTable {};
    explicit UserController(LeaderTable);
    ~UserController() override;

    /// Stops the retry of a failed save and drops the listeners.
    void dispose() override;

    /// The initial record: page 0 and two lists of zeros. Starts the load the first time.
    UserData build();

    /// Shows the next of the four pages.
    void updatePage();

    /// Sets entry index (0 to 15) of para1, writes the console lines and saves the table.
    void updateValue1(qint64 index, double value);
    /// The same on para2.
    void updateValue2(qint64 index, double value);

    /// Shows the followed display's table (a LeaderTable controller only); each entry that
    /// changed after the first table goes to the trail, as a commit here would.
    void showLeaderTable(std::vector<double> para1, std::vector<double> para2);

    /// Where each commit is reported for the audit trail; the registry entry sets it.
    void setTrail(CalibrationTrail *trail) { m_trail = trail; }

    /// How long a failed save waits before it is tried again (5 s); tests shorten it.
    static void setSaveRetryInterval(std::chrono::milliseconds interval);

private:
    enum class Load { Pending, Done, Failed, Leader };

    void _loadConfig();
    void _saveConfig();
    void applyLoaded(const QString &error);
    void updateValue(int list, qint64 index, double value);
    void watchSave(const QFuture<void> &written);

    CalibrationTrail *m_trail = nullptr;
    bool _loadStarted = false;
    bool m_leaderTableShown = false;
    Load m_load = Load::Pending;
    // Watches the newest save; a failed one is tried again when the timer fires.
    std::unique_ptr<QFutureWatcher<void>> m_saveWatch;
    QTimer m_retry;
    // Lets the load's continuation notice that the controller has gone.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

/// The registry entry of the calibration table and the page index.
extern const NotifierProvider<UserController> userProvider;

} // namespace kestrow
