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
        auto next = std::make_shared<Entries>(*m_list->entries);
        next->emplace_back(id, std::move(callback));
        m_list->entries = std::move(next);
        return Subscription([weak = std::weak_ptr<List>(m_list), id] {
            if (const auto list = weak.lock()) {
                auto rest = std::make_shared<Entries>(*list->entries);
                std::erase_if(*rest, [id](const auto &entry) { return entry.first == id; });
                list->entries = std::move(rest);
            }
        });
    }

    /// A callback may join or leave the list; the ones of this call are the ones it began with.
    void notify(Args... args) const
    {
        const std::shared_ptr<const Entries> entries = m_list->entries;
        for (const auto &entry : *entries)
            entry.second(args...);
    }

    bool empty() const { return m_list->entries->empty(); }

private:
    using Entries = std::vector<std::pair<int, Callback>>;
    // The entries are replaced, never changed in place, so that a call walks them without a
    // copy; the holder outlives this list for the subscriptions that still point at it.
    struct List {
        std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
    };
    std::shared_ptr<List> m_list = std::make_shared<List>();
    int m_nextId = 0;
};

} // namespace kestrow
