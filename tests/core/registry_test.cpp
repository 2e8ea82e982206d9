/*
 * Exercises a registry that makes entries at their first read, passes state changes to watchers
 * and takes everything down in reverse order. Providers hold the creation rules; a rule may read
 * other providers, and this nesting decides both the creation log and the teardown order. The
 * state holders notify their listeners on assignment, with equality of the record deciding whether
 * an assignment counts as a change. Most tests build their own registry, so entries do not pass
 * from one to another, but the providers and the creation counter at the top are shared.
 */
#include "core/listeners.h"
#include "core/registry.h"
#include "core/state_notifier.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrow {
namespace {

// The defaulted comparison is what lets a holder recognise an assignment that changes nothing.
struct Counter {
    int value = 0;
    bool operator==(const Counter &) const = default;
};
struct Tick { // no value equality: every assignment notifies
    int value = 0;
};

template<class Record>
class Holder : public StateNotifier<Record> {
public:
    // The base class depends on the template parameter, so setState is found only through this->.
    void set(int v) { this->setState(Record{v}); }
    bool disposed = false;
    void dispose() override
    {
        disposed = true;
        StateNotifier<Record>::dispose();
    }
};

// Lives as long as the process, so a test that counts creations has to reset it first.
int g_valueCreations = 0;
const ValueProvider<std::string> textProvider{"textProvider", [](ProviderRef &) {
                                                  ++g_valueCreations;
                                                  return std::make_unique<std::string>("made");
                                              }};
// The value read is thrown away; the read is there to start a second creation while this one is
// still running.
const NotifierProvider<Holder<Counter>> counterProvider{
    "counterProvider", [](ProviderRef &ref) {
        ref.read(textProvider); // created inside this creation
        return std::make_unique<Holder<Counter>>();
    }};
const NotifierProvider<Holder<Tick>> tickProvider{
    "tickProvider", [](ProviderRef &) { return std::make_unique<Holder<Tick>>(); }};

TEST(RegistryTest, CreatesAnEntryOnceAtItsFirstReadAndRecordsNesting)
{
    g_valueCreations = 0;
    Registry registry;
    EXPECT_FALSE(registry.isCreated(textProvider));
    // Comparing addresses shows that the second read returns the same object, not an equal one.
    EXPECT_EQ(&registry.read(counterProvider), &registry.read(counterProvider));
    EXPECT_EQ(&registry.read(textProvider), &registry.read(textProvider));
    // The text was made during the counter's creation, so the two direct reads after it find it
    // ready and the count stays at 1.
    EXPECT_EQ(g_valueCreations, 1);
    EXPECT_EQ(registry.creationLog(),
              (std::vector<std::string>{"begin counterProvider", "begin textProvider",
                                        "end textProvider", "end counterProvider"}));
}

TEST(RegistryTest, ValueEqualityNotifiesOnlyOnChangeAndIdentityAlways)
{
    Registry registry;
    std::vector<int> counts, ticks;
    auto a = registry.watch(counterProvider, [&](const Counter &c) { counts.push_back(c.value); });
    auto b = registry.watch(tickProvider, [&](const Tick &t) { ticks.push_back(t.value); });
    for (int v : {1, 1, 2, 2}) {
        registry.notifier(counterProvider).set(v);
        registry.notifier(tickProvider).set(v);
    }
    // The counter starts at 0, so 1, 1, 2, 2 changes it twice, and the repeated values are
    // dropped. Neither list begins with a 0: watching does not report the state already there.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(ticks, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(registry.read(counterProvider).value, 2);
}

TEST(RegistryTest, CancelledWatchHearsNothing)
{
    Registry registry;
    int heard = 0;
    auto sub = registry.watch(tickProvider, [&](const Tick &) { ++heard; });
    // Heard, which shows that the watch worked before it was cancelled.
    registry.notifier(tickProvider).set(1);
    sub.cancel();
    registry.notifier(tickProvider).set(2);
    EXPECT_EQ(heard, 1);
}

// A callback that joins or leaves the list while it is being called: the call goes through the
// list it began with, and the change counts from the next one.
TEST(RegistryTest, ListenersJoiningAndLeavingDuringACallTakeEffectAtTheNextOne)
{
    Listeners<int> list;
    std::vector<std::string> heard;
    // Declared ahead of the first callback, which captures both by reference and assigns to them
    // while it runs.
    Subscription second, late;
    Subscription first = list.add([&](int n) {
        heard.push_back("first " + std::to_string(n));
        if (n == 1) {
            second.cancel();
            late = list.add([&](int m) { heard.push_back("late " + std::to_string(m)); });
        }
    });
    second = list.add([&](int n) { heard.push_back("second " + std::to_string(n)); });
    list.notify(1);
    list.notify(2);
    // "second 1" comes after second was cancelled: a callback cancelled during a call can still
    // run once in that call, so what it captures must stay alive until the call ends. "late" was
    // added during call 1 and first hears 2.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second 1", "first 2", "late 2"}));

    // The same rule for a holder's own listeners, which are removed by number instead of through a
    // Subscription.
    Holder<Tick> holder;
    std::vector<int> calls;
    // Captured by reference, because the number is known only once the second listener has been
    // added.
    int removed = 0;
    holder.addListener([&](const Tick &t) {
        calls.push_back(t.value);
        if (t.value == 1)
            holder.removeListener(removed);
    });
    removed = holder.addListener([&](const Tick &t) { calls.push_back(10 + t.value); });
    holder.set(1);
    holder.set(2);
    // The second listener adds 10 to tell its entries apart: set(1) gives 1 and 11 although it has
    // just been removed, and set(2) gives 2 alone.
    EXPECT_EQ(calls, (std::vector<int>{1, 11, 2}));
}

TEST(RegistryTest, FailingListenerDoesNotStopTheOthersAndIsRaisedAfterwards)
{
    testing::ConsoleCapture console;
    Registry registry;
    auto &holder = registry.notifier(tickProvider);
    std::vector<std::string> calls;
    holder.addListener([&](const Tick &) {
        calls.push_back("first");
        throw std::runtime_error("boom");
    });
    holder.addListener([&](const Tick &) { calls.push_back("second"); });
    // The listener threw a runtime_error, but the caller receives a ListenerError, raised after
    // the remaining listeners have run.
    EXPECT_THROW(holder.set(3), ListenerError);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(holder.state().value, 3); // the record is in place despite the failure
    // Stops the test here if nothing was captured, since front() on an empty list is undefined.
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().front().contains("boom"));
}

