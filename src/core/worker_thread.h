#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <pthread.h>

namespace kestrow {

/// What the file and database threads (the history's writer, reader and raw stream, the
/// preferences writer) share: an inbox that the event loop fills under a lock, and a thread of
/// their own that takes the whole inbox when it is ready, when the period has passed or when a
/// stop is asked, and works on it off the lock. The work that follows a stop is told so, and is
/// the last. Nothing here touches Qt's event dispatchers, so the owner may start and stop it at
/// any moment of the application's life.
template<class Inbox>
class WorkerThread {
public:
    struct Hooks {
        /// Whether the inbox is worth waking for before the period ends; under the lock.
        std::function<bool(const Inbox &)> ready;
        /// Works on a taken inbox, on the thread, off the lock.
        std::function<void(Inbox &taken, bool stopping)> work;
        /// Runs on the thread before the first take and after the last work.
        std::function<void()> begin;
        std::function<void()> end;
        /// Makes the inbox that replaces a taken one, under the lock; an empty one when unset.
        std::function<Inbox(const Inbox &taken)> fresh;
    };

    /// name: the thread's name in a debugger's or a watchdog's stacks (up to 15 bytes).
    /// period: the longest wait for a ready inbox; zero waits for one without end.
    WorkerThread(std::string name, std::chrono::milliseconds period, Hooks hooks)
        : m_name(std::move(name))
        , m_period(period)
        , m_hooks(std::move(hooks))
    {}
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;
    ~WorkerThread() { stop(); }

    /// Starts the thread; apart from construction, so that the owner is complete by then.
    void start()
    {
        m_thread = std::thread([this] { loop(); });
    }

    /// Runs fill(inbox) under the lock; a fill that returns true wakes the thread at once.
    template<class Fill>
    void fill(Fill &&fill)
    {
        bool wake;
        {
            std::lock_guard lock(m_mutex);
            wake = fill(m_inbox);
        }
        if (wake)
            m_wake.notify_one();
    }

    /// Asks the thread to take what is left, work on it once more and end; joins it. Safe to call
    /// twice.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopping.store(true);
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    /// Whether a stop has been asked: long work checks it between its steps.
    bool stopAsked() const { return m_stopping.load(); }

private:
    void loop()
    {
        pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
        if (m_hooks.begin)
            m_hooks.begin();
        for (;;) {
            Inbox taken;
            bool stopping;
            {
                std::unique_lock lock(m_mutex);
                const auto due = [this] { return m_stop || m_hooks.ready(m_inbox); };
                if (m_period.count() > 0)
                    m_wake.wait_for(lock, m_period, due);
                else
                    m_wake.wait(lock, due);
                std::swap(taken, m_inbox);
                if (m_hooks.fresh)
                    m_inbox = m_hooks.fresh(taken);
                stopping = m_stop;
            }
            m_hooks.work(taken, stopping);
            if (stopping)
                break;
        }
        if (m_hooks.end)
            m_hooks.end();
    }

    const std::string m_name;
    const std::chrono::milliseconds m_period;
    const Hooks m_hooks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Inbox m_inbox;       // under m_mutex
    bool m_stop = false; // under m_mutex
    std::atomic_bool m_stopping{false};
    std::thread m_thread;
};

} // namespace kestrow
