/*
 * Carries a stop signal from its handler, where few calls are allowed, to the event loop. The
 * handler writes the signal's number as one byte into a socket pair; the notifier on the other end
 * wakes the loop, which names the signal and exits with 0. The pair is global because a handler
 * gets no object pointer, so two instances must not overlap.
 */
#include "lifetime/stop_signals.h"

#include "core/console.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow {
namespace {

constexpr std::array kStopSignals{SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the event loop.
int g_pair[2] = {-1, -1};

void onStopSignal(int number)
{
    const int saved = errno; // the interrupted code may be looking at errno
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

const char *signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "an unknown signal";
    }
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking at both ends: the handler cannot hang on a full buffer, and the loop in
    // readSignal() ends once the pair is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
        console::writeLine(QStringLiteral("Stop signals not handled: cannot make a socket pair"));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pair[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the pair the handler writes to exists.
    for (const int number : kStopSignals)
        ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    // Defaults return before the descriptors close, or a late signal could write to a reused
    // number.
    for (const int number : kStopSignals)
        std::signal(number, SIG_DFL);
    m_notifier.reset();
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void StopSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(g_pair[1], &byte, 1) == 1) {
        // A second signal while the loop winds down changes nothing.
        console::writeLine(QStringLiteral("Stopping on ") + QLatin1String(signalName(byte)));
        QCoreApplication::exit(0);
    }
}

} // namespace kestrow
