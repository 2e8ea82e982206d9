#pragma once

#include "core/registry.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestrow {

/// A list of callbacks that others join through a Subscription; for the places where a feature
/// lets a lower one report to it without the lower one knowing who listens.
template<class... Args>
class Listeners {
public:
    using Callback = std::function<void(Args...)>;

    /// Joins the list until the subscription is cancelled; safe to cancel after the list is gone.
    Subscription add(Callback callback)
    {
        const int id = ++m_state->nextId;
        auto next = std::make_shared<Entries>(*m_state->entries);
        next->emplace_back(id, std::move(callback));
        m_state->entries = std::move(next);
        return Subscription([weak = std::weak_ptr<State>(m_state), id] {
            if (const auto state = weak.lock()) {
                auto rest = std::make_shared<Entries>(*state->entries);
                std::erase_if(*rest, [id](const auto &entry) { return entry.first == id; });
                state->entries = std::move(rest);
            }
        });
    }

    /// Calls each callback joined at this moment; one may cancel itself or others meanwhile.
    void notify(Args... args) const
    {
        const std::shared_ptr<const Entries> entries = m_state->entries;
        for (const auto &entry : *entries)
            entry.second(args...);
    }

    bool empty() const { return m_state->entries->empty(); }

private:
    using Entries = std::vector<std::pair<int, Callback>>;
    struct State {
        std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
        int nextId = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kestrow
