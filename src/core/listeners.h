#pragma once

#include "core/call_list.h"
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
        m_list->change([&](auto &entries) { entries.emplace_back(id, std::move(callback)); });
        return Subscription([weak = std::weak_ptr<List>(m_list), id] {
            if (const auto list = weak.lock())
                list->change([id](auto &entries) {
                    std::erase_if(entries, [id](const auto &entry) { return entry.first == id; });
                });
        });
    }

    /// A callback may join or leave the list; the ones of this call are the ones it began with.
    void notify(Args... args) const
    {
        m_list->walk([&](const auto &entry) { entry.second(args...); });
    }

    bool empty() const { return m_list->empty(); }

private:
    using List = CallList<std::pair<int, Callback>>;
    // Shared with the subscriptions, which may outlive this holder.
    std::shared_ptr<List> m_list = std::make_shared<List>();
    int m_nextId = 0;
};

} // namespace kestrow
