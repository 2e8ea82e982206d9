/*
 * Drives the alarm settings and alarm log classes directly, without a window. Keys typed into
 * AlarmSettings become a new limit in the alarm notifier once OK accepts them, or a refusal hint
 * beside the unchanged limit. Limit changes, raised alarms and acknowledgements come back as text
 * rows in AlarmLog. Those rows arrive through the event loop, so the log tests pump events until
 * the expected number is there.
 */
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "alarms/ui/alarm_log.h"
#include "alarms/ui/alarm_settings.h"
#include "core/provider_scope.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using testing::ConsoleCapture;
using testing::processEventsUntil;

// Remembers the last requested state and plays nothing, so the tests need no audio device.
class Silent : public Annunciator {
public:
    void setSounding(bool sounding) override { m_on = sounding; }
    bool isSounding() const override { return m_on; }

private:
    bool m_on = false;
};

// "报警设置" and "报警记录" on their own registry, with the store and history in a temporary
// folder.
class AlarmScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The preferences are shared by the whole process, so an instance left by an earlier test
        // is dropped before the path moves to this test's folder.
        SPUtil::release();
        PreferencesStore::setBackendPath(dir.filePath(QStringLiteral("preferences.json")));
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
        });
        registry.overrideWith(annunciatorProvider,
                              [](ProviderRef &) { return std::make_unique<Silent>(); });
        const QString folder = dir.path();
        registry.overrideWith(historySettingsProvider, [folder](ProviderRef &) {
            return std::make_unique<HistorySettings>(HistorySettings::forFolder(folder));
        });
        ProviderScope::setRoot(&registry);
        // The overrides and the root scope come first because asking for the notifier builds it
        // from them. The wait below lasts until the preferences are loaded, and the extra
        // processEvents lets work queued by then run before the test body.
        registry.notifier(alarmProvider);
        ASSERT_TRUE(processEventsUntil([] { return SPUtil::prefs() != nullptr; }));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The registry goes down while the root scope and the preferences still exist. The root
        // must then be cleared, since it points at a fixture member that dies with the test.
        registry.teardown();
        ProviderScope::setRoot(nullptr);
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }

    static QVariantMap row(const AlarmSettings &settings, int i)
    {
        return settings.rows().at(i).toMap();
    }
    void type(AlarmSettings &settings, const QStringList &keys)
    {
        for (const QString &k : keys)
            settings.key(k);
    }

    // Members are destroyed in reverse order, so the folder outlasts the registry.
    QTemporaryDir dir;
    ConsoleCapture console;
    Registry registry;
};

TEST_F(AlarmScreensTest, ALimitIsEditedWithTheKeypadRulesAndCommitted)
{
    AlarmSettings settings;
    EXPECT_EQ(row(settings, 1).value("valueText"), QStringLiteral("5000"));
    settings.edit(1); // tension alarm
    EXPECT_TRUE(settings.editing());
    // Four backspaces empty "5000" before the new digits go in.
    type(settings, {"⌫", "⌫", "⌫", "⌫", "5", "2", "0", "0"});
    EXPECT_EQ(row(settings, 1).value("valueText"), QStringLiteral("5200"));
    EXPECT_TRUE(row(settings, 1).value("editing").toBool());
    settings.key("OK");
    EXPECT_FALSE(settings.editing());
    EXPECT_EQ(row(settings, 1).value("valueText"), QStringLiteral("5200"));
    EXPECT_EQ(registry.read(alarmProvider).limits.tensionAlarm, 5200);
}

struct Refusal {
    int row;
    QStringList keys;
    QString hint;
};

TEST_F(AlarmScreensTest, ARuleBreakingValueIsRefusedAndEditingStaysOpen)
{
    // Zero switches an alarm off. The tension warning must stay below the tension alarm, so 5000
    // fails in row 0 and 4400 in row 3, each being the excluded upper end.
    const std::vector<Refusal> cases{
        {0, {"5", "0", "0", "0"}, QStringLiteral("范围 0 – 5000（不含 5000）")},
        {1, {"6", "0", "0", "0"}, QStringLiteral("范围 0 或 4400 – 5500（不含 4400）")},
        {2, {"1", "2", "0", "0", "0"}, QStringLiteral("范围 0 – 11000")},
        {3, {"4", "4", "0", "0"}, QStringLiteral("范围 0 – 4400（不含 4400）")},
        {4, {"-", "1"}, QStringLiteral("范围 0 – 10")},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.row);
        AlarmSettings settings;
        const AlarmLimits before = registry.read(alarmProvider).limits;
        settings.edit(c.row);
        // More presses than "5000" has digits; the surplus ones leave the text empty.
        for (int i = 0; i < 6; ++i)
            settings.key("⌫");
        type(settings, c.keys);
        // Cleared here so that the count below covers only what OK prints.
        console.clear();
        settings.key("OK");
        EXPECT_TRUE(settings.editing());
        EXPECT_EQ(row(settings, c.row).value("valueText"), c.keys.join(QString()));
        EXPECT_EQ(row(settings, c.row).value("refusal"), c.hint);
        EXPECT_EQ(registry.read(alarmProvider).limits, before);
        ASSERT_EQ(console.lines().size(), 1);
        EXPECT_TRUE(console.lines()[0].startsWith(QStringLiteral("Alarm limit refused: ")));
        settings.key("⌫"); // the next key clears the refusal
        EXPECT_EQ(row(settings, c.row).value("refusal"), QString());
        settings.cancel();
        EXPECT_FALSE(settings.editing());
    }
}

