// Takes the pictures of the wire in use for the docs: the home page at 93 % of SWL, "钢缆"
// with the wire's use along its length, and its install form. The real screens, a register in a
// temporary folder and a gateway of its own on a free loopback port sending a steady frame.
#include "app/qml_modules.h"
#include "core/provider_scope.h"
#include "core/registry.h"
#include "core/ui/fonts.h"
#include "gateway/can_client.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "wire/wire_file.h"
#include "wire/wire_provider.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

QQuickItem *findShown(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

bool tap(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = findShown(window->contentItem(), name);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// A cable of ABL 10000 kg at FS 2.5 (SWL 4000 kg), 6000 m, in use, with a spare and a retired
// wire, and a use map of casts to between 1500 and 3000 m, the deep stretches less often.
void writeRegister(const QString &folder)
{
    using namespace kestrow;
    WireRegister reg;
    const auto add = [&](const char *id, WireKind kind, double nbl, double length, double fs) {
        Wire wire;
        wire.id = QString::fromLatin1(id);
        wire.kind = kind;
        wire.nominalLoad = nbl;
        wire.length = length;
        wire.factor = fs;
        installWire(reg, wire, 1'790'000'000'000);
    };
    add("EM-2027", WireKind::EmCable, 10000, 6000, 2.5);
    add("R-14", WireKind::WireRope, 16000, 8000, 5.0);
    add("EO-2019", WireKind::EoCable, 9000, 5000, 2.0);
    retireWire(reg, QStringLiteral("EO-2019"), 1'790'000'100'000);
    testWire(reg, QStringLiteral("EM-2027"), 10400, QDate(2026, 11, 30), 1'796'000'000'000);
    useWire(reg, QStringLiteral("EM-2027"), 1'796'000'100'000);
    Wire &wire = *reg.find(QStringLiteral("EM-2027"));
    for (int i = 0; i < 600; ++i) {
        const double metres = i * 10.0;
        const int passes = metres < 1500   ? 24
                           : metres < 3000 ? 24 - static_cast<int>((metres - 1500) / 100)
                                           : 0;
        const double tension = passes > 0 ? 1800 + 1.1 * std::min(metres, 2200.0) : 0;
        wire.use.push_back({passes, tension});
    }
    writeWireFile(wireFilePath(folder), reg);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: kestrow-wire-screens OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;
    const QString folder = home.path();
    kestrow::PreferencesStore::setBackendPath(home.filePath(QStringLiteral("preferences.json")));
    writeRegister(folder);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    kestrow::provideFonts();

    QTcpServer gateway;
    gateway.listen(QHostAddress::LocalHost, 0);
    const quint16 port = gateway.serverPort();
    QTcpSocket *connection = nullptr;
    QObject::connect(&gateway, &QTcpServer::newConnection, &gateway,
                     [&] { connection = gateway.nextPendingConnection(); });
    // 3720 kg at 2480 m, 20 times a second: 93 % of SWL, 3520 m of wire left.
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &frames, [&] {
        if (connection)
            connection->write(R"({"evt":"rx","id":256,"data":"01F40E88000009B0"})"
                              "\n");
    });
    frames.start(50);

    kestrow::Registry registry;
    registry.overrideWith(kestrow::canClientProvider, [port, folder](kestrow::ProviderRef &ref) {
        return kestrow::makeCanClient(ref, {port, folder + QStringLiteral("/no-probe"), 3000});
    });
    registry.overrideWith(kestrow::wireProvider, [folder](kestrow::ProviderRef &ref) {
        return std::make_unique<kestrow::WireNotifier>(ref, folder);
    });
    registry.overrideWith(kestrow::historyProvider, [folder](kestrow::ProviderRef &) {
        return std::make_unique<kestrow::HistoryService>(
            kestrow::HistorySettings::forFolder(folder));
    });
    kestrow::ProviderScope::setRoot(&registry);
    int failures = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kestrow/MyApp.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window || !QTest::qWaitForWindowExposed(window))
            return 1;
        const auto save = [&](const char *name) {
            const QString path = out.filePath(QString::fromLatin1(name));
            if (!window->grabWindow().save(path)) {
                ++failures;
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            }
        };
        QTest::qWait(4000); // live values arrive and the needles settle
        save("home-wire-93.png");
        tap(window, QStringLiteral("addValue"));
        QTest::qWait(600);
        tap(window, QStringLiteral("entry_wire"));
        QTest::qWait(800);
        save("wire-page.png");
        // The install form with the keypad, under the tension warning's banner.
        tap(window, QStringLiteral("wireInstall"));
        QTest::qWait(600);
        save("wire-install.png");
    }
    registry.teardown();
    kestrow::ProviderScope::setRoot(nullptr);
    return failures == 0 ? 0 : 1;
}
