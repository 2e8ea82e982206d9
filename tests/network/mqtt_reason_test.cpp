// The broker link's failures in the words of their real cause, never "Unknown error.".
#include "network/mqtt_reason.h"

#include <gtest/gtest.h>

#include <mosquitto.h>

#include <cerrno>

namespace kestrow {
namespace {

// One call of mqttReason: the library's code, the errno saved at the failure, the last line
// logged, and the text expected from them.
struct ReasonCase {
    const char *name;
    int rc;
    int savedErrno;
    const char *logged;
    const char *expected;
};

TEST(MqttReason, EachFailureIsNamedByItsRealCause)
{
    // Of this line only the part after the last colons is expected back, with "TLS: " in front:
    // "TLS: certificate verify failed".
    const char *sslLine =
        "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed";
    // The rows fix which source wins: errno for MOSQ_ERR_ERRNO, the logged line for a TLS failure,
    // then the library's own words. A code without words, such as 999, falls back to the logged
    // line and then to its number.
    const ReasonCase cases[] = {
        {"a socket error, saved where it happened", MOSQ_ERR_ERRNO, ECONNREFUSED, "",
         "Connection refused"},
        {"a reset", MOSQ_ERR_ERRNO, ECONNRESET, "", "Connection reset by peer"},
        {"a TLS failure says the TLS library's reason", MOSQ_ERR_TLS, 0, sslLine,
         "TLS: certificate verify failed"},
        {"a TLS failure with nothing logged", MOSQ_ERR_TLS, 0, "", "TLS handshake failed"},
        {"the library's own words where it has them", MOSQ_ERR_CONN_LOST, 0, "",
         "The connection was lost."},
        {"a code without words gives the logged error", MOSQ_ERR_UNKNOWN, 0, sslLine,
         "TLS: certificate verify failed"},
        {"a code without words and nothing logged gives its number", 999, 0, "",
         "MQTT library error 999"},
        {"a plain logged line is kept", 999, 0, "Socket error on client x",
         "Socket error on client x"},
    };
    for (const ReasonCase &c : cases) {
        // Names the row in a failure message, since the rows share the same two checks.
        SCOPED_TRACE(c.name);
        const QString reason = mqttReason(c.rc, c.savedErrno, QString::fromUtf8(c.logged));
        EXPECT_EQ(reason, QString::fromUtf8(c.expected));
        EXPECT_FALSE(reason.contains(QLatin1String("Unknown error")));
    }
}

} // namespace
} // namespace kestrow
