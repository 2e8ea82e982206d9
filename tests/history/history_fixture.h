/*
 * Runs a HistoryService on a real database in a temporary folder, under a clock that the test
 * sets. Answers arrive through callbacks while the event loop runs, so the helpers here process
 * events until the callback has set a flag. Stored frames are read over a separate connection that
 * bypasses the service, so a test has to flush before it looks at them.
 */
#pragma once

#include "history/history_service.h"
#include "history/history_writer.h"
#include "history/sqlite_db.h"
#include "support/console_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kestrow::testing {

/// A history on a temporary folder with a settable clock and a short commit interval.
class HistoryFixture : public ::testing::Test {
protected:
    HistorySettings settings()
    {
        HistorySettings s;
        s.folder = m_dir.path();
        s.commitIntervalMs = 20;
        s.exportRoots = {m_dir.filePath(QStringLiteral("media"))};
        s.exportFallback = m_dir.filePath(QStringLiteral("exports"));
        // The lambda holds this, so a service must not outlive its fixture. The load is atomic,
        // which lets the clock be read on another thread while a test sets it.
        s.clock = [this] { return m_now.load(); };
        return s;
    }

    std::unique_ptr<HistoryService> start(HistorySettings s)
    {
        auto service = std::make_unique<HistoryService>(std::move(s));
        flush(*service); // the database is open and the running cast taken up
        return service;
    }
    std::unique_ptr<HistoryService> start() { return start(settings()); }

    static void flush(HistoryService &service)
    {
        bool done = false;
        service.flush([&done] { done = true; });
        // ASSERT_TRUE returns from the function on failure and so compiles only where the return
        // type is void; casts() returns a value and uses EXPECT_TRUE instead.
        ASSERT_TRUE(processEventsUntil([&done] { return done; }));
    }

    static std::vector<CastSummary> casts(HistoryService &service)
    {
        std::vector<CastSummary> result;
        bool done = false;
        service.readCasts([&](std::vector<CastSummary> casts, QString error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            result = std::move(casts);
            done = true;
        });
        EXPECT_TRUE(processEventsUntil([&done] { return done; }));
        return result;
    }

    std::string dbPath() { return HistoryWriter::databasePath(settings()); }

    /// Every stored frame, in time order.
    std::vector<HistoryFrame> storedFrames()
    {
        sql::Db db(dbPath(), true);
        // Frames with the same time come back in the order they were inserted, thanks to rowid.
        sql::Stmt rows(db, "SELECT t, speed, tension, depth FROM frames ORDER BY t, rowid");
        std::vector<HistoryFrame> frames;
        while (rows.step())
            frames.push_back({rows.integer(0), rows.real(1), rows.real(2), rows.real(3)});
        return frames;
    }

    QTemporaryDir m_dir;
    // This is 08:00 UTC on 2027-01-15, and it stands still until a test moves it.
    std::atomic<std::int64_t> m_now{1'800'000'000'000};
    ConsoleCapture m_console;
};

} // namespace kestrow::testing
