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
        auto next = std::make_shared<Listeners>(*m_listeners);
        next->emplace_back(++m_nextId, std::move(listener));
        m_listeners = std::move(next);
        return m_nextId;
    }

    void removeListener(int id)
    {
        auto next = std::make_shared<Listeners>(*m_listeners);
        std::erase_if(*next, [id](const auto &entry) { return entry.first == id; });
        m_listeners = std::move(next);
    }

    /// Drops every listener; no later assignment reaches anyone.
    virtual void dispose() { m_listeners = std::make_shared<const Listeners>(); }

protected:
    explicit StateNotifier(Record initial = Record{})
        : m_state(std::move(initial))
    {}

    /// Replaces the record without telling anyone; for a holder's own initial build.
    void initState(Record record) { m_state = std::move(record); }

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
        // A listener may add or remove listeners; those changes make a new list, so the one
        // being walked stays as it was. Taking it costs no copy of the callbacks.
        const std::shared_ptr<const Listeners> listeners = m_listeners;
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

    using Listeners = std::vector<std::pair<int, Listener>>;

    Record m_state;
    std::shared_ptr<const Listeners> m_listeners = std::make_shared<const Listeners>();
    int m_nextId = 0;
};

} // namespace kestrow
