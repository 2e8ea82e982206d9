#pragma once

#include <memory>
#include <vector>

namespace kestrow {

/// The callbacks of a state holder or a tap. A callback may change the list while it is being
/// called: the change makes a new list, and the one being walked lives on until its walk ends.
/// A walk itself copies nothing and counts no references, since it runs for every message.
template<class Entry>
class CallList {
public:
    using Entries = std::vector<Entry>;

    const Entries &entries() const { return *m_current; }
    bool empty() const { return m_current->empty(); }

    /// Runs change on a copy of the entries, which then replaces them.
    template<class Change>
    void change(Change &&change)
    {
        auto next = std::make_unique<Entries>(*m_current);
        change(*next);
        if (m_walks > 0)
            m_retired.push_back(std::move(m_current));
        m_current = std::move(next);
    }

    /// Calls call(entry) for each entry the list holds now, in order.
    template<class Call>
    void walk(Call &&call)
    {
        const Entries &walked = *m_current;
        const Walk walk(*this);
        for (const Entry &entry : walked)
            call(entry);
    }

private:
    struct Walk {
        explicit Walk(CallList &walked)
            : list(walked)
        {
            ++list.m_walks;
        }
        ~Walk()
        {
            if (--list.m_walks == 0)
                list.m_retired.clear();
        }
        Walk(const Walk &) = delete;
        Walk &operator=(const Walk &) = delete;
        CallList &list;
    };

    std::unique_ptr<Entries> m_current = std::make_unique<Entries>();
    std::vector<std::unique_ptr<Entries>> m_retired; // lists still being walked
    int m_walks = 0;
};

} // namespace kestrow
