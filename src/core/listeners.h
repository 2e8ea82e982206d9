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
        const int id = ++m_nextId;
        m_entries->emplace_back(id, std::move(callback));
        return Subscription([weak = std::weak_ptr<Entries>(m_entries), id] {
            if (const auto entries = weak.lock())
                std::erase_if(*entries, [id](const auto &entry) { return entry.first == id; });
        });
    }

    void notify(Args... args) const
    {
        for (const auto &entry : *m_entries)
            entry.second(args...);
    }

    bool empty() const { return m_entries->empty(); }

private:
    using Entries = std::vector<std::pair<int, Callback>>;
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    int m_nextId = 0;
};

} // namespace kestrow
