#include "support/watchdog.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrow::testing {

namespace {

// A child process attaches gdb to this one: the only way to see the other threads' stacks
// from outside them. Failing that, the abort's core dump is what is left.
void printEveryStack()
{
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "info threads", "-ex",
               "thread apply all bt", static_cast<char *>(nullptr));
        std::fputs("Watchdog: gdb is not available; no stacks\n", stderr);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
}

} // namespace

Watchdog::Watchdog(std::chrono::seconds limit, std::string what)
    : m_what(std::move(what))
    , m_thread([this, limit] { watch(limit); })
{}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_disarmed = true;
    }
    m_done.notify_one();
    m_thread.join();
}

void Watchdog::watch(std::chrono::seconds limit)
{
    std::unique_lock lock(m_mutex);
    if (m_done.wait_for(lock, limit, [this] { return m_disarmed; }))
        return;
    std::fprintf(stderr, "Watchdog: %s still running after %lld s; the stacks of every thread:\n",
                 m_what.c_str(), static_cast<long long>(limit.count()));
    std::fflush(stderr);
    printEveryStack();
    std::abort();
}

} // namespace kestrow::testing
