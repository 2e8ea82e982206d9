#pragma once

#include "calibration/user_provider.h"
#include "core/registry.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"
#include "support/console_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kestrow::testing {

using Json = nlohmann::ordered_json;

/// Points the preferences store at a fresh temporary folder for each test.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SPUtil::release();
        PreferencesStore::setBackendPath(storePath());
    }
    void TearDown() override
    {
        SPUtil::release();
        PreferencesStore::setBackendPath({});
    }

    QString storePath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    void writeStore(const std::string &bytes) const
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void writeEntries(const Json &entries) const { writeStore(entries.dump()); }

    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Json storeJson() const { return Json::parse(storeBytes().toStdString(), nullptr, false); }

    /// Creates the controller through the registry and waits until its load has ended, either
    /// by publishing the table or by writing a console line.
    UserController &loadedController(Registry &registry, ConsoleCapture &console)
    {
        auto &controller = registry.notifier(userProvider);
        bool published = false;
        const int id = controller.addListener([&](const UserData &) { published = true; });
        EXPECT_TRUE(processEventsUntil([&] { return published || !console.lines().isEmpty(); }));
        controller.removeListener(id);
        return controller;
    }

    /// Waits until the store has written everything handed to it.
    void waitForWrites(int atLeast = 1)
    {
        EXPECT_TRUE(processEventsUntil(
            [&] { return SPUtil::prefs() && SPUtil::prefs()->finishedWrites() >= atLeast; }));
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
};

inline std::vector<double> list(const ParaList &values)
{
    return *values;
}

inline std::vector<double> padded(std::vector<double> head)
{
    head.resize(static_cast<size_t>(kParaCount), 0.0);
    return head;
}

} // namespace kestrow::testing
