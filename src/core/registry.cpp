#include "core/registry.h"

#include "core/console.h"

#include <exception>

namespace kestrow {

void Registry::teardown()
{
    // Dispose every entry before destroying any, so that no disposal meets a dead neighbour.
    std::vector<std::unique_ptr<EntryBase>> doomed;
    while (!m_order.empty()) {
        const void *key = m_order.back();
        m_order.pop_back();
        auto node = m_entries.extract(key);
        if (node.empty())
            continue;
        EntryBase &entry = *node.mapped();
        try {
            for (auto &callback : entry.ref.m_onDispose)
                callback();
            entry.disposeHeld();
        } catch (const std::exception &error) {
            console::reportUnhandled(QString::fromUtf8(error.what()));
        }
        doomed.push_back(std::move(node.mapped()));
    }
    // Destroyed newest first too: a later entry may still hold an earlier one in its destructor.
    for (auto &entry : doomed)
        entry.reset();
}

} // namespace kestrow
