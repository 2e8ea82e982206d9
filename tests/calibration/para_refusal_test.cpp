// Committed values that a field's rule refuses, and the rules another screen brings.
#include "keypad/decimal_text.h"
#include "para_editor_fixture.h"

namespace kestrow::testing {
namespace {

// The line is what follows the common prefix on the console, with the value printed as a double,
// while the hint is the reason shown in the editor's state.
struct RefusalCase {
    const char *name;
    qint64 group;
    const char *field;
    std::vector<QString> keys; // typed after erasing the value, then "OK"
    QString line;
    QString hint;
};

class RefusalTest : public ParaEditorTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal leaves the editor open: the field stays selected with its text, so the user can
// correct it instead of typing it again.
TEST_P(RefusalTest, ARefusedCommitChangesNothingAndKeepsTheTypedText)
{
    const RefusalCase &c = GetParam();
    m_editor->setIndex(c.group);
    m_editor->startEditing(c.field);
    // Eight erasures are more than any starting text here needs, as the longest, "10000", has five
    // characters. The surplus ones do nothing.
    press(std::vector<QString>(8, "⌫"));
    press(c.keys);
    const QString typed = state().tempInput;
    const UserData before = m_user->state();
    // Work still queued from the setup runs now, so that lines it may print are cleared and not
    // mistaken for those of the commit.
    QCoreApplication::processEvents();
    m_console.clear();

    m_editor->handleKeyInput("OK");
    // An accepted commit prints 17 lines through the table, so this single line also shows that
    // the value never got that far.
    EXPECT_EQ(m_console.lines(),
              QStringList{QStringLiteral("Calibration value refused: ") + c.line});
    EXPECT_EQ(m_user->state(), before);
    EXPECT_EQ(state().editingField, c.field);
    EXPECT_EQ(state().tempInput, typed);
    EXPECT_EQ(state().refusal, c.hint);
    EXPECT_EQ(state().value1, (*before.para1)[static_cast<size_t>(c.group)]);
    EXPECT_EQ(state().value2, (*before.para2)[static_cast<size_t>(c.group)]);
    // Nothing was handed to the store: its values are what the file gets.
    const QString key =
        QStringLiteral("para%1_%2").arg(c.field == QString("value1") ? 1 : 2).arg(c.group);
    EXPECT_NE(SPUtil::prefs()->getDouble(key), parseDecimal(typed));

    // The next key clears the reason and edits the typed text as usual.
    m_editor->handleKeyInput("⌫");
    EXPECT_TRUE(state().refusal.isEmpty());
    // For example "1.5" becomes "1.", so the refused text is edited further and not replaced by
    // the old value.
    EXPECT_EQ(state().tempInput, typed.chopped(1));
}

// The largest finite double has 309 digits, so 400 nines parse to infinity.
const std::vector<QString> kNines(400, "9");

// The ranged cases lie just outside the limits, such as 1.5 below 2 and 15001 above 15000; the
// limits themselves are accepted in the key sequence tests. Infinity in a ranged field is reported
// against the range, while a field without one still refuses it as not finite.
INSTANTIATE_TEST_SUITE_P(
    Commits, RefusalTest,
    ::testing::Values(RefusalCase{"PulsesBelow",
                                  0,
                                  "value1",
                                  {"1", ".", "5"},
                                  "1.5 is not in 2 – 100000",
                                  "范围 2 – 100000"},
                      RefusalCase{"PulsesAbove",
                                  0,
                                  "value1",
                                  {"1", "0", "0", "0", "0", "0", ".", "5"},
                                  "100000.5 is not in 2 – 100000",
                                  "范围 2 – 100000"},
                      RefusalCase{"PulsesNegative",
                                  0,
                                  "value1",
                                  {"-", "5"},
                                  "-5.0 is not in 2 – 100000",
                                  "范围 2 – 100000"},
                      RefusalCase{"CorrectionBelow",
                                  0,
                                  "value2",
                                  {"4", "9", "9", "9"},
                                  "4999.0 is not in 5000 – 15000",
                                  "范围 5000 – 15000"},
                      RefusalCase{"CorrectionAbove",
                                  0,
                                  "value2",
                                  {"1", "5", "0", "0", "1"},
                                  "15001.0 is not in 5000 – 15000",
                                  "范围 5000 – 15000"},
                      RefusalCase{"PulsesBeyondDoubleRange", 0, "value1", kNines,
                                  "Infinity is not in 2 – 100000", "范围 2 – 100000"},
                      RefusalCase{"UnrangedBeyondDoubleRange", 1, "value2", kNines,
                                  "Infinity is not a finite number", "数值超出范围"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ParaEditorTest, ARefusalEndsWithCancelOrAnotherField)
{
    m_editor->startEditing("value1");
    // Leaves "1", which is below the lowest pulse count of 2.
    press({"⌫", "⌫", "⌫", "⌫", "1", "OK"});
    ASSERT_FALSE(state().refusal.isEmpty());
    m_editor->startEditing("value2");
    EXPECT_TRUE(state().refusal.isEmpty());
    press({"⌫", "⌫", "⌫", "⌫", "OK"}); // "1": refused again
    ASSERT_FALSE(state().refusal.isEmpty());
    m_editor->cancelEditing();
    EXPECT_TRUE(state().refusal.isEmpty());
    // The refused 1 was never taken over, so cancelling shows the old value.
    EXPECT_EQ(state().value2, 10000);
}

// Another screen reuses the editor with a rule of its own for every field.
const NotifierProvider<AppStateNotifier> unitEditorProvider{
    "unitEditorProvider", [](ProviderRef &ref) {
        // The function is asked by group and field name. Only the second value of group 1 gets a
        // range, and the empty validator returned for all others means no range applies.
        return std::make_unique<AppStateNotifier>(ref, [](qint64 index, const QString &field) {
            return index == 1 && field == "value2" ? valueWithin(0, 1) : ValueValidator();
        });
    }};

TEST_F(ParaEditorTest, TheEditorTakesEachFieldsRuleFromItsValidators)
{
    // This second editor comes from the same registry, so it commits into the same table that
    // m_user shows.
    auto &editor = m_registry.notifier(unitEditorProvider);
    editor.setIndex(1);
    editor.startEditing("value2");
    // The field starts as "0", so the text becomes "02", which parses to 2 and is above the limit
    // of 1.
    for (const char *key : {"2", "OK"})
        editor.handleKeyInput(key);
    EXPECT_EQ(editor.state().refusal, "范围 0 – 1");
    EXPECT_EQ((*m_user->state().para2)[1], 0);
    // Erasing the 2 leaves the original "0", which can be committed without typing anything new.
    editor.handleKeyInput("⌫");
    editor.handleKeyInput("OK"); // "0" is inside
    EXPECT_TRUE(editor.state().editingField.isEmpty());

    // Entry 0 has no rule here, so even a value outside the calibration range goes through.
    editor.setIndex(0);
    editor.startEditing("value1");
    for (const char *key : {"⌫", "⌫", "⌫", "⌫", "1", "OK"})
        editor.handleKeyInput(key);
    // The standard editor refuses 1 for this entry, so the limit belongs to the editor's
    // validators and not to the table.
    EXPECT_EQ((*m_user->state().para1)[0], 1);
}

} // namespace
} // namespace kestrow::testing
