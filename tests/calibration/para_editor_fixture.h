/*
 * Prepares a parameter editor on top of a table that has finished loading from an empty folder,
 * then records what the editor publishes from there on. The order in SetUp() matters: load,
 * editor, watch, and last the clearing of the console.
 */
#pragma once

#include "calibration/para_provider.h"
#include "params_fixture.h"

#include <vector>

namespace kestrow::testing {

/// A loaded first-run table with the parameter editor, its published records and the console.
class ParaEditorTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        m_user = &loadedController(m_registry, m_console);
        m_editor = &m_registry.notifier(appStateProvider);
        // Watching does not deliver the current state, so m_published stays empty until the editor
        // publishes.
        m_watch = m_registry.watch(appStateProvider,
                                   [this](const MyAppState &s) { m_published.push_back(s); });
        // Drops the lines of the load, so tests can count their own.
        m_console.clear();
    }

    void press(const std::vector<QString> &keys)
    {
        for (const auto &key : keys)
            m_editor->handleKeyInput(key);
    }
    const MyAppState &state() const { return m_editor->state(); }

    ConsoleCapture m_console;
    Registry m_registry;
    UserController *m_user = nullptr;
    AppStateNotifier *m_editor = nullptr;
    Subscription m_watch;
    std::vector<MyAppState> m_published;
};

} // namespace kestrow::testing
