/*
 * Turns key presses into text and finished text into a value or a refusal. applyEditKey() edits
 * the text, resolveCommit() parses it and asks a validator, and ValueRefusal words a refusal for
 * the screen or the console. Validators answer with an empty optional for a value they take. No
 * editing state is kept here: the caller passes the current text and the kept value each time.
 */
#include "keypad/value_editing.h"

#include "core/constants.h"
#include "keypad/decimal_text.h"

#include <QRegularExpression>

#include <cmath>

namespace kestrow {
namespace {

// Drops the last character, keeping a surrogate pair whole.
QString withoutLastCharacter(const QString &text)
{
    qsizetype cut = 1;
    if (text.size() >= 2 && text.back().isLowSurrogate() &&
        text.at(text.size() - 2).isHighSurrogate())
        cut = 2;
    // The lower bound of 0 lets a delete on an empty text give an empty text.
    return text.first(std::max<qsizetype>(text.size() - cut, 0));
}

bool containsDigit(const QString &key)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return key.contains(digit);
}

} // namespace

QString ValueRefusal::hint() const
{
    // A reason takes precedence over a range; with both empty, the refusal is the one
    // finiteValue() makes.
    if (!reason.isEmpty())
        return reason;
    return range.isEmpty() ? QStringLiteral("数值超出范围") : QStringLiteral("范围 ") + range;
}

QString ValueRefusal::describe(double value) const
{
    if (!reason.isEmpty())
        return numberText(value) + QStringLiteral(" refused: ") + reason;
    return range.isEmpty() ? numberText(value) + QStringLiteral(" is not a finite number")
                           : numberText(value) + QStringLiteral(" is not in ") + range;
}

ValueValidator finiteValue()
{
    return [](double value) -> std::optional<ValueRefusal> {
        if (std::isfinite(value))
            return std::nullopt;
        return ValueRefusal{};
    };
}

ValueValidator valueWithin(double lowest, double highest)
{
    // The range text is built once and copied into the validator, which can outlive this call.
    const QString range = format(lowest) + QStringLiteral(" – ") + format(highest);
    return [=](double value) -> std::optional<ValueRefusal> {
        if (value >= lowest && value <= highest) // NaN fails both
            return std::nullopt;
        return ValueRefusal{range, {}};
    };
}

const QStringList &keypadKeys()
{
    static const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                  QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                  QStringLiteral("0"), QStringLiteral("."), QStringLiteral("-"),
                                  QStringLiteral("⌫"), QStringLiteral("OK")};
    return keys;
}

QString applyEditKey(const QString &text, const QString &key)
{
    if (key == QStringLiteral("⌫") || key == QStringLiteral("←"))
        return withoutLastCharacter(text);
    // A minus counts only as the first character; pressed after "5" it leaves "5".
    if (key == QStringLiteral("-"))
        return text.isEmpty() ? key : text;
    if (key == QStringLiteral("."))
        return text.contains(u'.') ? text : text + key;
    // The whole key is appended, so a key such as "00" adds both digits.
    if (containsDigit(key))
        return text + key;
    return text;
}

CommitOutcome resolveCommit(const QString &typed, double kept, const ValueValidator &validator)
{
    const std::optional<double> parsed = parseDecimal(typed);
    // A lone "-" with a kept value of 12.5 gives 12.5 and no refusal.
    if (!parsed)
        return {kept, std::nullopt};
    // Calling an empty std::function would throw, so without a validator any parsed value is
    // taken, NaN and infinities included.
    if (validator) {
        if (auto refusal = validator(*parsed))
            return {*parsed, std::move(refusal)};
    }
    return {*parsed, std::nullopt};
}

} // namespace kestrow
