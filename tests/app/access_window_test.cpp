/*
 * Drives the whole window by taps to check when a change asks for a PIN, what stays open to
 * everyone, and what the audit trail keeps. Tests that need users, a lockout or their own
 * providers set them up before launch(), then tap items by name and let events run until the
 * window shows the result. Outcomes are read from the window, from the providers, and from the
 * history database once a flush has called back.
 */
#include "access/access_service.h"
#include "access/pin_hash.h"
#include "access/users_file.h"
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "alarms/recording_annunciator.h"
#include "app_fixture.h"
#include "core/clock.h"
#include "display/display_mode.h"
#include "history/audit_log.h"
#include "history/history_service.h"
#include "wire/wire_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <functional>

namespace kestrow::testing {
namespace {

// Both users share this PIN. A test also searches the console for it, so it should not be a number
// that turns up there by chance.
const QString kPin = QStringLiteral("246802");

class AccessWindowTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The recorder writes into toneCalls by reference, so a test can compare the calls made on
        // the tone without any sound output.
        registry().overrideWith(annunciatorProvider, [this](ProviderRef &) {
            return std::make_unique<RecordingAnnunciator>(toneCalls);
        });
        // The wire log as the display has it, following the taps (the audit trail's among them).
        registry().overrideWith(historySettingsProvider, [this](ProviderRef &) {
            // The same folder as the preferences, which is where the tests later open
            // history.sqlite3.
            return std::make_unique<HistorySettings>(HistorySettings::forFolder(folder()));
        });
    }

    // The users file, the lockout file and the wire log all live beside the preferences of this
    // test.
    QString folder() const { return QFileInfo(preferencesPath()).absolutePath(); }

    // Called before launch(), so the users are there when the window starts. A failed ASSERT in
    // here leaves only this function, not the test that called it.
    void addTechnician()
    {
        const auto hash = hashPin(kPin);
        ASSERT_TRUE(hash);
        // The write gives back an error text, empty when it worked. The hash is made once and used
        // for both users.
        ASSERT_TRUE(writeUsersFile(usersFilePath(folder()),
                                   {{QStringLiteral("ann"), Role::Administrator, *hash, 1, {}},
                                    {QStringLiteral("cy"), Role::Technician, *hash, 1, {}}})
                        .isEmpty());
    }

    // Enters the digits only; the caller still taps pinKey_OK. Each character needs a key of that
    // name, so digits are all it can take.
    void typePin(const QString &pin)
    {
        for (const QChar digit : pin)
            tap(QStringLiteral("pinKey_") + digit);
    }

    // Saves a picture of the window when KESTROW_SHOT_DIR names a folder (for the docs).
    void shoot(const char *name)
    {
        const QString dir = qEnvironmentVariable("KESTROW_SHOT_DIR");
        if (!dir.isEmpty())
            window()->grabWindow().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }

    // In call order: true for a tone asked for, false for one stopped.
    std::vector<bool> toneCalls;
};

