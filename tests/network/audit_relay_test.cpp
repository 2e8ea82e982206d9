// Audit rows written at a terminal reach the ship's broker as the display's own do: through the
// real wire log and Debian's mosquitto, on a free loopback port.
#include "history/audit_log.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "history/history_writer.h"
#include "network/audit_relay.h"
#include "network/broker.h"
#include "network/mqtt_publisher.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace kestrow {
namespace {

using testing::Broker;
using testing::processEventsUntil;
using testing::Subscriber;

AuditRow row(std::int64_t utcMs, const char *user, const char *action, const char *target)
{
    return {utcMs,
            QString::fromUtf8(user),
            QStringLiteral("administrator"),
            QString::fromLatin1(action),
            QString::fromLatin1(target),
            QString(),
            QStringLiteral("x")};
}

class AuditRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SPUtil::release();
        PreferencesStore::setBackendPath(m_dir.filePath("preferences.json"));
        m_settings = HistorySettings::forFolder(m_dir.path());
        m_settings.commitIntervalMs = 20;
        ASSERT_TRUE(m_broker.start());
        MqttConfig mqtt;
        mqtt.port = m_broker.port();
        m_publisher = std::make_unique<MqttPublisher>(mqtt, WinchConfig{}, QString());
        ASSERT_TRUE(m_publisher->start());
        ASSERT_TRUE(processEventsUntil([&] { return m_publisher->link().isConnected(); }, 10000));
    }
    void TearDown() override
    {
        m_relay.reset();
        if (m_history)
            m_history->dispose();
        m_publisher->stop();
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }
    // A terminal's tool: its own short transaction on the display's wire log.
    void atTerminal(const AuditRow &written)
    {
        appendAuditRow(HistoryWriter::databasePath(m_settings), written);
    }
    // The display starts: its wire log, and the relay publishing what it finds.
    void startDisplay()
    {
        m_history = std::make_unique<HistoryService>(m_settings);
        m_relay = std::make_unique<AuditRelay>(
            *m_history, [this](const AuditRow &found) { m_publisher->auditRow(found); }, 100);
    }
    void stopDisplay()
    {
        m_relay.reset();
        m_history->dispose();
        m_history.reset();
    }
    // The display's own row, as the network service passes it on.
    void onDisplay(const AuditRow &own)
    {
        m_history->recordAudit(own);
        m_relay->ownRow(own);
        m_publisher->auditRow(own);
    }
    // A subscriber to every topic of the winch, once the retained state shows it subscribed.
    std::unique_ptr<Subscriber> subscribe()
    {
        auto sub = std::make_unique<Subscriber>(m_broker.port(), "kestrow/1/#", 1000);
        EXPECT_TRUE(processEventsUntil(
            [&] { return !sub->lines().filter("kestrow/1/state").isEmpty(); }, 10000));
        return sub;
    }
    static QStringList targets(Subscriber &sub)
    {
        QStringList found;
        for (const QString &line : sub.lines())
            if (line.startsWith("kestrow/1/audit "))
                found.append(line.section(QStringLiteral("\"target\":\""), 1).section('"', 0, 0));
        return found;
    }

    QTemporaryDir m_dir;
    testing::ConsoleCapture m_console;
    Broker m_broker{m_dir.path()};
    HistorySettings m_settings;
    std::unique_ptr<MqttPublisher> m_publisher;
    std::unique_ptr<HistoryService> m_history;
    std::unique_ptr<AuditRelay> m_relay;
};

TEST_F(AuditRelayTest, TerminalRowsArePublishedOnceAndTheDisplaysOwnAreNotPublishedTwice)
{
    const std::int64_t t = 1'800'000'000'000;
    // Before this display ever passed rows on: a row of its own (published when it happened)
    // and one written at the terminal, which no one published.
    atTerminal(row(t, "cy", "login", "earlier-own"));
    atTerminal(row(t + 1, "cli:ann", "user_added", "before-start"));
    auto sub = subscribe();
    startDisplay();
    ASSERT_TRUE(processEventsUntil([&] { return targets(*sub).size() >= 1; }, 8000));

    onDisplay(row(t + 2, "ann", "alarm_limit", "own"));
    atTerminal(row(t + 3, "cli:ann", "wire", "while-running"));
    ASSERT_TRUE(processEventsUntil([&] { return targets(*sub).size() >= 3; }, 8000));
    processEventsUntil([] { return false; }, 1000); // ten more looks at the wire log
    EXPECT_EQ(targets(*sub), (QStringList{"before-start", "own", "while-running"}));

    // Written while the display is stopped: published at its next start, and nothing again.
    stopDisplay();
    atTerminal(row(t + 4, "cli:ann", "wire", "while-stopped"));
    startDisplay();
    ASSERT_TRUE(processEventsUntil([&] { return targets(*sub).size() >= 4; }, 8000));
    processEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(targets(*sub),
              (QStringList{"before-start", "own", "while-running", "while-stopped"}));
}

} // namespace
} // namespace kestrow
