/*
 * Runs a keypad editor over five fixed groups of two numbers. The state shows one group, its
 * values copied from the user data. Key presses change only the typed text until OK, which parses
 * it, passes the number to userProvider's controller and then puts it into this state. Choosing
 * another group drops an unfinished edit.
 */
#include "providers/para_provider.h"

#include "constants.h"
#include "providers/para_decimal.h"
#include "providers/user_provider.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace kestrow {
namespace {

const QString kValue1 = QStringLiteral("value1");
const QString kValue2 = QStringLiteral("value2");

struct Group {
    const char *title;
    const char *name1;
    const char *name2;
};
// A row's position is also its index into para1 and para2, so reordering rows would put stored
// numbers under other labels.
constexpr std::array<Group, 5> kGroups{{
    {"编码器", "每米脉冲数", "万米矫正"},
    {"张力", "k系数", "b系数"},
    {"system", "unknown", ""},
    {"编码器2", "每米脉冲数", "万米矫正"},
    {"张力2", "k系数", "b系数"},
}};

qint64 groupOf(qint64 i)
{
    const auto count = static_cast<qint64>(kGroups.size());
    // The remainder takes the sign of i in C++, hence the correction below: 7 gives 2, and -1
    // gives -1 and then 4, so stepping back from the first group reaches the last.
    const qint64 k = i % count;
    return k < 0 ? k + count : k;
}

// k must lie in 0 to 4, as groupOf ensures, and para1 and para2 must be present with an entry at
// k.
MyAppState withGroup(const MyAppState &state, qint64 k, const UserData &data)
{
    const Group &group = kGroups[static_cast<size_t>(k)];
    return state.copyWith({.index = k,
                           .value1 = (*data.para1)[static_cast<size_t>(k)],
                           .value2 = (*data.para2)[static_cast<size_t>(k)],
                           .title = QString::fromUtf8(group.title),
                           .name1 = QString::fromUtf8(group.name1),
                           .name2 = QString::fromUtf8(group.name2)});
}

// Drops the last character, keeping a surrogate pair whole.
QString withoutLastCharacter(const QString &text)
{
    qsizetype cut = 1;
    if (text.size() >= 2 && text.back().isLowSurrogate() &&
        text.at(text.size() - 2).isHighSurrogate())
        cut = 2;
    // For an empty text the length would be -1; the clamp makes it 0.
    return text.first(std::max<qsizetype>(text.size() - cut, 0));
}

bool containsDigit(const QString &key)
{
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return key.contains(digit);
}

} // namespace

const NotifierProvider<AppStateNotifier> appStateProvider{
    "appStateProvider", [](ProviderRef &ref) { return std::make_unique<AppStateNotifier>(ref); }};

const QStringList &keypadKeys()
{
    static const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                  QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                  QStringLiteral("0"), QStringLiteral("."), QStringLiteral("-"),
                                  QStringLiteral("⌫"), QStringLiteral("OK")};
    return keys;
}

AppStateNotifier::AppStateNotifier(ProviderRef &ref)
    : m_ref(ref)
{
    initState(build());
}

MyAppState AppStateNotifier::build()
{
    return withGroup(MyAppState{}, 0, m_ref.read(userProvider));
}

void AppStateNotifier::setIndex(qint64 i)
{
    // Comes before the switch, or text typed for the old group could be committed to the new one.
    cancelEditing();
    setState(withGroup(state(), groupOf(i), m_ref.read(userProvider)));
}

void AppStateNotifier::startEditing(const QString &field)
{
    const double value = field == kValue1 ? state().value1 : state().value2;
    setState(state().copyWith({.editingField = field, .tempInput = format(value)}));
}

void AppStateNotifier::cancelEditing()
{
    setState(state().copyWith({.editingField = QString(), .tempInput = QString()}));
}

void AppStateNotifier::handleKeyInput(const QString &key)
{
    // An empty editingField means that no edit is under way, and keys are then ignored.
    if (state().editingField.isEmpty())
        return;
    QString text = state().tempInput;
    if (key == QStringLiteral("⌫") || key == QStringLiteral("←")) {
        text = withoutLastCharacter(text);
    } else if (key == QStringLiteral("-")) {
        // A minus counts only as the first character. startEditing fills in the current value, so
        // that text must be deleted before a sign can be typed.
        if (text.isEmpty())
            text = key;
    } else if (key == QStringLiteral(".")) {
        // A second point is ignored: the keys 1 . 5 . 2 give 1.52.
        if (!text.contains(u'.'))
            text += key;
    } else if (key == QStringLiteral("OK")) {
        _commitInput();
        return;
    } else if (containsDigit(key)) {
        text += key;
    }
    setState(state().copyWith({.tempInput = text}));
}

void AppStateNotifier::_commitInput()
{
    const MyAppState current = state(); // a copy: the controller's listeners run in between
    const bool first = current.editingField == kValue1;
    const double kept = first ? current.value1 : current.value2;
    // A digit run beyond the double range reads as an infinity, which no screen can show: keep
    // the field's value, as for a text that doesn't parse.
    const std::optional<double> typed = parseDecimal(current.tempInput);
    // A kept value takes the same path as a typed one, so OK ends the edit either way.
    const double value = typed && std::isfinite(*typed) ? *typed : kept;

    auto &controller = m_ref.registry().notifier(userProvider);
    if (first)
        controller.updateValue1(current.index, value);
    else if (current.editingField == kValue2)
        controller.updateValue2(current.index, value);

    MyAppStateChanges changes{.editingField = QString(), .tempInput = QString()};
    if (first)
        changes.value1 = value;
    else if (current.editingField == kValue2)
        changes.value2 = value;
    // Starts from the state as it is now, not from the copy, so that changes made to it by the
    // controller's listeners survive.
    setState(state().copyWith(changes));
}

} // namespace kestrow
