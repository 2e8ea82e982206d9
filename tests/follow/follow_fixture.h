/*
 * Builds a follower in the test's own process and lets a test play both its leader and its broker
 * connection. SetUp only prepares the configuration and the preferences path; start() then
 * installs the overrides and obtains the service, so it has to come before leaderLive() and
 * send(), which use the service pointer. Messages go straight into the service's handler, and
 * results are read back from the registry's providers.
 */
#pragma once

// A follower on its own registry, fed message by message as the broker would deliver them.
#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "calibration/calibration_trail.h"
#include "calibration/user_provider.h"
#include "core/banner_provider.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/note_provider.h"
#include "follow/follow_link.h"
#include "follow/follow_service.h"
#include "gateway/gateway_taps.h"
#include "gateway/link_provider.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"
#include "wire/wire_provider.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTcpServer>
#include <QTemporaryDir>

#include <tuple>

namespace kestrow::testing {

// Keeps the last state asked for, so a test can tell whether the tone would sound on a machine
// without audio.
class RecordingAnnunciator : public Annunciator {
public:
    void setSounding(bool sounding) override { m_sounding = sounding; }
    bool isSounding() const override { return m_sounding; }

private:
    bool m_sounding = false;
};

// A follower on its own registry, fed message by message as the broker would deliver them; its
// broker is a closed loopback port, so nothing else arrives.
class FollowServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The preferences backend is process-wide. It is released and pointed into this test's
        // folder so that no values carry over between tests; TearDown undoes both.
        SPUtil::release();
        PreferencesStore::setBackendPath(dir.filePath("preferences.json"));
        // Port 0 lets the system pick a free port. Closing the server again leaves a number on
        // which nothing listens, so a connection attempt is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        config.mqtt.port = closed.serverPort();
        closed.close();
        // Together with the prefix below this gives ship/kestrow/aft/, which send() spells out;
        // change them together or the service will ignore the messages.
        config.follow.winch = QStringLiteral("aft");
        config.mqtt.topicPrefix = QStringLiteral("ship/kestrow");
    }
    void start(bool tone = true)
    {
        // Set before anything copies config, so that the provider and installFollow see the same
        // choice.
        config.follow.tone = tone;
        registry.overrideWith(configProvider,
                              [this](ProviderRef &) { return std::make_unique<Config>(config); });
        registry.overrideWith(historySettingsProvider, [this](ProviderRef &) {
            return std::make_unique<HistorySettings>(HistorySettings::forFolder(dir.path()));
        });
        // Goes before the annunciator override, so that the recording one replaces whatever was
        // installed for the tone.
        installFollow(registry, config);
        if (tone) // the program's tone, recorded instead of played
            registry.overrideWith(annunciatorProvider, [](ProviderRef &) {
                return std::make_unique<RecordingAnnunciator>();
            });
        registry.notifier(historyProvider);
        // The registry owns the service; the pointer is good until TearDown.
        service = &registry.read(followProvider);
    }
    void TearDown() override
    {
        // Comes first, while the preferences backend and the temporary folder still exist for
        // whatever the registry shuts down.
        registry.teardown();
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }
    void send(const char *topic, const QByteArray &payload)
    {
        service->handleMessage(QByteArray("ship/kestrow/aft/") + topic, payload);
    }
    // Connects the broker, then gives the leader's state. The link is not live after this alone:
    // that takes telemetry as well. Tests rely on these limits, such as slack at 50 and the
    // tension alarm at 4800.
    void leaderLive()
    {
        service->linkJudge().setBrokerConnected(true);
        send(
            "state",
            R"({"online":true,"link":"live","name":"aft winch","version":"0.1.0",)"
            R"("limits":{"tension_warning":4000,"tension_alarm":4800,"speed_alarm":9000,"slack":50}})");
    }
    std::vector<Banner> banners() { return registry.read(bannerProvider).banners(); }
    // The alarms' banners only: without telemetry the link's banner comes after 2 s.
    std::vector<Banner> alarmBanners()
    {
        // Keeps the order of the stack, which tests check by index.
        std::vector<Banner> found;
        for (const Banner &banner : banners())
            if (banner.id.startsWith("alarm:"))
                found.push_back(banner);
        return found;
    }

    // Declared ahead of the registry, so it is destroyed after it and the history's folder
    // outlives its users.
    QTemporaryDir dir;
    ConsoleCapture console;
    Config config;
    Registry registry;
    FollowService *service = nullptr;
};

} // namespace kestrow::testing
