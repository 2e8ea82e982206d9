#pragma once

#include "alarms/alarm_provider.h"
#include "alarms/annunciator.h"
#include "alarms/recording_annunciator.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"
#include "history/history_service.h"
#include "history/history_settings.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

namespace kestrow {

// The alarms on their own registry: a client that goes nowhere (frames are fed to it), a
// recording annunciator, a clock the test moves, and the preferences and the wire log in a
// temporary folder.
class AlarmNotifierTest : public ::testing::Test {
public:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SPUtil::release();
        PreferencesStore::setBackendPath(storePath());
        registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
            return makeCanClient(ref, {1, QStringLiteral("/nonexistent/model"), 60000});
        });
        registry.overrideWith(annunciatorProvider, [this](ProviderRef &) {
            return std::make_unique<RecordingAnnunciator>(toneCalls);
        });
        registry.overrideWith(alarmClockProvider, [this](ProviderRef &) {
            return std::make_unique<AlarmNotifier::Clock>([this] { return now; });
        });
        // The program's alarms record into a wire log of their own, never a real one, in a
        // folder apart from the preferences, which some tests take away.
        registry.overrideWith(historySettingsProvider, [this](ProviderRef &) {
            return std::make_unique<HistorySettings>(HistorySettings::forFolder(historyDir.path()));
        });
    }
    void TearDown() override
    {
        registry.teardown();
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }

    QString storePath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    void writeStore(const Json &entries) const
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(entries.dump()));
    }
    Json storeJson() const
    {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }

    // The alarms, with their stored limits loaded.
    AlarmNotifier &alarms()
    {
        AlarmNotifier &notifier = registry.notifier(alarmProvider);
        EXPECT_TRUE(testing::processEventsUntil([] { return SPUtil::prefs() != nullptr; }));
        QCoreApplication::processEvents(); // the load's own answer
        return notifier;
    }
    const AlarmState &state() { return registry.read(alarmProvider); }

    // A status frame with these values, through the client as the gateway would send it.
    void frame(int speed, int tension, int depth = 0)
    {
        const QString data = QStringLiteral("%1%2%3")
                                 .arg(speed, 4, 16, QLatin1Char('0'))
                                 .arg(tension, 4, 16, QLatin1Char('0'))
                                 .arg(depth, 8, 16, QLatin1Char('0'));
        CanClient &client = registry.read(canClientProvider);
        client.handleData(
            QStringLiteral("{\"evt\":\"rx\",\"id\":256,\"data\":\"%1\"}\n").arg(data).toUtf8());
        QCoreApplication::sendPostedEvents(&client.messages());
    }

    QTemporaryDir dir;
    QTemporaryDir historyDir;
    testing::ConsoleCapture console;
    Registry registry;
    std::vector<bool> toneCalls;
    std::chrono::milliseconds now{1'000'000};
};

} // namespace kestrow
