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
};

/// Every key, in the order `--config` prints them.
const std::vector<ConfigKey> &configKeys();

} // namespace kestrow
