/*
 * Feeds LogFeed one log after another and compares the model signals it sends with the smallest
 * set of row moves expected. A case loads its old log first, then listens, then applies the new
 * one, so just the second step is recorded. The feed lives between ProviderScope::setRoot and the
 * registry's teardown, in the fixture as in the separate test of the blank flag.
 */
#include "app/log_page.h"
#include "core/provider_scope.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

// Both ends are included: lines("m", 1, 11) gives the 11 lines m1 to m11, and a `from` above `to`
// gives an empty list.
QStringList lines(const char *prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(QString::fromLatin1(prefix) + QString::number(i));
    return out;
}

struct FeedCase {
    const char *name;
    QStringList before, after;        // oldest first, as the record keeps them
    std::vector<std::string> changes; // the model's signals, in order
};

class LogFeedTest : public ::testing::TestWithParam<FeedCase> {
protected:
    void SetUp() override
    {
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
        });
        ProviderScope::setRoot(&registry);
    }
    void TearDown() override
    {
        // Teardown comes while the registry is still the root. The root is then cleared because
        // the registry dies with the fixture, and the global pointer would outlive it.
        registry.teardown();
        ProviderScope::setRoot(nullptr);
    }

    Registry registry;
};

TEST_P(LogFeedTest, MovesRowsInPlaceOfANewModel)
{
    LogFeed feed;
    // Fatal mode aborts the run at the first model signal that contradicts the row count, in the
    // initial load too.
    QAbstractItemModelTester tester(&feed, QAbstractItemModelTester::FailureReportingMode::Fatal);
    feed.applyLogs(GetParam().before);
    std::vector<std::string> changes;
    QObject::connect(&feed, &QAbstractItemModel::rowsRemoved, [&](auto, int first, int last) {
        changes.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
    });
    QObject::connect(&feed, &QAbstractItemModel::rowsInserted, [&](auto, int first, int last) {
        changes.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
    });
    QObject::connect(&feed, &QAbstractItemModel::modelReset, [&] { changes.push_back("reset"); });

    feed.applyLogs(GetParam().after);
    EXPECT_EQ(changes, GetParam().changes);
    QStringList rows;
    for (int r = 0; r < feed.rowCount(); ++r)
        rows.append(feed.data(feed.index(r)).toString());
    EXPECT_EQ(rows, newestFirst(GetParam().after)); // newest first, whatever moved
}

// Rows count from the newest line, and removals come before insertions. With m1 to m11 loaded, row
// 10 is m1; going to m4 to m14 removes rows 8-10 (m3 to m1), then inserts m14 to m12 as rows 0-2.
// Equal lines are matched by the overlap of the two lists, so a third "x" is one insertion at the
// top.
INSTANTIATE_TEST_SUITE_P(
    Logs, LogFeedTest,
    ::testing::Values(
        FeedCase{"OneAddedBelowTheLimit",
                 {"good", "better", "best"},
                 {"good", "better", "best", "m1"},
                 {"insert 0-0"}},
        FeedCase{"OneAddedOneDroppedAtTheLimit",
                 lines("m", 1, 11),
                 lines("m", 2, 12),
                 {"remove 10-10", "insert 0-0"}},
        FeedCase{
            "SeveralAtOnce", lines("m", 1, 11), lines("m", 4, 14), {"remove 8-10", "insert 0-2"}},
        FeedCase{"NothingInCommon", {"a", "b"}, {"c"}, {"remove 0-1", "insert 0-0"}},
        FeedCase{"RepeatedLinesStayInPlace", {"x", "x"}, {"x", "x", "x"}, {"insert 0-0"}},
        FeedCase{"Emptied", {"a", "b"}, {}, {"remove 0-1"}},
        FeedCase{"SameLines", {"a", "b"}, {"a", "b"}, {}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(LogFeedBlankTest, TellsWhenTheLogTurnsBlankAndBack)
{
    Registry registry;
    registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
        return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
    });
    ProviderScope::setRoot(&registry);
    {
        // The inner block destroys the feed before the registry is torn down.
        LogFeed feed;
        QSignalSpy spy(&feed, &LogFeed::emptyChanged);
        EXPECT_FALSE(feed.empty());
        feed.applyLogs({"", "  "});
        EXPECT_TRUE(feed.empty());
        feed.applyLogs({"", "  ", "x"});
        EXPECT_FALSE(feed.empty());
        // One signal for each flip: to blank, then back. Two rows of spaces count as blank
        // although the model has rows.
        EXPECT_EQ(spy.count(), 2);
    }
    registry.teardown();
    ProviderScope::setRoot(nullptr);
}

} // namespace
} // namespace kestrow
