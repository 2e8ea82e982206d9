#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrow {

/// Why a typed value was refused: the accepted range as "2 – 100000", or empty when the value is
/// refused for not being a finite number at all.
struct ValueRefusal {
    QString range;
    /// A reason that is not a range ("不能超过安全工作负荷 4000 kg"); shown as it is.
    QString reason;

    /// The text shown under a refused value: "范围 2 – 100000", or a note that it is too large.
    QString hint() const;
    /// The console's account of a refused value: "1.5 is not in 2 – 100000".
    QString describe(double value) const;
};

/// Decides whether a committed value may be taken: nothing when it may, else why not.
using ValueValidator = std::function<std::optional<ValueRefusal>(double value)>;

/// Takes every finite value (an overlong digit run reads as an infinity, which no screen shows).
ValueValidator finiteValue();
/// Takes finite values from lowest to highest, both included.
ValueValidator valueWithin(double lowest, double highest);

/// The keypad's keys in their order on the pad: "1".."9", "0", ".", "-", "⌫", "OK".
const QStringList &keypadKeys();

/// Applies one keypad key other than "OK" to the typed text: "⌫" or "←" drop the last
/// character, "-" starts an empty text, "." is added once, a key holding a digit is appended,
/// anything else changes nothing.
QString applyEditKey(const QString &text, const QString &key);

/// What committing a typed text gives: the value to write, or the refusal.
struct CommitOutcome {
    double value = 0;
    std::optional<ValueRefusal> refusal;
};

/// A text that doesn't parse commits the field's kept value unchecked (editing just ends); a
/// parsed value is written only when the validator takes it.
CommitOutcome resolveCommit(const QString &typed, double kept, const ValueValidator &validator);

} // namespace kestrow
