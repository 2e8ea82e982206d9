/*
 * Keeps the login state of the display and runs operations that need a technician, at once or
 * after a PIN check. State changes happen on the event loop; file access after construction and
 * PIN hashing go through toThread() to one worker, whose jobs hand results back with post(). A
 * login passes from runAsTechnician() to login(), the worker and verified(), which starts the idle
 * timer and runs the waiting operation. Reloads of the users file end in loaded(), which may also
 * log someone out. dispose() stops the timer, the watcher and the worker before the base class is
 * disposed.
 */
#include "access/access_service.h"

#include "access/pin_hash.h"
#include "core/console.h"
#include "core/worker_thread.h"

#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kestrow {

// The file thread: users file, lockout file and PIN checks, one job after another.
struct AccessJobs {
    using Jobs = std::vector<std::function<void()>>;
    WorkerThread<Jobs> worker{
        "access files", std::chrono::milliseconds(0),
        WorkerThread<Jobs>::Hooks{[](const Jobs &jobs) { return !jobs.empty(); },
                                  [](Jobs &jobs, bool) {
                                      // Jobs run in the order they were handed over, so a read
                                      // queued after a write finds what that write left.
                                      for (auto &job : jobs)
                                          job();
                                  },
                                  {},
                                  {},
                                  {}}};
};

AccessNotifier::AccessNotifier(Options options)
    : m_options(std::move(options))
    , m_context(std::make_unique<QObject>())
    , m_idleTimer(std::make_unique<QTimer>())
    , m_jobs(std::make_unique<AccessJobs>())
{
    m_jobs->worker.start();
    m_idleTimer->setInterval(1000);
    // The timer is only set up here; verified() starts it at login, and a logout stops it.
    QObject::connect(m_idleTimer.get(), &QTimer::timeout, m_context.get(),
                     [this] { runGuarded([this] { checkIdle(); }); });
    if (!m_options.folder.isEmpty()) {
        // The terminal adds and removes users while the display runs; its atomic replacement
        // shows as a change of the folder.
        m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{m_options.folder});
        // The lockout file is in the same folder, so a change to it may cause a reload too;
        // loaded() then leaves the lockout in the state alone.
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_context.get(),
                         [this] { runGuarded([this] { reload(); }); });
    }
    // Read once here, before any tap can ask whether a page is locked (as the stored look is
    // read before the first frame): two small files. Later reads and every write go to the
    // file thread.
    const QString folder = m_options.folder;
    // The error text matters: without it an empty user list would make open() true and unlock
    // everything.
    UsersContent users = folder.isEmpty() ? UsersContent{{}, QStringLiteral("no data folder")}
                                          : readUsersFile(usersFilePath(folder));
    LockoutContent lockout =
        folder.isEmpty()
            ? LockoutContent{}
            : readLockoutFile(lockoutFilePath(folder), m_options.utcMs(), m_options.limits);
    loaded(std::move(users), std::move(lockout));
}

AccessNotifier::~AccessNotifier()
{
    // Needed for a notifier destroyed without dispose(): jobs capture this, so the thread must end
    // first.
    m_jobs->worker.stop();
}

// Called from the worker to get back to the event loop. Qt drops a queued call whose context
// object is gone, so nothing runs on a destroyed notifier.
void AccessNotifier::post(std::function<void()> onLoop)
{
    QMetaObject::invokeMethod(
        m_context.get(), [onLoop = std::move(onLoop)] { runGuarded(onLoop); },
        Qt::QueuedConnection);
}

// A job must carry copies of what it needs and leave state() and m_users alone, since the event
// loop may change them meanwhile.
void AccessNotifier::toThread(std::function<void()> job)
{
    m_jobs->worker.fill([&](AccessJobs::Jobs &jobs) {
        jobs.push_back(std::move(job));
        return true;
    });
}

