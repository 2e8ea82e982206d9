// Feeds arbitrary bytes, cut into reads at points taken from the input, through the gateway
// path: CanClient's data and end handlers (framing, UTF-8, JSON), the channel, and
// WinchDataNotifier (text form, payload decoding, records).
//
// Input layout: byte 0 gives the number of cuts (0-15), the next that many bytes place them
// (each a fraction of the rest), and the rest is the stream.
#include "core/console.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kestrow;

// Short allocation stacks and a small quarantine: the allocator's bookkeeping otherwise costs more
// than the code under test. A report still shows the faulting access in full.
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=4:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    console::setSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t *stream = data + 1 + cuts;
    const std::size_t length = size - 1 - cuts;
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < cuts; ++i)
        points.push_back(length * data[1 + i] / 255);
    points.push_back(length);
    std::sort(points.begin(), points.end());

    Registry registry;
    registry.overrideWith(canClientProvider, [](ProviderRef &ref) {
        auto *channel = new MessageChannel;
        auto client = std::make_unique<CanClient>(*channel);
        channel->setParent(client.get());
        ref.onDispose([raw = client.get()] { raw->dispose(); });
        return client;
    });
    std::size_t records = 0;
    auto watch = registry.watch(winchDataProvider, [&](const WinchData &d) {
        records += static_cast<std::size_t>(d.logs.size());
    });
    CanClient &client = registry.read(canClientProvider);

    std::size_t at = 0;
    for (const std::size_t point : points) {
        client.handleData(QByteArray(reinterpret_cast<const char *>(stream + at),
                                     static_cast<qsizetype>(point - at)));
        QCoreApplication::sendPostedEvents();
        at = point;
    }
    client.handleEnd();
    QCoreApplication::sendPostedEvents();
    if (registry.read(winchDataProvider).logs.size() > WinchData::kMaxLogLines)
        __builtin_trap();
    registry.teardown();
    return 0;
}
