/*
 * Runs the parameter editor, which is idle while editingField is empty and editing otherwise. Keys
 * change only the typed text until OK, which resolves it, checks it against the field's rule and
 * hands an accepted value to the UserController. The record holds its own copies of the selected
 * group's two values, taken from the table when the group is selected, so a commit has to update
 * both places.
 */
#include "calibration/para_provider.h"

#include "calibration/calibration_load.h"
#include "calibration/user_provider.h"
#include "core/console.h"
#include "core/constants.h"

#include <array>

namespace kestrow {
namespace {

const QString kValue1 = QStringLiteral("value1");
const QString kValue2 = QStringLiteral("value2");

struct Group {
    const char *title;
    const char *name1;
    const char *name2;
};
constexpr std::array<Group, 5> kGroups{{
    {"编码器", "每米脉冲数", "万米矫正"},
    {"张力", "k系数", "b系数"},
    {"system", "unknown", ""},
    {"编码器2", "每米脉冲数", "万米矫正"},
    {"张力2", "k系数", "b系数"},
}};

qint64 groupOf(qint64 i)
{
    // The remainder takes the sign of i, so stepping back from group 0 gives -1 % 5 = -1, and
    // adding 5 selects group 4; i = 5 gives 0.
    const auto count = static_cast<qint64>(kGroups.size());
    const qint64 k = i % count;
    return k < 0 ? k + count : k;
}

MyAppState withGroup(const MyAppState &state, qint64 k, const UserData &data)
{
    // k indexes kGroups and both lists unchecked, so it must lie in 0 to 4. The editing fields of
    // state are carried over unchanged.
    const Group &group = kGroups[static_cast<size_t>(k)];
    return state.copyWith({.index = k,
                           .value1 = (*data.para1)[static_cast<size_t>(k)],
                           .value2 = (*data.para2)[static_cast<size_t>(k)],
                           .title = QString::fromUtf8(group.title),
                           .name1 = QString::fromUtf8(group.name1),
                           .name2 = QString::fromUtf8(group.name2)});
}

} // namespace

const NotifierProvider<AppStateNotifier> appStateProvider{
    "appStateProvider", [](ProviderRef &ref) { return std::make_unique<AppStateNotifier>(ref); }};

ValueValidator calibrationValidator(qint64 index, const QString &field)
{
    // The load replaces a value of entry 0 outside its range, so a commit must not store one.
    if (index == 0) {
        const EntryRange &range = field == kValue1 ? kPara1Entry0 : kPara2Entry0;
        return valueWithin(range.lowest, range.highest);
    }
    return finiteValue();
}

AppStateNotifier::AppStateNotifier(ProviderRef &ref, FieldValidators validators)
    : m_ref(ref)
    , m_validators(std::move(validators))
{
    // build() reads through m_ref, so it has to run after the member initializers.
    initState(build());
}

MyAppState AppStateNotifier::build()
{
    return withGroup(MyAppState{}, 0, m_ref.read(userProvider));
}

void AppStateNotifier::setIndex(qint64 i)
{
    // withGroup keeps editingField and tempInput, so without this step text typed for one group
    // could be committed to the next.
    cancelEditing();
    setState(withGroup(state(), groupOf(i), m_ref.read(userProvider)));
}

void AppStateNotifier::startEditing(const QString &field)
{
    const double value = field == kValue1 ? state().value1 : state().value2;
    setState(state().copyWith(
        {.editingField = field, .tempInput = format(value), .refusal = QString()}));
}

void AppStateNotifier::cancelEditing()
{
    setState(state().copyWith(
        {.editingField = QString(), .tempInput = QString(), .refusal = QString()}));
}

void AppStateNotifier::handleKeyInput(const QString &key)
{
    // Without an edited field a key would fill tempInput while idle, when it has to be empty.
    if (state().editingField.isEmpty())
        return;
    if (key == QStringLiteral("OK")) {
        _commitInput();
        return;
    }
    setState(state().copyWith(
        {.tempInput = applyEditKey(state().tempInput, key), .refusal = QString()}));
}

void AppStateNotifier::_commitInput()
{
    const MyAppState current = state(); // a copy: the controller's listeners run in between
    const bool first = current.editingField == kValue1;
    // An edit opened under any other field name ends here, with no value sent to the table.
    if (!first && current.editingField != kValue2) {
        cancelEditing();
        return;
    }
    const CommitOutcome outcome = resolveCommit(
        current.tempInput, first ? current.value1 : current.value2,
        m_validators ? m_validators(current.index, current.editingField) : ValueValidator());
    if (outcome.refusal) {
        // Nothing reaches the table: the operator sees why and can correct the typed text.
        console::writeLine(QStringLiteral("Calibration value refused: ") +
                           outcome.refusal->describe(outcome.value));
        // Only the hint changes: editingField and tempInput stay, so the next key continues from
        // the refused text.
        setState(state().copyWith({.refusal = outcome.refusal->hint()}));
        return;
    }

    auto &controller = m_ref.registry().notifier(userProvider);
    if (first)
        controller.updateValue1(current.index, outcome.value);
    else
        controller.updateValue2(current.index, outcome.value);

    // The editor does not watch the table, so its own copy of the value is set here, in the same
    // record that ends the edit; otherwise the box would fall back to the old number.
    MyAppStateChanges changes{
        .editingField = QString(), .tempInput = QString(), .refusal = QString()};
    if (first)
        changes.value1 = outcome.value;
    else
        changes.value2 = outcome.value;
    setState(state().copyWith(changes));
}

} // namespace kestrow
