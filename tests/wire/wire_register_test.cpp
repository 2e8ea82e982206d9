/*
 * Runs the operations on a register and then the book that wraps them with a store. The free
 * functions change the register passed in, log events and answer with an empty string or a reason.
 * WireBook adds two steps around them: the changed register goes to a store callback, and only if
 * that accepts it does the change stand and the change callback run. Times are passed in or come
 * from a fixed clock, so dates and refusals do not depend on the day the tests run.
 */
#include "wire/wire_book.h"
#include "wire/wire_register.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

// 2026-12-18T08:00:00Z
constexpr std::int64_t kNow = 1797580800000;

// The installation date is left unset, because installWire fills it in from the time it is given.
// The defaults give an SWL of 10000 / 2.5 = 4000 kg.
Wire cable(const char *id, double nominal = 10000, double factor = 2.5)
{
    Wire wire;
    wire.id = QString::fromUtf8(id);
    wire.kind = WireKind::EmCable;
    wire.nominalLoad = nominal;
    wire.length = 6000;
    wire.factor = factor;
    return wire;
}

// Keeps the order of the log, so a comparison also catches events written in the wrong order.
std::vector<WireEventKind> kinds(const WireRegister &reg)
{
    std::vector<WireEventKind> out;
    for (const WireEvent &event : reg.events)
        out.push_back(event.kind);
    return out;
}

// Seven calls leave nine events, because two of them first take a wire out of use: using B2 while
// A1 is in use, and retiring B2 while it is in use itself. Each OutOfUse comes before the event
// that caused it.
TEST(WireRegister, TheLifeOfTwoWiresIsKeptAsEventsAndNothingIsRemoved)
{
    WireRegister reg;
    ASSERT_EQ(installWire(reg, cable("A1"), kNow), QString());
    ASSERT_EQ(installWire(reg, cable("B2"), kNow + 1), QString());
    ASSERT_EQ(useWire(reg, QStringLiteral("A1"), kNow + 2), QString());
    ASSERT_EQ(useWire(reg, QStringLiteral("B2"), kNow + 3), QString()); // A1 goes out of use
    ASSERT_EQ(cutWire(reg, QStringLiteral("B2"), 250, kNow + 4), QString());
    ASSERT_EQ(testWire(reg, QStringLiteral("B2"), 9000, QDate(2026, 12, 1), kNow + 5), QString());
    ASSERT_EQ(retireWire(reg, QStringLiteral("B2"), kNow + 6), QString());

    using K = WireEventKind;
    EXPECT_EQ(kinds(reg),
              (std::vector<K>{K::Installed, K::Installed, K::InUse, K::OutOfUse, K::InUse,
                              K::CutBack, K::Tested, K::OutOfUse, K::Retired}));
    EXPECT_TRUE(reg.inUse.isEmpty());
    // Retiring only marks a wire, so both are still listed and B2 can still be found.
    ASSERT_EQ(reg.wires.size(), 2u);
    const Wire &b2 = *reg.find(QStringLiteral("B2"));
    EXPECT_TRUE(b2.retired);
    EXPECT_DOUBLE_EQ(b2.length, 5750);
    // The test at 9000 kg is below the nominal 10000 kg, so SWL is 9000 / 2.5 = 3600 kg.
    EXPECT_DOUBLE_EQ(safeWorkingLoad(b2), 3600);
    EXPECT_EQ(b2.installed, QDate(2026, 12, 18));
    // Index 6 is the Tested event, which carries the day of the test and not the day it was
    // entered.
    EXPECT_EQ(reg.events[6].date, QDate(2026, 12, 1));
}

struct OperationCase {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture; they reach kNow
    // because it is a constant.
    QString (*operation)(WireRegister &);
    // A part of the expected reason, enough to tell which rule refused.
    const char *refusal;
};

class WireOperationRefusals : public testing::TestWithParam<OperationCase> {};