void AccessNotifier::loaded(UsersContent content, LockoutContent lockout)
{
    const bool first = !state().loaded;
    // Reported only when the text changes, so repeated reloads of the same unreadable file print
    // one line.
    if (!content.error.isEmpty() && content.error != state().usersError)
        console::writeLine(QStringLiteral("Access: users file cannot be read (%1); the "
                                          "technicians' functions stay locked")
                               .arg(content.error));
    if (first && !lockout.error.isEmpty())
        console::writeLine(QStringLiteral("Access: %1; logins locked").arg(lockout.error));
    m_users = std::move(content.users);
    AccessState next = state();
    next.loaded = true;
    next.usersError = content.error;
    next.names.clear();
    for (const User &user : m_users)
        next.names.append(user.name);
    // Reloads pass an empty LockoutContent; taking it over would end a running lockout.
    if (first)
        next.lockout = lockout.state;
    // An unreadable file also logs the user out, because their right to be there can no longer be
    // confirmed.
    const bool stillThere = next.usersError.isEmpty() && next.names.contains(next.user);
    if (!next.user.isEmpty() && !stillThere) {
        next.user.clear();
        next.role = Role::Operator;
        m_idleTimer->stop();
    }
    if (first) {
        initState(next);
        return;
    }
    setState(next);
    // The last user was removed at the terminal while the login waited: open, as before users.
    if (state().open() && state().loginOpen) {
        // m_pending is emptied and the login closed before the operation runs, so an operation
        // that calls runAsTechnician() again does not find itself still waiting.
        auto operation = std::exchange(m_pending, {});
        setLoginOpen(false);
        if (operation)
            operation();
    }
}

void AccessNotifier::runAsTechnician(std::function<void()> operation)
{
    if (state().open() || !state().user.isEmpty()) {
        operation();
        return;
    }
    // One operation waits at a time; a second request replaces the first.
    m_pending = std::move(operation);
    setLoginOpen(true);
    // Picks up users changed since the last read. If none are left, loaded() closes the login and
    // runs the operation without a PIN.
    reload();
}

void AccessNotifier::setLoginOpen(bool open)
{
    AccessState next = state();
    next.loginOpen = open;
    // A login opened again must not show the refusal of an earlier one.
    next.lastFailed = false;
    setState(next);
}

std::int64_t AccessNotifier::lockoutLeftMs() const
{
    // The qualifier is required: inside the class the bare name finds this member, which hides the
    // free function.
    return kestrow::lockoutLeftMs(state().lockout, m_options.utcMs(), m_options.limits);
}

void AccessNotifier::login(const QString &name, const QString &pin)
{
    // One check at a time: a second tap while a PIN is being verified is ignored.
    if (state().verifying || !state().loginOpen)
        return;
    const auto found =
        std::find_if(m_users.begin(), m_users.end(), [&](const User &u) { return u.name == name; });
    // These cases skip the hash check and go straight to the refusal, so outside a lockout an
    // unknown name counts as a failure too.
    if (lockoutLeftMs() > 0 || found == m_users.end() || !state().usersError.isEmpty()) {
        verified(name, false); // a right PIN during a lockout is refused like a wrong one
        return;
    }
    AccessState next = state();
    next.verifying = true;
    setState(next);
    // The hash is copied because a reload may replace m_users, and with it what found points to,
    // before the job runs.
    toThread([this, name, hash = found->pinHash, pin] {
        const bool match = verifyPin(hash, pin);
        post([this, name, match] { verified(name, match); });
    });
}

void AccessNotifier::verified(const QString &name, bool match)
{
    const std::int64_t now = m_options.utcMs();
    AccessState next = state();
    next.verifying = false;
    // Looked up again, as a reload may have removed the user or changed the role while the PIN was
    // being checked.
    const auto found =
        std::find_if(m_users.begin(), m_users.end(), [&](const User &u) { return u.name == name; });
    if (match && found != m_users.end() && lockoutLeftMs() == 0) {
        next.user = name;
        next.role = found->role;
        next.loginOpen = false;
        next.lastFailed = false;
        const LockoutState before = next.lockout;
        next.lockout = afterSuccess(before);
        // The state must change before record(), which takes the row's user and role from it.
        setState(next);
        console::writeLine(QStringLiteral("Access: %1 logged in").arg(name));
        record(QStringLiteral("login"), name, {}, {});
        // A login with no failures before it leaves the lockout equal and writes nothing; after
        // two wrong PINs the count goes from 2 to 0 and is stored.
        if (next.lockout != before)
            storeLockout();
        // Must come before the timer is of use: with an old m_lastActivityMs the first tick would
        // log the user out again.
        noteActivity();
        m_idleTimer->start();
        const QString path = usersFilePath(m_options.folder);
        // A failed write is only reported on the console; the login stands.
        toThread([path, name, now] {
            const QString error = changeUsersFile(path, [&](std::vector<User> &users) {
                for (User &user : users)
                    if (user.name == name)
                        user.lastLoginMs = now;
                return QString();
            });
            if (!error.isEmpty())
                console::writeLine(QStringLiteral("Access: last login not stored: %1").arg(error));
        });
        // Runs last, when the state already shows the user, so a nested runAsTechnician() goes
        // ahead at once.
        if (auto operation = std::exchange(m_pending, {}))
            operation();
        return;
    }
    // Taken before setState(), since lockoutLeftMs() reads the state. The failure that starts the
    // lockout finds false here and gets a lockout row; later ones during it find true and add only
    // login_failed.
    const bool wasLocked = lockoutLeftMs() > 0;
    next.lockout = afterFailure(next.lockout, now, m_options.limits);
    next.lastFailed = true;
    setState(next);
    console::writeLine(QStringLiteral("Access: login refused for %1").arg(name));
    record(QStringLiteral("login_failed"), name, {}, {});
    if (!wasLocked && lockoutLeftMs() > 0) {
        console::writeLine(
            QStringLiteral("Access: logins locked for %1 s").arg(m_options.limits.lockoutS));
        record(QStringLiteral("lockout"), {}, {}, QString::number(m_options.limits.lockoutS));
    }
    storeLockout();
}