// A holder that records its disposal and its destruction in a shared log.
class LoggingHolder : public StateNotifier<Tick> {
public:
    LoggingHolder(std::string name, std::vector<std::string> &log)
        : m_name(std::move(name))
        , m_log(log)
    {}
    ~LoggingHolder() override { m_log.push_back("destroy " + m_name); }
    void set(int v) { setState(Tick{v}); }
    void dispose() override
    {
        m_log.push_back("dispose " + m_name);
        StateNotifier<Tick>::dispose();
    }

private:
    std::string m_name;
    // Written to even by the destructor, so the log must outlive the holder and the registry that
    // owns it.
    std::vector<std::string> &m_log;
};

TEST(RegistryTest, TeardownDisposesEveryEntryNewestFirstThenDestroysThemAll)
{
    // Declared before the providers and the registry, so it is destroyed after them and their
    // callbacks never write to a dead log.
    std::vector<std::string> log;
    const ValueProvider<int> numberProvider{"numberProvider", [&](ProviderRef &ref) {
                                                ref.onDispose([&] { log.push_back("number 1"); });
                                                ref.onDispose([&] { log.push_back("number 2"); });
                                                return std::make_unique<int>(7);
                                            }};
    // The holder reads the number while it is made, so the number is complete first.
    const NotifierProvider<LoggingHolder> holderProvider{
        "holderProvider", [&](ProviderRef &ref) {
            // The holder's creation begins first but the number's ends first, which makes the
            // number the older entry. Teardown therefore goes later, holder, number, and the
            // holder can still use the number while it is disposed.
            ref.read(numberProvider);
            ref.onDispose([&] { log.push_back("holder callback"); });
            return std::make_unique<LoggingHolder>("holder", log);
        }};
    const NotifierProvider<LoggingHolder> laterProvider{
        "laterProvider",
        [&](ProviderRef &) { return std::make_unique<LoggingHolder>("later", log); }};

    Registry registry;
    auto &holder = registry.notifier(holderProvider);
    registry.notifier(laterProvider);
    int heard = 0;
    auto sub = registry.watch(holderProvider, [&](const Tick &) { ++heard; });
    holder.set(1);
    ASSERT_EQ(heard, 1);
    // Changing the state disposes nothing, so every line checked below comes from the teardown.
    ASSERT_TRUE(log.empty());

    registry.teardown();
    // Every disposal runs before any entry is destroyed, and both go newest first; an entry's
    // callbacks run in the order they were registered, before its holder's own disposal.
    EXPECT_EQ(
        log, (std::vector<std::string>{"dispose later", "holder callback", "dispose holder",
                                       "number 1", "number 2", "destroy later", "destroy holder"}));
    EXPECT_FALSE(registry.isCreated(numberProvider));
    EXPECT_FALSE(registry.isCreated(holderProvider));
    EXPECT_FALSE(registry.isCreated(laterProvider));
    sub.cancel(); // a watch that outlives its entry cancels without effect

    log.clear();
    registry.teardown(); // a second teardown finds nothing to do
    EXPECT_TRUE(log.empty());
    // An entry read after teardown is made anew.
    EXPECT_EQ(registry.read(numberProvider), 7);
    // The creation log is kept across a teardown, so it holds both the first creation and the new
    // one.
    EXPECT_EQ(std::count(registry.creationLog().begin(), registry.creationLog().end(),
                         "begin numberProvider"),
              2);
}

TEST(RegistryTest, OverrideReplacesTheCreationRule)
{
    Registry registry;
    // Entries are made once, so the override is set before the first read.
    registry.overrideWith(textProvider,
                          [](ProviderRef &) { return std::make_unique<std::string>("fake"); });
    EXPECT_EQ(registry.read(textProvider), "fake");
}

} // namespace
} // namespace kestrow