TEST_P(WireOperationRefusals, ARefusedOperationChangesNothing)
{
    WireRegister reg;
    ASSERT_EQ(installWire(reg, cable("A1"), kNow), QString());
    ASSERT_EQ(installWire(reg, cable("OLD"), kNow), QString());
    ASSERT_EQ(retireWire(reg, QStringLiteral("OLD"), kNow), QString());
    // Taken after the setup, with A1 sound and OLD retired. The comparison covers the events too,
    // so a refused operation may not log anything either.
    const WireRegister before = reg;
    const QString refusal = GetParam().operation(reg);
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(GetParam().refusal)))
        << GetParam().what << ": " << refusal.toStdString();
    EXPECT_EQ(reg, before) << GetParam().what;
}

// The numbers sit against A1's 10000 kg and 6000 m: a test may reach 15000 kg, so 16000 is
// refused, and cutting 5900 m would leave 100 m, no more than the reserve.
INSTANTIATE_TEST_SUITE_P(
    Table, WireOperationRefusals,
    testing::Values(
        OperationCase{"same id twice",
                      [](WireRegister &r) { return installWire(r, cable("A1"), kNow); }, "已登记"},
        OperationCase{"bad wire",
                      [](WireRegister &r) { return installWire(r, cable("C", 10000, 1.5), kNow); },
                      "只用于钢丝绳"},
        OperationCase{"use a retired wire",
                      [](WireRegister &r) { return useWire(r, QStringLiteral("OLD"), kNow); },
                      "已报废"},
        OperationCase{"use an unknown wire",
                      [](WireRegister &r) { return useWire(r, QStringLiteral("X"), kNow); },
                      "没有编号为 X"},
        OperationCase{"unuse with none in use", [](WireRegister &r) { return unuseWire(r, kNow); },
                      "没有在用"},
        OperationCase{"cut into the reserve",
                      [](WireRegister &r) { return cutWire(r, QStringLiteral("A1"), 5900, kNow); },
                      "保留长度"},
        OperationCase{"cut nothing",
                      [](WireRegister &r) { return cutWire(r, QStringLiteral("A1"), 0, kNow); },
                      "截去长度"},
        OperationCase{
            "test above 1.5 x nominal",
            [](WireRegister &r) { return testWire(r, QStringLiteral("A1"), 16000, QDate(), kNow); },
            "1.5 倍"},
        OperationCase{"test in the future",
                      [](WireRegister &r) {
                          // Today is taken from kNow, which falls on 2026-12-18.
                          return testWire(r, QStringLiteral("A1"), 9000, QDate(2027, 1, 1), kNow);
                      },
                      "晚于今天"},
        OperationCase{"retire twice",
                      [](WireRegister &r) { return retireWire(r, QStringLiteral("OLD"), kNow); },
                      "已报废"}));

TEST(WireBook, AChangeTheStoreRefusesIsNotMade)
{
    QString storeAnswer;
    int stored = 0;
    int changed = 0;
    // The callbacks hold references to the locals above, which therefore must outlive the book.
    // storeAnswer is read at each call, so setting it later makes the next store fail.
    WireBook book(
        [&](const WireRegister &) {
            ++stored;
            return storeAnswer;
        },
        [] { return kNow; }, [&] { ++changed; });
    ASSERT_EQ(book.install(cable("A1")), QString());
    storeAnswer = QStringLiteral("disk full");
    EXPECT_EQ(book.use(QStringLiteral("A1")), QStringLiteral("disk full"));
    EXPECT_TRUE(book.reg().inUse.isEmpty());
    EXPECT_EQ(book.reg().events.size(), 1u);
    // A refusal of the rules never reaches the store.
    EXPECT_FALSE(book.cut(QStringLiteral("A1"), -1).isEmpty());
    // Install and use reached the store, but only install was accepted and reported as a change.
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(changed, 1);
}

} // namespace
} // namespace kestrow
