#pragma once

#include "wire/wire_register.h"

#include <QString>

#include <string>

namespace kestrow {

/// "wires.json" in the folder that keeps preferences.json.
QString wireFilePath(const QString &folder);

/// What reading the register found: the register (empty when there is no file yet), or why
/// the file cannot be used; such a file must never be overwritten.
struct WireFileContent {
    WireRegister reg;
    QString error;
};

/// Reads and checks the whole file: every wire must pass the register's rules, every event
/// name a wire, and the wire in use be a listed one that is not retired.
WireFileContent readWireFile(const QString &path);

/// The file's text for a register.
std::string wireFileText(const WireRegister &reg);

/// Replaces the file atomically (mode 0600 for a new one), as the preferences are replaced.
/// Returns an empty text, or the error.
QString writeWireFile(const QString &path, const WireRegister &reg);

} // namespace kestrow
