#pragma once

#include "core/registry.h"
#include "support/console_capture.h"
#include "support/watchdog.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestrow::testing {

/// A status frame line (without its line end) carrying these values.
QString statusFrame(int speed, int tension, quint32 depth);
/// The "text" of the items, top to bottom as shown.
QStringList rowTitles(const QList<QQuickItem *> &titles);

/// The real window on its own registry, a loopback gateway on a free port and a preferences
/// file in a temporary folder. Taps land where a finger would, on the items the screen shows.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts the display (after a test has had the chance to set up its overrides).
    void launch();

    QQuickWindow *window() const { return m_window; }
    Registry &registry() { return *m_registry; }
    ConsoleCapture &console() { return m_console; }
    QString preferencesPath() const;

    /// The visible item with this objectName, or nullptr.
    QQuickItem *find(const QString &objectName) const;
    /// Every visible item with this objectName, in tree order.
    QList<QQuickItem *> findAll(const QString &objectName) const;
    /// The "text" of the visible item with this objectName ("" when none).
    QString textOf(const QString &objectName) const;
    /// A tap on the middle of the item with this objectName; fails the test when it isn't shown.
    void tap(const QString &objectName);
    void tapAt(QPointF scenePoint);
    /// Waits until the shown item with this objectName has this height (an animation's end).
    bool waitForHeight(const QString &objectName, qreal height);
    /// Lets the event loop and the window catch up (animations, deliveries, frames).
    void settle(int ms = 100);
    /// Saves the window as <name>.png into $KESTROW_TEST_SHOTS when that is set, for a person to
    /// look at; does nothing otherwise.
    void saveShot(const char *name) const;

    /// Writes to the gateway's connection, waiting for the display to connect first.
    void gatewaySend(const QByteArray &bytes);
    /// Closes the gateway's end of the connection, as a restarting gateway would.
    void gatewayDrop();

private:
    // A window test fails, never hangs: 60 s is fifteen times the slowest one.
    std::unique_ptr<Watchdog> m_watchdog;
    ConsoleCapture m_console;
    QTemporaryDir m_dir;
    QTcpServer m_gateway;
    QPointer<QTcpSocket> m_connection;
    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace kestrow::testing
