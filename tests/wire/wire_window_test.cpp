// The wire in use on the home page (SWL marked on the tension gauge, the factor of safety and
// the share of SWL under its number, the overdue test) and "钢缆", in the real window.
#include "../app/app_fixture.h"

#include "alarms/alarm_provider.h"
#include "preferences/sp_util.h"
#include "support/watchdog.h"
#include "wire/wire_file.h"
#include "wire/wire_provider.h"

#include <QFileInfo>

namespace kestrow::testing {
namespace {

class WireWindowTest : public AppFixture {
protected:
    QString folder() const { return QFileInfo(preferencesPath()).absolutePath(); }

    // An electro-mechanical cable of 10000 kg at FS 2.5 (SWL 4000 kg), 6000 m, in use, its
    // last break test in 2023: overdue.
    void writeCableInUse()
    {
        WireRegister reg;
        Wire wire;
        wire.id = QStringLiteral("EM-7");
        wire.kind = WireKind::EmCable;
        wire.nominalLoad = 10000;
        wire.testedLoad = 10500;
        wire.testDate = QDate(2023, 1, 10);
        wire.length = 6000;
        wire.factor = 2.5;
        wire.installed = QDate(2022, 6, 1);
        reg.wires.push_back(wire);
        reg.inUse = wire.id;
        ASSERT_EQ(writeWireFile(wireFilePath(folder()), reg), QString());
    }

    QVariant gauge(const char *property) const
    {
        QQuickItem *item = find(QStringLiteral("tensionGauge"));
        return item ? item->property(property) : QVariant();
    }

    void typeKeys(const QString &keys)
    {
        for (const QChar key : keys)
            tap(QStringLiteral("key_") + key);
    }
};

TEST_F(WireWindowTest, TheTensionGaugeMarksSwlAndShowsTheFactorOfSafetyAndTheShareOfSwl)
{
    writeCableInUse();
    launch();
    ASSERT_TRUE(processEventsUntil([&] { return gauge("markValue").toDouble() == 4000; }));
    EXPECT_EQ(gauge("warnLimit").toDouble(), 3600);
    EXPECT_EQ(gauge("alarmLimit").toDouble(), 4000);

    gatewaySend(statusFrame(0, 3720, 500).toUtf8() + '\n');
    ASSERT_TRUE(processEventsUntil([&] { return textOf("swlPercent") == "93% SWL"; }));
    EXPECT_EQ(textOf("safetyFactor"), QStringLiteral("安全系数 2.7"));
    EXPECT_EQ(textOf("wireOverdue"), QStringLiteral("钢缆试验过期"));
    gatewaySend(statusFrame(0, 30, 500).toUtf8() + '\n');
    ASSERT_TRUE(processEventsUntil([&] { return textOf("swlPercent") == "1% SWL"; }));
    EXPECT_EQ(textOf("safetyFactor"), QStringLiteral("安全系数 —"));

    // The limits follow SWL, and a technician may not set the alarm above it.
    ASSERT_TRUE(processEventsUntil(
        [&] { return registry().read(alarmProvider).limits.tensionAlarm == 4000; }));
    EXPECT_EQ(registry().read(alarmProvider).limits.tensionWarning, 3600);
    AlarmNotifier &alarms = registry().notifier(alarmProvider);
    EXPECT_EQ(alarms.setLimit(LimitField::TensionAlarm, 4500),
              QStringLiteral("不能超过安全工作负荷 4000 kg"));
    EXPECT_EQ(alarms.setLimit(LimitField::TensionAlarm, 3900), QString());
    EXPECT_EQ(registry().read(alarmProvider).limits.tensionAlarm, 3900);
}

TEST_F(WireWindowTest, TheEndOfTheWireWarnsAtTheReservePlusItsMarginAndAlarmsAtTheReserve)
{
    writeCableInUse(); // 6000 m, reserve 100 m: the warning at 300 m left, the alarm at 100 m
    launch();
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(wireProvider).inUse.has_value(); }));
    gatewaySend(statusFrame(0, 1000, 5720).toUtf8() + '\n');
    ASSERT_TRUE(processEventsUntil([&] { return find("banner") != nullptr; }));
    EXPECT_EQ(textOf("bannerText"), QStringLiteral("钢缆余量不足 280 m"));
    EXPECT_FALSE(find("banner")->property("flashing").toBool()); // a warning is steady

    gatewaySend(statusFrame(0, 1000, 5930).toUtf8() + '\n');
    ASSERT_TRUE(processEventsUntil([&] { return textOf("bannerText") == "钢缆将尽 70 m"; }))
        << textOf("bannerText").toStdString();
    EXPECT_EQ(findAll("banner").size(), 1); // the warning gives way to the alarm
    EXPECT_TRUE(find("banner")->property("flashing").toBool());
}

TEST_F(WireWindowTest, WithoutAWireInUseTheGaugeIsAsBefore)
{
    launch();
    gatewaySend(statusFrame(0, 3720, 500).toUtf8() + '\n');
    settle(300);
    EXPECT_EQ(gauge("markValue").toDouble(), 0);
    EXPECT_EQ(gauge("alarmLimit").toDouble(), 5000);
    EXPECT_EQ(find(QStringLiteral("safetyFactor")), nullptr);
}

TEST_F(WireWindowTest, ANewWireIsInstalledAndPutInUseOnTheWirePage)
{
    launch();
    ASSERT_TRUE(processEventsUntil([&] { return registry().read(wireProvider).loaded; }));
    tap("addValue");
    settle(400);
    tap("entry_wire");
    settle(200);
    EXPECT_EQ(textOf("screenTitle"), QStringLiteral("钢缆"));

    tap("wireInstall");
    typeKeys("31");
    tap("wireField1");
    typeKeys("12000");
    tap("wireField2");
    typeKeys("8000");
    tap("wireKind1");   // 铠装电缆
    tap("wireFactor2"); // FS 2.0
    tap("key_OK");
    EXPECT_EQ(textOf("wireMessage"), QStringLiteral("已安装 31"));
    // Retiring asks a second tap first; another operation drops the question.
    tap("wireRetire");
    EXPECT_TRUE(textOf("wireMessage").contains(QStringLiteral("再按一次")))
        << textOf("wireMessage").toStdString();
    tap("wireUse");
    EXPECT_EQ(textOf("wireMessage"), QStringLiteral("31 已投入使用"));
    EXPECT_TRUE(textOf("wireDetail").contains(QStringLiteral("SWL 6000 kg")))
        << textOf("wireDetail").toStdString();

    // On disk, where kestrow-wire reads it, with the same numbers.
    ASSERT_TRUE(processEventsUntil(
        [&] { return readWireFile(wireFilePath(folder())).reg.inUse == QStringLiteral("31"); }));
    const WireFileContent read = readWireFile(wireFilePath(folder()));
    ASSERT_EQ(read.reg.wires.size(), 1u);
    EXPECT_EQ(read.reg.wires[0].kind, WireKind::EmCable);
    EXPECT_DOUBLE_EQ(safeWorkingLoad(read.reg.wires[0]), 6000);
    EXPECT_EQ(registry().read(wireProvider).inUse->swl, 6000);
}

} // namespace
} // namespace kestrow::testing
