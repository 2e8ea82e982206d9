#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace kestrow {

struct Config;

/// One key of kestrow.conf: how a text is checked and applied, and how the value is shown.
struct ConfigKey {
    const char *section;
    const char *key;
    /// Applies the text to the configuration; returns why it was refused, or an empty text.
    std::function<QString(const QString &text, Config &config)> apply;
    /// The effective value's text (passwords masked).
    std::function<QString(const Config &config)> show;
    /// What stays off while this key's value is refused ("UDP", "MQTT", "UDP and MQTT"): a key
    /// that decides where the readings go has no default to fall back to. nullptr: the default.
    const char *holds = nullptr;
};

/// Every key, in the order `--config` prints them.
const std::vector<ConfigKey> &configKeys();

} // namespace kestrow
