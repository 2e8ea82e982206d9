// Saves the calibration table through the preferences store in an endless loop, each save a new
// generation g (para1_i = 100 g + i, para2_i = -(100 g + i)), until it is killed. Prints "ready"
// once the store is open. Used by the crash test; argument: the store's file.
#include "preferences/preferences_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    kestrow::PreferencesStore::setBackendPath(QString::fromLocal8Bit(argv[1]));
    std::shared_ptr<kestrow::PreferencesStore> store;
    const auto opening = kestrow::PreferencesStore::open(
        [&](std::shared_ptr<kestrow::PreferencesStore> opened, QString) {
            store = std::move(opened);
            QCoreApplication::exit(store ? 0 : 1);
        });
    if (QCoreApplication::exec() != 0)
        return 1;
    const double first = store->getDouble(QStringLiteral("para1_0")).value_or(0) / 100 + 1;
    std::puts("ready");
    std::fflush(stdout);
    for (double generation = first;; ++generation) {
        for (int i = 0; i < 16; ++i) {
            const double value = generation * 100 + i;
            store->setDouble(QStringLiteral("para1_%1").arg(i), value);
            store->setDouble(QStringLiteral("para2_%1").arg(i), -value);
        }
        store->setBool(QStringLiteral("initialized"), true);
        QCoreApplication::processEvents();
    }
}
