#pragma once

#include "wire/wire_record.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace kestrow {

/// What happened to a wire.
enum class WireEventKind { Installed, InUse, OutOfUse, CutBack, Tested, Retired };
inline constexpr int kWireEventKindCount = 6;

/// "installed", "in_use", … as the file and the terminal name them.
QString wireEventKey(WireEventKind kind);
std::optional<WireEventKind> wireEventFromKey(const QString &key);
/// "安装", "投入使用", "停用", "截短", "破断试验", "报废".
QString wireEventTitle(WireEventKind kind);

/// One event of the register, kept for ever with its UTC time.
struct WireEvent {
    QString wire;
    WireEventKind kind = WireEventKind::Installed;
    std::int64_t atMs = 0; ///< UTC milliseconds
    double value = 0.0;    ///< metres cut, or the tested load in kg
    QDate date;            ///< the test's day

    bool operator==(const WireEvent &) const = default;
};

/// Every wire this winch has carried, its events, and the one in use (empty: none). Nothing is
/// ever removed. Value equality.
struct WireRegister {
    std::vector<Wire> wires;
    std::vector<WireEvent> events;
    QString inUse;

    bool operator==(const WireRegister &) const = default;

    const Wire *find(const QString &id) const;
    Wire *find(const QString &id);
    /// The wire in use, or null.
    const Wire *current() const { return inUse.isEmpty() ? nullptr : find(inUse); }
};

// The changes a register allows, as pure steps: each returns why it is refused (Chinese, for
// the screen and the terminal), or applies the change to reg and returns an empty text.
QString installWire(WireRegister &reg, Wire wire, std::int64_t nowMs);
QString useWire(WireRegister &reg, const QString &id, std::int64_t nowMs);
QString unuseWire(WireRegister &reg, std::int64_t nowMs);
/// Cuts metres off the outboard end: the length shrinks and the use map moves inboard.
QString cutWire(WireRegister &reg, const QString &id, double metres, std::int64_t nowMs);
QString testWire(WireRegister &reg, const QString &id, double load, QDate date, std::int64_t nowMs);
QString retireWire(WireRegister &reg, const QString &id, std::int64_t nowMs);

} // namespace kestrow
