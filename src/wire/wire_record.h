#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kestrow {

/// What the wire is made of; it decides which factors of safety it may be used at.
enum class WireKind { WireRope, EmCable, EoCable, Synthetic };
inline constexpr int kWireKindCount = 4;

/// "钢丝绳", "铠装电缆", "光电缆", "纤维缆".
QString wireKindTitle(WireKind kind);
/// The terminal's and the file's word: "wire-rope", "em-cable", "eo-cable", "synthetic".
QString wireKindKey(WireKind kind);
std::optional<WireKind> wireKindFromKey(const QString &key);

/// How much one 10 m stretch of the wire, counted from its outboard end, has borne.
struct WireUseBin {
    int passes = 0;          ///< times over the sheave under more than 10 % of SWL
    double maxTension = 0.0; ///< kg

    bool operator==(const WireUseBin &) const = default;
};
inline constexpr double kWireUseBinMetres = 10.0;

/// One wire of the register. Value equality.
struct Wire {
    QString id;
    WireKind kind = WireKind::WireRope;
    double nominalLoad = 0.0;         ///< nominal breaking load, kg
    std::optional<double> testedLoad; ///< last tested breaking load, kg
    std::optional<QDate> testDate;    ///< the day of that test
    double length = 0.0;              ///< m on the drum
    double reserve = 100.0;           ///< m that must stay on the drum
    double factor = 5.0;              ///< design factor of safety
    QDate installed;                  ///< the day it was installed
    bool retired = false;
    std::vector<WireUseBin> use; ///< per 10 m from the outboard end

    bool operator==(const Wire &) const = default;
};

/// Why a wire cannot be registered as it is (Chinese, for the screen and the terminal), or an
/// empty text: id 1 to 32 characters, a factor of 5.0, 2.5, 2.0 or 1.5 (1.5 for wire rope
/// only), positive loads and length, a tested load at most 1.5 × the nominal one, a reserve
/// below the length.
QString wireProblem(const Wire &wire);

/// ABL: the lesser of the nominal and the last tested breaking load.
double assumedBreakingLoad(const Wire &wire);
/// SWL = ABL / FS.
double safeWorkingLoad(const Wire &wire);
/// Years between break tests at this factor (2 for 2.5, 1 for 2.0 and 1.5); 0: none needed.
int breakTestYears(double factor);
/// The day the next break test is due, counted from the last test (or, never tested, from the
/// day it was installed); none at FS 5.0.
std::optional<QDate> breakTestDue(const Wire &wire);
bool breakTestOverdue(const Wire &wire, QDate today);
/// The status-frame rate the factor asks the display to record: 3 Hz at 2.5, 20 Hz at 2.0 and
/// 1.5, none at 5.0.
double requiredRecordingHz(double factor);

/// Metres left on the drum with this payout.
inline double wireLeft(const Wire &wire, double payout)
{
    return wire.length - payout;
}

/// "安全系数 3.1" (ABL / tension, one decimal), or "安全系数 —" below 1 % of SWL.
QString safetyFactorText(double abl, double swl, double tension);
/// "93% SWL", whole percent.
QString swlPercentText(double swl, double tension);
/// The factor of safety at this tension, or nothing below 1 % of SWL.
std::optional<double> safetyFactor(double abl, double swl, double tension);

} // namespace kestrow
