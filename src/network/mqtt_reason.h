#pragma once

#include <QString>

namespace kestrow {

/// Why the broker link failed, in the words that name the real cause: the system's error for a
/// socket error (saved on the library's thread, where it happened), the TLS library's own
/// message for a failed handshake (libmosquitto only logs it: lastLibraryError is its newest
/// error line), and libmosquitto's text for the rest; a code the library has no words for gives
/// its logged error, or its number. Never "Unknown error.".
QString mqttReason(int rc, int savedErrno, const QString &lastLibraryError);

/// A line libmosquitto logged, the TLS library's prefix and code made plain: "OpenSSL Error[0]:
/// error:0A000086:SSL routines::certificate verify failed" gives "TLS: certificate verify
/// failed"; any other line is kept as it is.
QString libraryErrorText(const QString &logged);

} // namespace kestrow
