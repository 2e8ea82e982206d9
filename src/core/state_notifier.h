#pragma once

#include "core/console.h"

#include <concepts>
#include <functional>
#include <memory>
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
        auto next = std::make_shared<Entries>(*m_listeners);
        next->emplace_back(++m_nextId, std::move(listener));
        m_listeners = std::move(next);
        return m_nextId;
    }

    void removeListener(int id)
    {
        auto next = std::make_shared<Entries>(*m_listeners);
        std::erase_if(*next, [id](const auto &entry) { return entry.first == id; });
        m_listeners = std::move(next);
    }

    /// Drops every listener; no later assignment reaches anyone.
    virtual void dispose() { m_listeners = std::make_shared<const Entries>(); }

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
        if (m_listeners->empty())
            return;
        // A listener may add or remove listeners: those replace the list, this one stays whole.
        const std::shared_ptr<const Entries> listeners = m_listeners;
        std::string failures;
        for (const auto &[id, listener] : *listeners) {
            try {
                listener(m_state);
            } catch (const std::exception &error) {
                console::reportUnhandled(QString::fromUtf8(error.what()));
                if (!failures.empty())
                    failures += "; ";
                failures += error.what();
            }
        }
        if (!failures.empty())
            throw ListenerError("listener failed: " + failures);
    }

    using Entries = std::vector<std::pair<int, Listener>>;

    Record m_state;
    // Replaced, never changed in place, so that a notification walks it without a copy.
    std::shared_ptr<const Entries> m_listeners = std::make_shared<const Entries>();
    int m_nextId = 0;
};

} // namespace kestrow