TEST_F(AccessWindowTest, ATappedValueAsksForAPinThenOpensTheKeypadAndTheChangeIsAudited)
{
    addTechnician();
    launch();
    tap("next");
    tap("next");
    EXPECT_EQ(find("accessNote"), nullptr); // technicians exist: no note
    tap("value1");
    ASSERT_NE(find("loginScreen"), nullptr);
    EXPECT_EQ(find("keypad"), nullptr);
    EXPECT_EQ(textOf("loginTitle"), QStringLiteral("技术员登录"));
    EXPECT_EQ(textOf("loginMessage"), QStringLiteral("请选择姓名"));

    tap("loginName_cy");
    typePin(QStringLiteral("111"));
    EXPECT_EQ(findAll("pinDotFilled").size(), 3); // dots, never digits
    // Each ⌫ takes one digit, so three taps empty the entry before the next PIN is typed.
    for (int i = 0; i < 3; ++i)
        tap(QStringLiteral("pinKey_⌫"));
    typePin(QStringLiteral("999999"));
    tap("pinKey_OK");
    // The answer to a PIN is waited for with events running, not read straight after the tap.
    ASSERT_TRUE(processEventsUntil([&] { return textOf("loginMessage") == "密码错误"; }));
    EXPECT_EQ(find("keypad"), nullptr);
    // The wrong PIN is wiped but the chosen name stays, so the right one can be typed next without
    // picking cy again.
    EXPECT_EQ(findAll("pinDotFilled").size(), 0);

    typePin(kPin);
    shoot("access-login.png");
    tap("pinKey_OK");
    // The tapped control goes on: the keypad opens on that value.
    ASSERT_TRUE(processEventsUntil([&] { return find("keypad") != nullptr; }));
    EXPECT_EQ(find("loginScreen"), nullptr);
    EXPECT_EQ(textOf("accessUser"), QStringLiteral("技术员 cy"));
    EXPECT_NE(find("accessLogout"), nullptr);
    // The keypad has to have opened to some height before its keys are tapped.
    ASSERT_TRUE(waitForHeight("keypadPanel", 100));
    shoot("access-logged-in.png");
    // Four ⌫ remove the old 1280, then 1300 is typed. The audit row checked below shows both
    // numbers.
    for (const char *key : {"⌫", "⌫", "⌫", "⌫", "1", "3", "0", "0", "OK"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    EXPECT_EQ(find("keypad"), nullptr);

    tap("addValue");
    settle(300);
    tap("entry_audit");
    // The screen lists the newest row first, so the change is on top; the query on the database
    // further down gives the oldest first.
    ASSERT_TRUE(processEventsUntil([&] {
        const QStringList rows = rowTitles(findAll("rowTitle"));
        return !rows.isEmpty() && rows.first().contains(QStringLiteral("cy  参数  para1_0"));
    })) << rowTitles(findAll("rowTitle")).join('\n').toStdString();
    EXPECT_TRUE(rowTitles(findAll("rowTitle")).first().endsWith(QStringLiteral("1280 → 1300")));

    // The rows are in the wire log with who did what.
    bool flushed = false;
    // The flush calls back when it is done. Opening the database before that could miss the last
    // rows.
    registry().notifier(historyProvider).flush([&] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return flushed; }));
    sql::Db db(QDir(folder()).filePath("history.sqlite3").toStdString(), true);
    QStringList actions;
    for (const AuditRow &row : history_query::audit(db, 0, INT64_MAX))
        actions << row.user + ' ' + row.action + ' ' + row.target;
    // Nobody was logged in when the wrong PIN was typed, so that row has an empty user, hence the
    // leading space, and the name tried is its target.
    EXPECT_EQ(actions, (QStringList{" login_failed cy", "cy login cy", "cy calibration para1_0"}));
    for (const QString &line : console().lines())
        EXPECT_FALSE(line.contains(kPin)) << line.toStdString();

    // The login ends with the logout: the same tap that opened the keypad asks for a PIN again.
    tap("closeScreen");
    tap("accessLogout");
    EXPECT_EQ(find("accessBar"), nullptr);
    tap("value1");
    EXPECT_NE(find("loginScreen"), nullptr);
    EXPECT_EQ(find("keypad"), nullptr);
}

