/*
 * Hashes a PIN and checks one against a stored hash through libsodium, which both functions start
 * on demand.
 */
#include "access/pin_hash.h"

#include <sodium.h>

namespace kestrow {
namespace {

bool sodiumReady()
{
    // sodium_init() gives 0 or 1 on success and -1 on failure. The static keeps the answer, so a
    // failed start is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<std::string> hashPin(const QString &pin, PinCost cost)
{
    if (!sodiumReady())
        return std::nullopt;
    QByteArray secret = pin.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int result =
        crypto_pwhash_str(out, secret.constData(), static_cast<unsigned long long>(secret.size()),
                          cost.opsLimit, cost.memLimitBytes);
    // Wiped before the result is looked at, so that the failure path clears this copy too.
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    if (result != 0)
        return std::nullopt;
    return std::string(out);
}

bool verifyPin(const std::string &hash, const QString &pin)
{
    if (!sodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray secret = pin.toUtf8();
    const bool match =
        crypto_pwhash_str_verify(hash.c_str(), secret.constData(),
                                 static_cast<unsigned long long>(secret.size())) == 0;
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return match;
}

} // namespace kestrow
