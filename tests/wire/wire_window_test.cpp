// The wire in use on the home page (SWL marked on the tension gauge, the factor of safety and
// the share of SWL under its number, the overdue test) and "钢缆", in the real window.
#include "../app/app_fixture.h"

#include "alarms/alarm_provider.h"
#include "preferences/sp_util.h"
#include "support/watchdog.h"
#include "wire/wire_file.h"
#include "wire/wire_provider.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestrow::testing {
namespace {

class WireWindowTest : public AppFixture {
protected:
    QString folder() const { return QFileInfo(preferencesPath()).absolutePath(); }

    // An electro-mechanical cable of 10000 kg at FS 2.5 (SWL 4000 kg), 6000 m, in use, its
    // last break test in 2023: overdue.
    void writeCableInUse(std::vector<WireUseBin> use = {})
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
        wire.use = std::move(use);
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

// The use chart on "钢缆": one bar per 10 m from the outboard end, as high as its passes over
// the sheave; the first 1500 m ran 6 times, the next 1500 m 3 times, the rest never.
TEST_F(WireWindowTest, TheWirePageChartsTheWiresUseAlongItsLength)
{
    std::vector<WireUseBin> use(600);
    for (size_t i = 0; i < 300; ++i)
        use[i] = {i < 150 ? 6 : 3, 2000};
    writeCableInUse(use);
    launch();
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(wireProvider).inUse.has_value(); }));
    tap("addValue");
    settle(400);
    tap("entry_wire");
    QQuickItem *chart = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        chart = find(QStringLiteral("wireUseChart"));
        return chart && chart->property("bins").toList().size() == 600;
    }));
    EXPECT_EQ(chart->property("length").toDouble(), 6000);
    EXPECT_EQ(chart->property("swl").toDouble(), 4000);
    const QVariantList bins = chart->property("bins").toList();
    for (const auto &[index, from, passes] : {std::tuple{0, 0.0, 6},
                                              {149, 1490.0, 6},
                                              {150, 1500.0, 3},
                                              {299, 2990.0, 3},
                                              {300, 3000.0, 0}}) {
        const QVariantMap bin = bins[index].toMap();
        EXPECT_EQ(bin.value("from").toDouble(), from) << index;
        EXPECT_EQ(bin.value("passes").toInt(), passes) << index;
    }
    settle(300);

    // The bars in the speed's blue, inside the chart's frame (56 px in, 28 down, 72 and 64 px
    // narrower and lower than the chart): full height where the most passes were, half where
    // half as many, none beyond 3000 m. The maximum tension's line runs at half height.
    const QImage shot = window()->grabWindow();
    const double left = 56, top = 28, width = chart->width() - 72, height = chart->height() - 64;
    const auto blueAt = [&](double metres, double share) {
        const QPoint p =
            chart->mapToScene({left + width * metres / 6000, top + height * (1 - share)}).toPoint();
        const QColor c = shot.pixelColor(p);
        return std::abs(c.red() - 0x44) < 16 && std::abs(c.green() - 0x8A) < 16 &&
               std::abs(c.blue() - 0xFF) < 16;
    };
    struct Probe {
        double metres;
        double share; // of the frame's height, from its bottom
        bool blue;
    };
    for (const Probe &probe :
         {Probe{750, 0.9, true}, Probe{750, 0.25, true}, Probe{2250, 0.25, true},
          Probe{2250, 0.75, false}, Probe{4500, 0.25, false}, Probe{5500, 0.9, false}})
        EXPECT_EQ(blueAt(probe.metres, probe.share), probe.blue)
            << probe.metres << " m at " << probe.share;
    saveShot("wire-use-chart");
}

// The install form under a warning's banner (and the link's, once the one frame is old): every
// name inside its box, the form and the page's operations ending above the banners, the form's
// choices and "取消" in reach, and its last value brought up by scrolling.
TEST_F(WireWindowTest, TheInstallFormFitsItsNamesAndStaysClearOfTheBanners)
{
    writeCableInUse();
    launch();
    ASSERT_TRUE(
        processEventsUntil([&] { return registry().read(wireProvider).inUse.has_value(); }));
    gatewaySend(statusFrame(0, 3720, 500).toUtf8() + '\n'); // 93 % of SWL: "张力预警"
    ASSERT_TRUE(processEventsUntil([&] { return find("banner") != nullptr; }));
    tap("addValue");
    settle(400);
    tap("entry_wire");
    settle(200);
    tap("wireInstall");
    settle(200);

    const QList<QQuickItem *> names = findAll(QStringLiteral("nameText"));
    ASSERT_EQ(names.size(), 5);
    for (QQuickItem *name : names) {
        QQuickItem *box = name->parentItem()->parentItem();
        const QPointF left = name->mapToItem(box, {0, 0});
        const double painted = name->property("paintedWidth").toDouble();
        const double start = left.x() + (name->width() - painted) / 2;
        EXPECT_GE(start, 0) << name->property("text").toString().toStdString();
        EXPECT_LE(start + painted, box->width()) << name->property("text").toString().toStdString();
    }

    QQuickItem *form = find(QStringLiteral("wireForm"));
    QQuickItem *stack = find(QStringLiteral("banners"));
    QQuickItem *scroll = find(QStringLiteral("wireFormScroll"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(scroll, nullptr);
    const double formBottom = form->mapToScene({0, form->height()}).y();
    EXPECT_LE(formBottom, stack->mapToScene({0, 0}).y());
    // The page's operations, beside the form, stay above the banners too.
    for (const char *name : {"wireInstall", "wireCut", "wireRetire"}) {
        QQuickItem *button = find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LE(button->mapToScene({0, button->height()}).y(), stack->mapToScene({0, 0}).y())
            << name;
    }
    const double viewBottom = scroll->mapToScene({0, scroll->height()}).y();
    for (const char *name : {"wireKind3", "wireFactor3", "wireFormCancel"}) {
        QQuickItem *button = find(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GE(button->mapToScene({0, 0}).y(), viewBottom) << name;
        EXPECT_LE(button->mapToScene({0, button->height()}).y(), formBottom) << name;
    }

    scroll->setProperty(
        "contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    settle(100);
    QQuickItem *last = find(QStringLiteral("wireField4"));
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->mapToScene({0, last->height()}).y(), viewBottom + 0.5);
    saveShot("wire-install-banner");
    tap("wireFormCancel");
    EXPECT_TRUE(processEventsUntil([&] { return find(QStringLiteral("wireForm")) == nullptr; }));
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
