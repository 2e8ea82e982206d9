/*
 * Sends diagnostic lines to stdout, or to a replacement function while one is set; writeLine looks
 * up the shared sink on each call.
 */
#include "core/console.h"

#include <cstdio>

namespace kestrow::console {
namespace {
// Being local to the function, the sink is constructed on first use, so even a line written during
// static initialisation finds it ready.
Sink &sink()
{
    static Sink s;
    return s;
}
} // namespace

void writeLine(const QString &line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void reportUnhandled(const QString &what)
{
    writeLine(QStringLiteral("Unhandled error: ") + what);
}

Sink setSink(Sink next)
{
    Sink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

} // namespace kestrow::console