void AccessNotifier::storeLockout()
{
    if (m_options.folder.isEmpty())
        return;
    // The lockout is copied now, and the worker keeps the order, so the newest count is written
    // last.
    toThread([path = lockoutFilePath(m_options.folder), lockout = state().lockout] {
        if (const QString error = writeLockoutFile(path, lockout); !error.isEmpty())
            console::writeLine(QStringLiteral("Access: lockout not stored: %1").arg(error));
    });
}

void AccessNotifier::cancelLogin()
{
    m_pending = {};
    if (state().loginOpen)
        setLoginOpen(false);
}

void AccessNotifier::logout()
{
    if (!state().user.isEmpty())
        signedOut(QStringLiteral("logout"));
}

void AccessNotifier::signedOut(const QString &action)
{
    // Recorded before the state is cleared, or the row would name the operator and not the user
    // who leaves.
    record(action, state().user, {}, {});
    console::writeLine(QStringLiteral("Access: %1 logged out%2")
                           .arg(state().user, action == QLatin1String("idle_logout")
                                                  ? QStringLiteral(" (idle)")
                                                  : QString()));
    m_idleTimer->stop();
    AccessState next = state();
    next.user.clear();
    next.role = Role::Operator;
    setState(next);
}

void AccessNotifier::noteActivity()
{
    // Idleness uses the steady clock, so setting the wall clock neither logs anyone out nor keeps
    // them in.
    m_lastActivityMs = m_options.steadyMs();
}

void AccessNotifier::checkIdle()
{
    // With a limit of 120 s and a tick each second, the logout comes at the first tick at or after
    // 120 s.
    if (state().user.isEmpty() ||
        !idleExpired(m_lastActivityMs, m_options.steadyMs(), m_options.limits))
        return;
    signedOut(QStringLiteral("idle_logout"));
    if (onIdleLogout)
        onIdleLogout();
}

void AccessNotifier::record(const QString &action, const QString &target, const QString &oldValue,
                            const QString &newValue)
{
    // Without a trail the row is dropped and the action itself goes on.
    if (!m_options.trail)
        return;
    const AuditRow row{m_options.utcMs(), state().user, roleName(state().role), action, target,
                       oldValue,          newValue};
    m_options.trail->rows.notify(row);
}

void AccessNotifier::reload()
{
    if (m_options.folder.isEmpty())
        return;
    toThread([this, path = usersFilePath(m_options.folder)] {
        UsersContent users = readUsersFile(path);
        // mutable lets the content be moved into loaded() without a copy, so this call can serve
        // only once.
        post([this, users = std::move(users)]() mutable {
            loaded(std::move(users), LockoutContent{});
        });
    });
}

void AccessNotifier::flush(std::function<void()> done)
{
    // done takes the same way as other results, worker then event loop, so after reload() and
    // flush(done), loaded() has run before done.
    toThread([this, done = std::move(done)] { post(done); });
}

void AccessNotifier::dispose()
{
    // The timer and the watcher go first, so neither can hand over work while the thread is being
    // stopped.
    m_idleTimer->stop();
    m_watcher.reset();
    m_jobs->worker.stop();
    StateNotifier::dispose();
}

} // namespace kestrow