TEST_F(AlarmScreensTest, TheLogListsTheChangesNewestFirst)
{
    AlarmNotifier &alarms = registry.notifier(alarmProvider);
    alarms.setLimit(LimitField::OnDelay, 0);
    // With the warning off, 5150 raises the tension alarm alone, which keeps the log at three
    // rows.
    alarms.setLimit(LimitField::TensionWarning, 0);
    AlarmLog log;
    CanClient &client = registry.read(canClientProvider);
    // The second group of four hex digits is the tension: 141E is 5150, over the limit of 5000.
    client.handleData("{\"evt\":\"rx\",\"id\":256,\"data\":\"0000141E00000000\"}\n"); // 5150
    // Delivers the queued message now, because the acknowledgement below needs the alarm to be
    // active already.
    QCoreApplication::sendPostedEvents(&client.messages());
    alarms.acknowledge(AlarmId::TensionAlarm);
    ASSERT_TRUE(processEventsUntil([&] { return log.rows().size() == 3; }));
    EXPECT_TRUE(log.rows()[0].endsWith(QStringLiteral("  张力过高  确认  5150 / 5000")))
        << log.rows()[0].toStdString();
    EXPECT_TRUE(log.rows()[1].endsWith(QStringLiteral("  张力过高  报警  5150 / 5000")));
    EXPECT_TRUE(log.rows()[2].endsWith(QStringLiteral("  张力预警  报警关闭  4400 → 0")))
        << log.rows()[2].toStdString();
}

// Switching an alarm off is never silent: the log keeps when, and the limit before and after.
TEST_F(AlarmScreensTest, EveryLimitChangeIsLoggedWithItsTimeAndTheOldAndNewLimit)
{
    AlarmNotifier &alarms = registry.notifier(alarmProvider);
    AlarmLog log;
    // Rows keep whole seconds: a change at 12:00:05.7 reads 12:00:05, which would fall before a
    // start taken at 12:00:05.6.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(alarms.setLimit(LimitField::TensionAlarm, 4800).isEmpty());
    ASSERT_TRUE(alarms.setLimit(LimitField::TensionAlarm, 0).isEmpty());
    ASSERT_TRUE(alarms.setLimit(LimitField::TensionAlarm, 5000).isEmpty());
    ASSERT_TRUE(alarms.setLimit(LimitField::Slack, 100).isEmpty());
    ASSERT_TRUE(alarms.setLimit(LimitField::Slack, 100).isEmpty()); // no change, no row
    ASSERT_TRUE(alarms.setLimit(LimitField::OnDelay, 1).isEmpty()); // not an alarm's own limit
    ASSERT_TRUE(processEventsUntil([&] { return log.rows().size() >= 4; }));
    processEventsUntil([] { return false; }, 200); // a fifth row would show here
    const QStringList rows = log.rows();
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    // Newest first. The wording follows the zeros: from 0 is switched on, to 0 is switched off,
    // and between two other values is a changed limit.
    const QStringList tails{QStringLiteral("松绳  报警开启  0 → 100"),
                            QStringLiteral("张力过高  报警开启  0 → 5000"),
                            QStringLiteral("张力过高  报警关闭  4800 → 0"),
                            QStringLiteral("张力过高  限值修改  5000 → 4800")};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].endsWith(QStringLiteral("  ") + tails[i])) << rows[i].toStdString();
        const QDateTime at =
            QDateTime::fromString(rows[i].left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(at.isValid()) << rows[i].toStdString();
        EXPECT_GE(at, before);
        EXPECT_LE(at, QDateTime::currentDateTime());
    }
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("Alarm limit changed: tension alarm, 4800 -> 0 (off)")));
}

} // namespace
} // namespace kestrow