// "钢缆" changes what the tension limits follow: its operations ask for a technician, and each
// change is audited with the wire's id.
TEST_F(AccessWindowTest, TheWirePageAsksForAPinAndEachChangeIsAudited)
{
    addTechnician();
    launch();
    // The wires must be loaded before the page works on them.
    ASSERT_TRUE(processEventsUntil([&] { return registry().read(wireProvider).loaded; }));
    tap("addValue");
    settle(400);
    tap("entry_wire");
    settle(200);
    tap("wireInstall");
    ASSERT_NE(find("loginScreen"), nullptr);
    EXPECT_EQ(find("wireForm"), nullptr);
    tap("loginName_cy");
    typePin(kPin);
    tap("pinKey_OK");
    ASSERT_TRUE(processEventsUntil([&] { return find("wireForm") != nullptr; }));
    // The form opens on the wire's number, so these keys go there without a field being tapped
    // first.
    for (const char *key : {"3", "1"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    // The 12000 typed here and the factor of 2.0 chosen below give the SWL in the audit row: 12000
    // / 2.0 = 6000 kg. The second field is the length, 8000 m.
    tap("wireField1");
    for (const char *key : {"1", "2", "0", "0", "0"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    tap("wireField2");
    for (const char *key : {"8", "0", "0", "0"})
        tap(QStringLiteral("key_") + QString::fromUtf8(key));
    tap("wireKind1");
    tap("wireFactor2");
    tap("key_OK");
    EXPECT_EQ(textOf("wireMessage"), QStringLiteral("已安装 31"));
    tap("wireUse");
    EXPECT_EQ(textOf("wireMessage"), QStringLiteral("31 已投入使用"));

    bool flushed = false;
    registry().notifier(historyProvider).flush([&] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return flushed; }));
    sql::Db db(QDir(folder()).filePath("history.sqlite3").toStdString(), true);
    QStringList actions;
    for (const AuditRow &row : history_query::audit(db, 0, INT64_MAX))
        actions << row.user + ' ' + row.action + ' ' + row.target + ' ' + row.newValue;
    // One login covers both operations. Its own row has no new value, so the text ends in a space.
    EXPECT_EQ(actions,
              (QStringList{"cy login cy ", "cy wire 31 installed: 8000 m, SWL 6000 kg, FS 2.0",
                           "cy wire 31 in use"}));

    // Logged out, the next operation asks again.
    tap("accessLogout");
    // The refused operation must change nothing: wire 31 is still in use afterwards.
    tap("wireUnuse");
    EXPECT_NE(find("loginScreen"), nullptr);
    EXPECT_EQ(registry().read(wireProvider).inUse->id, QStringLiteral("31"));
}

// An operator's actions never ask for a PIN, also while logins are locked out.
TEST_F(AccessWindowTest, DuringALockoutAlarmsAreAcknowledgedAndSilencedWithoutAPin)
{
    addTechnician();
    // 200 s from now is 3:20, so the message still starts with 3: if the launch takes up to 20 s.
    ASSERT_TRUE(writeLockoutFile(lockoutFilePath(folder()),
                                 LockoutState{0, QDateTime::currentMSecsSinceEpoch() + 200'000})
                    .isEmpty());
    launch();
    tap("next");
    tap("next");
    tap("value1");
    ASSERT_NE(find("loginScreen"), nullptr);
    EXPECT_TRUE(textOf("loginMessage").startsWith(QStringLiteral("登录已锁定 3:")))
        << textOf("loginMessage").toStdString();
    tap("loginName_ann");
    typePin(kPin);
    tap("pinKey_OK"); // a right PIN during the lockout is refused
    // A refusal leaves nothing new to wait for, so the test gives a login this long to appear and
    // then checks that none did.
    settle(300);
    EXPECT_NE(find("loginScreen"), nullptr);
    EXPECT_EQ(find("accessBar"), nullptr);

    // Sends the reading every 200 ms for as long as the test runs events. The data is 0, 5200 and
    // 10 in hex, 000014500000000A, and the 5200 raises the one alarm checked below.
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        gatewaySend(QStringLiteral("{\"evt\":\"rx\",\"id\":256,\"data\":\"%1\"}\n")
                        .arg(QString::asprintf("%04X%04X%08X", 0, 5200, 10))
                        .toUtf8());
    });
    feed.start(200);
    ASSERT_TRUE(processEventsUntil([&] { return find("silenceButton") != nullptr; }));
    shoot("access-lockout.png");
    tap("silenceButton");
    // One call when the alarm came and one when it was silenced; the frames that keep arriving
    // have not started the tone again.
    EXPECT_EQ(toneCalls, (std::vector<bool>{true, false}));
    tap("banner");
    ASSERT_EQ(registry().read(alarmProvider).active.size(), 1u);
    EXPECT_EQ(registry().read(alarmProvider).active.at(0).phase, AlarmPhase::Acknowledged);
    EXPECT_NE(find("loginScreen"), nullptr); // still there, never in the way of an alarm

    // Back to the pages, which turn as always.
    tap("loginCancel");
    EXPECT_EQ(find("loginScreen"), nullptr);
    tap("next");
    EXPECT_EQ(textOf("title"), QStringLiteral("info"));
}

// While logins are locked out, what an operator does on the side panel's screens never asks
// for a PIN: a look chosen, a cast listed and plotted, a cast exported, the alarm and audit logs
// read. One step per screen, each ending back on the page.
TEST_F(AccessWindowTest, DuringALockoutTheOperatorsScreensStayUsableWithoutAPin)
{
    addTechnician();
    // Kept as a number because the provider must show exactly this time after the launch and again
    // at the end, which proves that no step lifted the lockout.
    const std::int64_t lockedUntil = QDateTime::currentMSecsSinceEpoch() + 200'000;
    ASSERT_TRUE(
        writeLockoutFile(lockoutFilePath(folder()), LockoutState{0, lockedUntil}).isEmpty());
    // Replaces the settings from SetUp and has to come before the history is first read below. The
    // media folder is not created here, so the export goes to the fallback and its status says
    // that no USB drive was found.
    registry().overrideWith(historySettingsProvider, [this](ProviderRef &) {
        HistorySettings settings = HistorySettings::forFolder(folder());
        settings.commitIntervalMs = 20;
        settings.exportRoots = {folder() + QStringLiteral("/media")};
        settings.exportFallback = folder() + QStringLiteral("/exports");
        return std::make_unique<HistorySettings>(std::move(settings));
    });
    // One ended cast an hour ago: two minutes at 200 m, then the surface.
    HistoryService &history = registry().notifier(historyProvider);
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    // One frame a second: 120 at 200 m with 1500 kg, then 15 at zero, which end the cast.
    for (int i = 0; i < 135; ++i)
        history.recordFrame(start + i * 1000, 0, i < 120 ? 1500 : 0, i < 120 ? 200 : 0);
    bool flushed = false;
    history.flush([&flushed] { flushed = true; });
    ASSERT_TRUE(processEventsUntil([&flushed] { return flushed; }));
    launch();
    ASSERT_TRUE(processEventsUntil([&] { return registry().read(accessProvider).loaded; }));
    ASSERT_EQ(registry().read(accessProvider).lockout.lockedUntilMs, lockedUntil);

    // Waits for the item, as lists fill after their screen opens, then taps its middle. If none
    // comes it returns quietly and the step's done check fails instead.
    const auto tapFirst = [this](const char *name) {
        if (!processEventsUntil([&] { return find(QString::fromLatin1(name)) != nullptr; }))
            return;
        QQuickItem *item = find(QString::fromLatin1(name));
        tapAt(item->mapToScene({item->width() / 2, item->height() / 2}));
    };
    // act does what an operator would on the screen, and done tells when it has taken effect. The
    // log screens need no action, so for them it is enough that the log appears.
    struct Step {
        const char *entry;
        const char *title;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const std::vector<Step> steps{
        {"entry_display_mode", "显示模式", [&] { tapFirst("displayChoice_dusk"); },
         [&] { return registry().read(displayModeProvider).choice == DisplayChoice::Dusk; }},
        {"entry_casts", "作业记录", [&] { tapFirst("castRow"); },
         [&] {
             // The plot can be there before its data, so the item alone does not prove that the
             // cast was plotted.
             QQuickItem *plot = find(QStringLiteral("castPlot"));
             return plot && plot->property("hasData").toBool();
         }},
        {"entry_export", "导出", [&] { tapFirst("exportCast"); },
         [&] {
             return textOf("exportStatus").startsWith(QStringLiteral("未检测到U盘，已保存到本机"));
         }},
        {"entry_alarm_log", "报警记录", [] {}, [&] { return find("alarmLog") != nullptr; }},
        {"entry_audit", "审计记录", [] {}, [&] { return find("auditLog") != nullptr; }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.entry);
        tap("addValue");
        ASSERT_TRUE(processEventsUntil([&] { return find(step.entry) != nullptr; }));
        settle(300); // the panel's slide
        tap(step.entry);
        ASSERT_TRUE(processEventsUntil([&] { return textOf("screenTitle") == step.title; }));
        step.act();
        EXPECT_TRUE(processEventsUntil(step.done));
        EXPECT_EQ(find("loginScreen"), nullptr);
        // Checked in the provider as well as on the window, so a login that was asked for but not
        // yet drawn also fails.
        EXPECT_FALSE(registry().read(accessProvider).loginOpen);
        tap("closeScreen");
        settle(200);
    }
    // The lockout held throughout, and the governed values still ask for a login.
    EXPECT_EQ(registry().read(accessProvider).lockout.lockedUntilMs, lockedUntil);
    tap("next");
    tap("next");
    // Shows that the checks above mean something: in this same state, a governed value does bring
    // up the login.
    tap("value1");
    EXPECT_NE(find("loginScreen"), nullptr);
}

TEST_F(AccessWindowTest, AnIdleLoginEndsByItselfAndSaysSoForAMoment)
{
    addTechnician();
    // Stands in for the steady clock that idle time is measured on, so two minutes pass by adding
    // to it. The time of day stays real.
    std::int64_t steadyMs = 0;
    registry().overrideWith(accessClocksProvider, [&steadyMs](ProviderRef &) {
        return std::make_unique<AccessClocks>(
            AccessClocks{clock::utcMs, [&steadyMs] { return steadyMs; }});
    });
    launch();
    tap("next");
    tap("next");
    tap("value2");
    tap("loginName_ann");
    typePin(kPin);
    tap("pinKey_OK");
    ASSERT_TRUE(processEventsUntil([&] { return find("keypad") != nullptr; }));
    // Closes the keypad without a change. The pages go round, so two more turns from here lead
    // back to the home page.
    tap("background");
    tap("next");
    tap("next"); // the home page: the bar stays clear of the depth and the dials
    EXPECT_EQ(textOf("accessUser"), QStringLiteral("技术员 ann"));
    settle(900);
    shoot("access-bar-home.png");

    // 119 s, a touch, then 119 s more: 238 s since the login, but only 119 idle, so ann stays
    // logged in. One more second makes 120 and ends it. checkIdle is called directly, so the test
    // does not wait for a timer.
    steadyMs += 119'000;
    tap("next"); // a touch: the idle time starts again
    steadyMs += 119'000;
    registry().notifier(accessProvider).checkIdle();
    EXPECT_NE(find("accessBar"), nullptr);
    steadyMs += 1'000;
    registry().notifier(accessProvider).checkIdle();
    settle(100);
    EXPECT_EQ(find("accessBar"), nullptr);
    EXPECT_EQ(textOf("noteText"), QStringLiteral("已自动退出"));
    // The note goes by itself in real time; the made-up clock does not move here.
    ASSERT_TRUE(processEventsUntil([&] { return textOf("noteText").isEmpty(); }, 5000));
}

TEST_F(AccessWindowTest, WithoutTechniciansTheGovernedPagesSayAnyoneMayChangeThem)
{
    // No users file is written, so there is nobody to log in as and the values open at once. The
    // note marks what would otherwise be governed: the value page and the alarm settings, but not
    // the home page or the display mode.
    launch();
    EXPECT_EQ(find("accessNote"), nullptr); // the home page governs nothing
    tap("next");
    tap("next");
    EXPECT_EQ(textOf("accessNote"), QStringLiteral("未设置技术员密码：任何人都可修改"));
    tap("value1");
    EXPECT_NE(find("keypad"), nullptr); // open, as before
    EXPECT_EQ(find("loginScreen"), nullptr);
    tap("background");
    tap("addValue");
    settle(300);
    tap("entry_alarm_settings");
    EXPECT_EQ(textOf("accessNote"), QStringLiteral("未设置技术员密码：任何人都可修改"));
    tap("closeScreen");
    tap("addValue");
    settle(300);
    tap("entry_display_mode");
    EXPECT_EQ(find("accessNote"), nullptr);
}

} // namespace
} // namespace kestrow::testing
