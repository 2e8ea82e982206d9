/*
 * Puts a failed link's return code into words: mqttReason() picks the source that fits the code
 * and falls back to the logged line, then to the bare number.
 */
#include "network/mqtt_reason.h"

#include <mosquitto.h>

#include <cstring>

namespace kestrow {

QString libraryErrorText(const QString &logged)
{
    // OpenSSL's form: "error:<code>:<library>:<function>:<reason>", the function often empty.
    if (!logged.contains(QLatin1String("OpenSSL")) || !logged.contains(QLatin1String("error:")))
        return logged.trimmed();
    const QString reason = logged.mid(logged.lastIndexOf(u':') + 1).trimmed();
    // A line that ends in a colon has no reason to cut out, so the whole line is kept.
    return QStringLiteral("TLS: ") + (reason.isEmpty() ? logged.trimmed() : reason);
}

QString mqttReason(int rc, int savedErrno, const QString &lastLibraryError)
{
    const QString logged = libraryErrorText(lastLibraryError);
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        // Without a saved errno, strerror would describe success; the fallback after the switch
        // answers instead.
        if (savedErrno != 0)
            return QString::fromLocal8Bit(std::strerror(savedErrno));
        break;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        if (logged.isEmpty())
            return QStringLiteral("TLS handshake failed");
        // libraryErrorText() may have added the prefix already.
        return logged.startsWith(QLatin1String("TLS")) ? logged : QStringLiteral("TLS: ") + logged;
    default: {
        const QString text = QString::fromUtf8(mosquitto_strerror(rc));
        if (text != QLatin1String("Unknown error."))
            return text;
        break;
    }
    }
    if (!logged.isEmpty())
        return logged;
    return QStringLiteral("MQTT library error %1").arg(rc);
}

} // namespace kestrow
