#include "calibration/calibration_load.h"

#include "calibration/user_data.h"
#include "core/console.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <array>
#include <optional>

namespace kestrow {
namespace {

struct FirstRunDefault {
    double para1;
    double para2;
};
// Entries 0 to 4: encoder, tension, system, second encoder, second tension.
constexpr std::array<FirstRunDefault, 5> kFirstRunDefaults{
    {{1280, 10000}, {1, 0}, {0, 0}, {1280, 10000}, {1, 0}}};

void checkRange(double &value, const EntryRange &range)
{
    // Two ordered comparisons: NaN fails both and stays.
    if (value < range.lowest || value > range.highest)
        value = range.replacement;
}

// A wrongly typed entry must not cost the rest of the table: it reads as absent.
double readEntry(const PreferencesStore &prefs, const QString &name)
{
    try {
        return prefs.getDouble(name).value_or(0.0);
    } catch (const PreferencesTypeError &error) {
        console::writeLine(QStringLiteral("Calibration load: %1; read as absent")
                               .arg(QString::fromUtf8(error.what())));
        return 0.0;
    }
}

// The stored "initialized", or nothing when it holds another type than a boolean.
std::optional<bool> readInitialized(bool hasTable)
{
    try {
        return SPUtil::getBool();
    } catch (const PreferencesTypeError &error) {
        console::writeLine(QStringLiteral("Calibration load: %1; %2")
                               .arg(QString::fromUtf8(error.what()),
                                    hasTable ? QStringLiteral("the stored table is kept")
                                             : QStringLiteral("read as absent")));
        return std::nullopt;
    }
}

} // namespace

QString calibrationKey(const char *prefix, qint64 index)
{
    return QLatin1String(prefix) + QString::number(index);
}

LoadedCalibration loadCalibration(const PreferencesStore &prefs)
{
    LoadedCalibration table{std::vector<double>(kParaCount, 0.0),
                            std::vector<double>(kParaCount, 0.0)};
    bool hasTable = false;
    for (qint64 i = 0; i < kParaCount; ++i) {
        const QString name1 = calibrationKey("para1_", i);
        const QString name2 = calibrationKey("para2_", i);
        hasTable = hasTable || prefs.contains(name1) || prefs.contains(name2);
        table.para1[static_cast<size_t>(i)] = readEntry(prefs, name1);
        table.para2[static_cast<size_t>(i)] = readEntry(prefs, name2);
    }
    const std::optional<bool> initialized = readInitialized(hasTable);
    // A damaged flag beside a stored table says nothing about that table: keep it.
    table.defaultsApplied = initialized ? !*initialized : !hasTable;
    if (table.defaultsApplied) {
        for (size_t i = 0; i < kFirstRunDefaults.size(); ++i) {
            table.para1[i] = kFirstRunDefaults[i].para1;
            table.para2[i] = kFirstRunDefaults[i].para2;
        }
    }
    checkRange(table.para1[0], kPara1Entry0);
    checkRange(table.para2[0], kPara2Entry0);
    return table;
}

} // namespace kestrow
