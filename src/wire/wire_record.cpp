/*
 * Judges one wire from its record: whether it may be registered, what it may carry, when its break
 * test is due and which recording rate it needs. The nominal and tested loads give the ABL, the
 * ABL over the factor gives the SWL, and the factor alone picks the test interval, from which the
 * recording rate follows. Nothing is remembered between calls, and the day is passed in. The
 * divisions by the factor count on a wire that has passed wireProblem, which rules out zero.
 */
#include "wire/wire_record.h"

#include "core/constants.h"

#include <array>
#include <cmath>

namespace kestrow {
namespace {

// Indexed by the enum's value, so the order must follow WireKind. wireKindFromKey searches the
// same table, which keeps both directions in step.
const std::array<QString, kWireKindCount> &kindKeys()
{
    static const std::array<QString, kWireKindCount> keys{
        QStringLiteral("wire-rope"), QStringLiteral("em-cable"), QStringLiteral("eo-cable"),
        QStringLiteral("synthetic")};
    return keys;
}

bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// The factors a design may use; compared with a tolerance so that "2.50" typed is 2.5.
bool knownFactor(double factor)
{
    for (double known : {5.0, 2.5, 2.0, 1.5})
        if (std::abs(factor - known) < 1e-9)
            return true;
    return false;
}

} // namespace

QString wireKindTitle(WireKind kind)
{
    static const std::array<QString, kWireKindCount> titles{
        QStringLiteral("钢丝绳"), QStringLiteral("铠装电缆"), QStringLiteral("光电缆"),
        QStringLiteral("纤维缆")};
    return titles[static_cast<size_t>(kind)];
}

QString wireKindKey(WireKind kind)
{
    return kindKeys()[static_cast<size_t>(kind)];
}

std::optional<WireKind> wireKindFromKey(const QString &key)
{
    for (int i = 0; i < kWireKindCount; ++i)
        if (kindKeys()[static_cast<size_t>(i)] == key)
            return static_cast<WireKind>(i);
    return std::nullopt;
}

// The first problem found is the answer. The order matters: the bounds on the tested load and the
// reserve are reached only once the nominal load and the length are known to be finite and
// positive.
QString wireProblem(const Wire &wire)
{
    if (wire.id.isEmpty() || wire.id.size() > 32)
        return QStringLiteral("编号须为 1 到 32 个字符");
    for (const QChar c : wire.id)
        if (!c.isPrint() || c.isSpace())
            return QStringLiteral("编号不能含空格或控制字符");
    if (!knownFactor(wire.factor))
        return QStringLiteral("安全系数只能是 5.0、2.5、2.0 或 1.5");
    // Only wire rope has the margin for 1.5: a cable's conductors fail before its armour.
    if (std::abs(wire.factor - 1.5) < 1e-9 && wire.kind != WireKind::WireRope)
        return QStringLiteral("安全系数 1.5 只用于钢丝绳");
    if (!positive(wire.nominalLoad))
        return QStringLiteral("额定破断负荷须大于 0");
    if (wire.testedLoad && !positive(*wire.testedLoad))
        return QStringLiteral("试验破断负荷须大于 0");
    // At a nominal 10000 kg, a test result of 15000 kg still passes and 15001 kg is refused.
    if (wire.testedLoad && *wire.testedLoad > 1.5 * wire.nominalLoad)
        return QStringLiteral("试验破断负荷不能超过额定破断负荷的 1.5 倍 (%1 kg)")
            .arg(format(std::round(1.5 * wire.nominalLoad)));
    if (wire.testedLoad && !wire.testDate)
        return QStringLiteral("试验破断负荷须有试验日期");
    if (!positive(wire.length))
        return QStringLiteral("长度须大于 0");
    if (!std::isfinite(wire.reserve) || wire.reserve < 0)
        return QStringLiteral("保留长度不能为负");
    if (wire.reserve >= wire.length)
        return QStringLiteral("保留长度须小于长度 %1 m").arg(format(wire.length));
    return {};
}

double assumedBreakingLoad(const Wire &wire)
{
    return wire.testedLoad ? std::min(wire.nominalLoad, *wire.testedLoad) : wire.nominalLoad;
}

double safeWorkingLoad(const Wire &wire)
{
    return assumedBreakingLoad(wire) / wire.factor;
}

int breakTestYears(double factor)
{
    // The tolerance matches knownFactor, so a factor stored a hair under 2.5 still gets two years,
    // not one.
    if (factor >= 5.0 - 1e-9)
        return 0;
    return factor >= 2.5 - 1e-9 ? 2 : 1;
}

std::optional<QDate> breakTestDue(const Wire &wire)
{
    const int years = breakTestYears(wire.factor);
    if (years == 0)
        return std::nullopt;
    const QDate from = wire.testDate ? *wire.testDate : wire.installed;
    // Without a valid day to count from there is no due date, and breakTestOverdue then answers
    // false.
    if (!from.isValid())
        return std::nullopt;
    return from.addYears(years);
}

bool breakTestOverdue(const Wire &wire, QDate today)
{
    const auto due = breakTestDue(wire);
    // The due day itself is still in time; the wire is overdue from the day after.
    return due && today > *due;
}

double requiredRecordingHz(double factor)
{
    // Keyed by the test interval, not the factor, so changing the years in breakTestYears also
    // moves a factor to another rate.
    switch (breakTestYears(factor)) {
    case 0:
        return 0;
    case 2:
        return 3;
    default:
        return 20;
    }
}

std::optional<double> safetyFactor(double abl, double swl, double tension)
{
    // Written as negations so that a NaN SWL or tension gives no factor either. With ABL 10000 kg
    // and SWL 4000 kg, 39 kg gives nothing and 4000 kg gives 2.5.
    if (!(swl > 0) || !(tension >= 0.01 * swl))
        return std::nullopt;
    return abl / tension;
}

QString safetyFactorText(double abl, double swl, double tension)
{
    const auto factor = safetyFactor(abl, swl, tension);
    if (!factor)
        return QStringLiteral("安全系数 —");
    return QStringLiteral("安全系数 ") + QString::number(*factor, 'f', 1);
}

QString swlPercentText(double swl, double tension)
{
    // A negative tension shows as 0 %, and so does an SWL that is not positive, which would
    // otherwise be divided by.
    const double percent = swl > 0 ? std::max(0.0, tension) / swl * 100 : 0;
    return format(std::round(percent)) + QStringLiteral("% SWL");
}

} // namespace kestrow
