#pragma once

#include "access/access_rules.h"
#include "access/audit_row.h"
#include "access/users_file.h"
#include "core/registry.h"
#include "core/state_notifier.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QFileSystemWatcher;
class QTimer;

namespace kestrow {

struct AccessJobs;

/// Who may change what governs safety on this display, right now. Value equality.
struct AccessState {
    bool loaded = false; ///< the users file has been read
    QString usersError;  ///< the users file cannot be read: the technicians' functions stay locked
    QStringList names;   ///< technicians and administrators, in the file's order
    QString user;        ///< who is logged in; empty for the operator
    Role role = Role::Operator;
    bool loginOpen = false;  ///< "技术员登录" is shown
    bool verifying = false;  ///< a PIN is being checked
    bool lastFailed = false; ///< the last PIN was refused
    LockoutState lockout;

    bool anyUsers() const { return !names.isEmpty(); }
    /// Whether what governs safety may be changed now without a login.
    bool open() const { return loaded && usersError.isEmpty() && !anyUsers(); }
    bool operator==(const AccessState &) const = default;
};

/// Logins, lockouts and idle logout, the users file and the lockout file (both read and written
/// on a thread of their own, PINs verified there too) and the audit rows of what happens here.
class AccessNotifier : public StateNotifier<AccessState> {
public:
    struct Options {
        QString folder; ///< where users.json and login_lockout.json are; empty: none can be read
        AccessLimits limits;
        std::function<std::int64_t()> utcMs;    ///< the wall clock (lockouts, audit rows)
        std::function<std::int64_t()> steadyMs; ///< the clock of idleness
        AuditTrail *trail = nullptr;
    };

    explicit AccessNotifier(Options options);
    ~AccessNotifier() override;

    /// Runs operation at once while the technicians' functions are open or a technician is
    /// logged in; otherwise opens "技术员登录" and runs it after a right PIN (a cancelled login
    /// drops it).
    void runAsTechnician(std::function<void()> operation);
    /// Checks the PIN of the chosen user off the event loop; the answer changes the state.
    void login(const QString &name, const QString &pin);
    void cancelLogin();
    /// The "退出" button.
    void logout();
    /// A touch anywhere: the idle time starts again.
    void noteActivity();
    /// Logs out once the display has been idle for idle_logout_s; a timer asks every second.
    void checkIdle();
    std::int64_t lockoutLeftMs() const;
    const AccessLimits &limits() const { return m_options.limits; }

    /// Adds one audit row by whoever is logged in now (the operator when no one is).
    void record(const QString &action, const QString &target, const QString &oldValue,
                const QString &newValue);
    /// Reads the users file again (the terminal may have changed it).
    void reload();
    /// Runs done on the event loop once everything handed to the file thread so far is done.
    void flush(std::function<void()> done);
    /// Says "已自动退出" for a few seconds when set; the entry's creation sets it.
    std::function<void()> onIdleLogout;

    void dispose() override;

private:
    void post(std::function<void()> onLoop);
    void toThread(std::function<void()> job);
    void loaded(UsersContent content, LockoutContent lockout);
    void verified(const QString &name, bool match);
    void signedOut(const QString &action);
    void storeLockout();
    void setLoginOpen(bool open);

    Options m_options;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QTimer> m_idleTimer;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::function<void()> m_pending;
    std::int64_t m_lastActivityMs = 0;
    std::vector<User> m_users;          // as last read; the hashes stay off the published state
    std::unique_ptr<AccessJobs> m_jobs; // last: its thread ends before the members it uses go
};

/// The clocks logins run by: the wall clock for lockouts and audit rows, the steady one for
/// idleness. Tests override this, never accessProvider, so they run the display's own wiring.
struct AccessClocks {
    std::function<std::int64_t()> utcMs;
    std::function<std::int64_t()> steadyMs;
};
extern const ValueProvider<AccessClocks> accessClocksProvider;

/// The access entry: users.json and login_lockout.json in the preferences folder, the limits of
/// `[access]`, the clocks of accessClocksProvider, "已自动退出" when it idles out, and the
/// calibration table's commits audited as they happen.
extern const NotifierProvider<AccessNotifier> accessProvider;

/// The one way for any page to run an operation that governs safety: refused on a display that
/// follows another's winch; run at once while it is open or a technician is logged in; else after
/// "技术员登录" with a right PIN.
void runAsTechnician(Registry &registry, std::function<void()> operation);

/// Adds one audit row for a change by whoever is logged in (action as in auditActions()).
void recordAudit(Registry &registry, const QString &action, const QString &target,
                 const QString &oldValue, const QString &newValue);

} // namespace kestrow
