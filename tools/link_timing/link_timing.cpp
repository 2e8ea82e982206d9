// Times the link as the operator sees it, on the real window against a loopback gateway:
//   comeback: from a gateway that starts listening again to the first frame shown with live
//             values (includes the wait for the client's next attempt, 0 to 3 s);
//   banner:   from the last status frame written to the first frame that shows the silence
//             banner (2 s plus the display's reaction).
// Run under a display, e.g. xvfb-run -a kestrow-link-timing [TRIALS]. Uses the basic render
// loop so that "shown" is the swap of a frame synchronised after the change.
#include "app/qml_modules.h"
#include "core/banner_provider.h"
#include "core/provider_scope.h"
#include "core/ui/fonts.h"
#include "gateway/can_client.h"
#include "gateway/link_provider.h"
#include "gateway/winch_provider.h"
#include "preferences/preferences_store.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kestrow;

namespace {

// A status frame whose values move with n, so that the needles keep running while fed.
QByteArray statusFrame(int n)
{
    return QStringLiteral(R"({"evt":"rx","id":256,"data":"%1"})"
                          "\n")
        .arg(QString::asprintf("%04X%04X%08X", n % 11000, n % 5500, n))
        .toUtf8();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void report(const char *name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%s: %zu trials, min %.1f ms, mean %.1f ms, max %.1f ms\n", name, ms.size(),
                ms.front(), sum / static_cast<double>(ms.size()), ms.back());
}

// The simulated gateway: status frames at 50 Hz to whoever connects.
struct Gateway {
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QTimer feed;
    qint64 lastWriteMs = 0;
    QElapsedTimer *clock = nullptr;
    int sent = 0;

    void send()
    {
        if (!peer)
            return;
        peer->write(statusFrame(sent++ * 37));
        peer->flush();
        lastWriteMs = clock->elapsed();
    }
    void drop()
    {
        feed.stop();
        if (peer)
            peer->abort();
        peer = nullptr;
        server.close();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir home;
    PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    provideFonts();

    QElapsedTimer clock;
    clock.start();
    Gateway gateway;
    gateway.clock = &clock;
    if (!gateway.server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = gateway.server.serverPort();
    QObject::connect(&gateway.feed, &QTimer::timeout, [&] { gateway.send(); });
    QObject::connect(&gateway.server, &QTcpServer::newConnection, [&] {
        gateway.peer = gateway.server.nextPendingConnection();
        gateway.send(); // a gateway's first frame goes out at once
        gateway.feed.start(20);
    });

    Registry registry;
    registry.overrideWith(canClientProvider, [port](ProviderRef &ref) {
        return makeCanClient(ref, {port, QStringLiteral("/nonexistent/model"), kRetryDelayMs});
    });
    ProviderScope::setRoot(&registry);
    std::vector<double> comeback, banner, comebackState, bannerState, bannerShown, period;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return 1;

        // The first frame swapped after a change was armed is the change on screen.
        bool armed = false;
        qint64 shownAt = -1;
        qint64 changedAt = -1;
        std::vector<qint64> swaps; // while live: the display's frame period
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            swaps.push_back(clock.elapsed());
            if (armed) {
                shownAt = clock.elapsed();
                armed = false;
            }
        });
        qint64 decodedAt = -1; // the display's own time of the last message it decoded
        auto decodeWatch = registry.watch(winchDataProvider,
                                          [&](const WinchData &) { decodedAt = clock.elapsed(); });
        auto liveWatch = registry.watch(linkStateProvider, [&](const LinkState &s) {
            if (s.isLive()) {
                armed = true;
                changedAt = clock.elapsed();
            }
        });
        // The silence banner may sit under alarm banners (the feed's tension crosses the
        // warning limit), so it is looked for anywhere in the stack, and only its arrival counts.
        bool silenceShown = false;
        auto bannerWatch = registry.watch(bannerProvider, [&](const BannerList &list) {
            const bool shown =
                std::any_of(list.banners().begin(), list.banners().end(),
                            [](const auto &entry) { return entry.text.startsWith(u"数据中断"); });
            if (shown && !silenceShown) {
                armed = true;
                changedAt = clock.elapsed();
            }
            silenceShown = shown;
        });

        if (!waitFor([&] { return registry.read(linkStateProvider).isLive(); }, 10000))
            return 1;
        for (int i = 0; i < trials; ++i) {
            // Banner: stop the feed and time the silence banner's first frame.
            swaps.clear();
            QTest::qWait(500);
            if (swaps.size() > 1)
                period.push_back(static_cast<double>(swaps.back() - swaps.front()) /
                                 static_cast<double>(swaps.size() - 1));
            armed = false;
            shownAt = -1;
            gateway.feed.stop();
            if (!waitFor([&] { return shownAt >= 0; }, 5000))
                return 1;
            banner.push_back(static_cast<double>(shownAt - gateway.lastWriteMs));
            bannerState.push_back(static_cast<double>(changedAt - decodedAt));
            bannerShown.push_back(static_cast<double>(shownAt - decodedAt));

            // Comeback: drop the gateway, let it come back at a random point of the retry cycle.
            gateway.drop();
            waitFor([&] { return !registry.read(canClientProvider).isConnected(); }, 5000);
            QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(kRetryDelayMs)));
            armed = false;
            shownAt = -1;
            const qint64 listenedAt = clock.elapsed();
            if (!gateway.server.listen(QHostAddress::LocalHost, port))
                return 1;
            if (!waitFor([&] { return shownAt >= 0; }, 10000))
                return 1;
            comeback.push_back(static_cast<double>(shownAt - listenedAt));
            comebackState.push_back(static_cast<double>(changedAt - listenedAt));
        }
        gateway.drop();
    }
    registry.teardown();
    ProviderScope::setRoot(nullptr);
    report("frame period while live values move", period);
    report("gateway back -> link state live", comebackState);
    report("gateway back -> first live value on screen", comeback);
    report("last status frame decoded -> silence banner in the stack", bannerState);
    report("last status frame decoded -> silence banner on screen", bannerShown);
    report("last status frame written -> silence banner on screen", banner);
    return 0;
}
