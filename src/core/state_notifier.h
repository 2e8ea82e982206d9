#pragma once

#include "core/call_list.h"
#include "core/console.h"

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrow {

/// Raised to the code that assigned a record when one or more listeners failed; each failure
/// has already been reported on the console.
class ListenerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Runs work from a timer, a completion or a message, where nothing above may see an exception:
/// a listener's failure has been reported already, anything else is reported here.
template<class Work>
void runGuarded(Work &&work)
{
    try {
        work();
    } catch (const ListenerError &) {
    } catch (const std::exception &failure) {
        console::reportUnhandled(QString::fromUtf8(failure.what()));
    }
}

/// A state holder: owns the current immutable record and tells its listeners about new ones.
///
/// Notification rule: a record type with value equality (operator==) notifies only when the new
/// record differs from the current one; a record type without it notifies on every assignment,
/// since every assignment passes a newly made record.
template<class Record>
class StateNotifier {
public:
    using RecordType = Record;
    using Listener = std::function<void(const Record &)>;

    StateNotifier(const StateNotifier &) = delete;
    StateNotifier &operator=(const StateNotifier &) = delete;
    virtual ~StateNotifier() = default;

    const Record &state() const { return m_state; }

    int addListener(Listener listener)
    {
        const int id = ++m_nextId;
        m_listeners.change([&](auto &entries) { entries.emplace_back(id, std::move(listener)); });
        return id;
    }

    void removeListener(int id)
    {
        m_listeners.change([id](auto &entries) {
            std::erase_if(entries, [id](const auto &entry) { return entry.first == id; });
        });
    }

    /// Drops every listener; no later assignment reaches anyone.
    virtual void dispose()
    {
        m_listeners.change([](auto &entries) { entries.clear(); });
    }

protected:
    explicit StateNotifier(Record initial = Record{})
        : m_state(std::move(initial))
    {}

    /// Replaces the record without telling anyone; for a holder's own initial build.
    void initState(Record record) { m_state = std::move(record); }

    /// Moves the current record out, for a holder that builds the next one from it without a
    /// copy; a setState must follow before anything reads state().
    Record takeState() { return std::move(m_state); }

    /// Publishes a record. Listeners run synchronously, in the order they were added; a failing
    /// listener doesn't stop the others, and the failures are raised together afterwards.
    void setState(Record next)
    {
        if constexpr (std::equality_comparable<Record>) {
            if (next == m_state) {
                m_state = std::move(next);
                return;
            }
        }
        m_state = std::move(next);
        notifyListeners();
    }

private:
    void notifyListeners()
    {
        if (m_listeners.empty())
            return;
        std::string failures;
        m_listeners.walk([&](const auto &entry) {
            try {
                entry.second(m_state);
            } catch (const std::exception &error) {
                console::reportUnhandled(QString::fromUtf8(error.what()));
                if (!failures.empty())
                    failures += "; ";
                failures += error.what();
            }
        });
        if (!failures.empty())
            throw ListenerError("listener failed: " + failures);
    }

    Record m_state;
    CallList<std::pair<int, Listener>> m_listeners;
    int m_nextId = 0;
};

} // namespace kestrow
