#pragma once

#include "core/config.h"

#include <optional>

namespace kestrow {

/// Reads the command line and the configuration, and writes the configuration's console lines.
/// Returns the exit status when the command line asks for no display (--version, --help,
/// --config, or a refused option), or nothing to start the display with config filled in.
/// --config exits with 1 when it wrote any `Configuration:` or `MQTT not started:` line.
std::optional<int> readStartup(int argc, char **argv, Config &config);

} // namespace kestrow
