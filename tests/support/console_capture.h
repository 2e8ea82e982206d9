#pragma once

#include "core/console.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <functional>

namespace kestrow::testing {

/// Captures console lines for the life of the object.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        m_previous = console::setSink([this](const QString &line) { m_lines.append(line); });
    }
    ~ConsoleCapture() { console::setSink(std::move(m_previous)); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    console::Sink m_previous;
};

/// Runs the event loop until the condition holds or the time runs out; returns the condition.
inline bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Runs the event loop until a count has stayed the same for quietMs; false if it still moves
/// when the time runs out. Lets a loaded machine finish frames already asked for before a test
/// checks that no more come.
inline bool processEventsUntilQuiet(const std::function<int()> &count, int quietMs = 300,
                                    int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    int last = count();
    QDeadlineTimer quiet(quietMs);
    // Events are processed once more after the quiet time has passed: a process held off the
    // processor for that long must still see what came in meanwhile.
    for (;;) {
        const bool waitedEnough = quiet.hasExpired();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (const int now = count(); now != last) {
            last = now;
            quiet.setRemainingTime(quietMs);
        } else if (waitedEnough) {
            return true;
        }
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace kestrow::testing
