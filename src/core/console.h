#pragma once

#include <QString>

#include <functional>

namespace kestrow::console {

/// Writes one line to the diagnostic console (standard output), flushed at once so that a
/// technician watching the terminal sees it as it happens.
void writeLine(const QString &line);

/// Reports a failure that no caller handles, as the event loop would report an uncaught error.
void reportUnhandled(const QString &what);

/// Redirects console lines to a function, for tests; an empty function restores stdout.
/// Returns the previous sink.
using Sink = std::function<void(const QString &)>;
Sink setSink(Sink sink);

} // namespace kestrow::console
