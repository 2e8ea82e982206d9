// The cost the network feature adds to each status frame: the UDP publisher building and sending
// one winch sentence to a loopback receiver (rate_hz 0), and at a rate (the frame is only held).
#include "network/udp_publisher.h"
#include "network/winch_sentence.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

namespace {

kestrow::UdpConfig loopback(quint16 port, double rateHz)
{
    kestrow::UdpConfig udp;
    udp.enabled = true;
    udp.target = QStringLiteral("127.0.0.1");
    udp.port = port;
    udp.rateHz = rateHz;
    return udp;
}

void BM_WinchSentence(benchmark::State &state)
{
    std::string out;
    out.reserve(96);
    double tension = 0;
    for (auto _ : state) {
        out.clear();
        kestrow::appendWinchSentence(out, "WI", "1", tension, 350, 12345);
        tension += 1;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WinchSentence);

// rate_hz 0: every frame is one sendto to a loopback receiver, which drains between batches.
void BM_UdpPerFrameEveryFrame(benchmark::State &state)
{
    QUdpSocket receiver;
    receiver.bind(QHostAddress::LocalHost, 0);
    kestrow::UdpPublisher publisher(loopback(receiver.localPort(), 0), kestrow::WinchConfig{});
    publisher.setLinkLive(true);
    double tension = 0;
    int n = 0;
    for (auto _ : state) {
        publisher.statusFrame({0, 350, tension, 12345});
        tension += 1;
        if (++n % 64 == 0) {
            state.PauseTiming();
            while (receiver.hasPendingDatagrams())
                receiver.receiveDatagram();
            state.ResumeTiming();
        }
    }
    state.counters["failed"] = static_cast<double>(publisher.sender().failed());
}
BENCHMARK(BM_UdpPerFrameEveryFrame);

// rate_hz 20: the frame is held for the next tick.
void BM_UdpPerFrameAtRate(benchmark::State &state)
{
    kestrow::UdpPublisher publisher(loopback(6224, 20), kestrow::WinchConfig{});
    publisher.setLinkLive(true);
    double tension = 0;
    for (auto _ : state) {
        publisher.statusFrame({0, 350, tension, 12345});
        tension += 1;
    }
}
BENCHMARK(BM_UdpPerFrameAtRate);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
