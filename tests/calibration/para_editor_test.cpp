/*
 * Drives the parameter editor by key presses and checks the text being typed, the records it
 * publishes and the values that arrive in the user controller's table. Each test starts from the
 * first-run defaults, so typed keys extend texts such as "1280" unless they are erased first. A
 * commit passes from the editor into the table and is recognised by its console lines, while
 * cancelling or switching fields must leave both table and console untouched. Group numbers double
 * as indexes into the two value lists.
 */
#include "core/constants.h"
#include "para_editor_fixture.h"

#include <cmath>
#include <limits>

namespace kestrow::testing {
namespace {

TEST_F(ParaEditorTest, StartsOnTheEncoderGroupWithTheLoadedValues)
{
    EXPECT_EQ(state().index, 0);
    EXPECT_EQ(state().title, "编码器");
    EXPECT_EQ(state().name1, "每米脉冲数");
    EXPECT_EQ(state().name2, "万米矫正");
    EXPECT_EQ(state().value1, 1280);
    EXPECT_EQ(state().value2, 10000);
    EXPECT_TRUE(state().editingField.isEmpty());
    EXPECT_EQ(keypadKeys(),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", "-", "⌫", "OK"}));
}

// The keys act on the formatted value of the field, not on an empty text. When the typed text does
// not parse, the committed value is the one the field had before.
struct KeyCase {
    const char *name;
    qint64 group;
    const char *field;
    std::vector<QString> keys; // then "OK"
    QString typed;
    double committed;
};

class KeySequenceTest : public ParaEditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequenceTest, TypesTheTextAndCommitsItsValue)
{
    const KeyCase &c = GetParam();
    m_editor->setIndex(c.group);
    m_editor->startEditing(c.field);
    press(c.keys);
    EXPECT_EQ(state().tempInput, c.typed);

    // The count of 17 below covers the commit alone.
    m_console.clear();
    m_editor->handleKeyInput("OK");
    const bool first = QString(c.field) == "value1";
    const double shown = first ? state().value1 : state().value2;
    EXPECT_EQ(shown, c.committed);
    EXPECT_EQ(std::signbit(shown), std::signbit(c.committed)); // -0.0 == 0.0 hides the sign
    EXPECT_TRUE(state().editingField.isEmpty());
    EXPECT_TRUE(state().tempInput.isEmpty());
    const ParaList &table = first ? m_user->state().para1 : m_user->state().para2;
    // The editor's own copy was checked above. This reads the table behind it, which must have
    // received the same value.
    const double stored = (*table)[static_cast<size_t>(c.group)];
    EXPECT_EQ(stored, c.committed);
    EXPECT_EQ(std::signbit(stored), std::signbit(c.committed));
    // Even a text that doesn't parse sends the value through the table, with its console lines.
    ASSERT_EQ(m_console.lines().size(), 17);
    EXPECT_EQ(m_console.lines()[0],
              QStringLiteral("in user_provider %1 %2").arg(c.group).arg(numberText(c.committed)));
}

// Five erasures empty the longest default text, "10000". On "1280" the fifth one meets an empty
// text and changes nothing.
const std::vector<QString> kClearAll{"⌫", "⌫", "⌫", "⌫", "⌫"};

// Group 4 starts at "1": after "." and "5" the second "." and the "-" are dropped, and the last
// "5" gives "1.55". A minus counts only as the first character, so "1280" stays without one. "-",
// "." and "-." are accepted as typed text but do not parse, so the old value is committed again.
// "-00" parses to -0.0, which is why the test compares signs. In the case with other keys, "a5" is
// added whole, and "1a5" does not parse, so 1 remains.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceTest,
    ::testing::Values(
        KeyCase{"NegativeFraction", 1, "value1", {"⌫", "⌫", "-", "1", ".", "5"}, "-1.5", -1.5},
        KeyCase{"Empty", 0, "value1", kClearAll, "", 1280},
        KeyCase{"LoneMinus", 0, "value2", {"⌫", "⌫", "⌫", "⌫", "⌫", "-"}, "-", 10000},
        KeyCase{"LonePoint", 0, "value1", {"⌫", "⌫", "⌫", "⌫", "."}, ".", 1280},
        KeyCase{"MinusPoint", 0, "value1", {"⌫", "⌫", "⌫", "⌫", "-", "."}, "-.", 1280},
        KeyCase{"ArrowDeletes", 0, "value1", {"←", "←"}, "12", 12},
        KeyCase{"MinusOnlyFirst", 0, "value1", {"-", "."}, "1280.", 1280},
        KeyCase{"OnePoint", 4, "value1", {".", "5", ".", "-", "5"}, "1.55", 1.55},
        KeyCase{"LeadingZero", 2, "value1", {"7"}, "07", 7},
        KeyCase{"PointFirst", 2, "value2", {"⌫", ".", "5"}, ".5", 0.5},
        KeyCase{"NegativeZero", 1, "value2", {"⌫", "-", "0", "0"}, "-00", -0.0},
        KeyCase{"OtherKeysIgnored", 1, "value1", {"x", "", "e", "a5"}, "1a5", 1},
        // The bounds of entry 0 are accepted.
        KeyCase{"LowestPulses", 0, "value1", {"⌫", "⌫", "⌫", "⌫", "2"}, "2", 2},
        KeyCase{"HighestPulses",
                0,
                "value1",
                {"⌫", "⌫", "⌫", "⌫", "1", "0", "0", "0", "0", "0"},
                "100000",
                100000},
        KeyCase{"LowestCorrection",
                0,
                "value2",
                {"⌫", "⌫", "⌫", "⌫", "⌫", "5", "0", "0", "0"},
                "5000",
                5000},
        KeyCase{"HighestCorrection",
                0,
                "value2",
                {"⌫", "⌫", "⌫", "⌫", "⌫", "1", "5", "0", "0", "0"},
                "15000",
                15000}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ParaEditorTest, KeysWhileIdlePublishNothing)
{
    // "←" is not on the keypad but erases like "⌫" during editing, so it is added to the list
    // here.
    for (const QString &key : keypadKeys() + QStringList{"←"})
        m_editor->handleKeyInput(key);
    EXPECT_TRUE(m_published.empty());
    EXPECT_TRUE(m_console.lines().isEmpty());
}

TEST_F(ParaEditorTest, EveryKeyPublishesEvenWithoutAChange)
{
    m_editor->startEditing("value1");
    press({"-", ".", "."});
    // One record comes from startEditing() and one from each of the three keys, although "-" and
    // the second "." leave the text as it was.
    ASSERT_EQ(m_published.size(), 4U);
    EXPECT_EQ(m_published.back().tempInput, "1280.");
}

TEST_F(ParaEditorTest, StartingTheOtherFieldDropsTheTypedText)
{
    m_editor->startEditing("value1");
    press({"5", "5"});
    m_editor->startEditing("value2");
    EXPECT_EQ(state().editingField, "value2");
    EXPECT_EQ(state().tempInput, "10000");
    EXPECT_EQ(state().value1, 1280);
    // Starting the field that is already being edited is allowed and gives the formatted value
    // again.
    m_editor->startEditing("value2");
    EXPECT_EQ(state().tempInput, "10000");
    m_editor->cancelEditing();
    EXPECT_TRUE(state().editingField.isEmpty());
    EXPECT_EQ((*m_user->state().para1)[0], 1280);
    // A commit would have printed lines, so the silence shows that neither switching fields nor
    // cancelling sent a value to the table.
    EXPECT_TRUE(m_console.lines().isEmpty());
}

TEST_F(ParaEditorTest, EditingStartsFromTheFormattedValue)
{
    m_user->updateValue1(1, 2.5);
    m_user->updateValue2(1, 3.0);
    m_editor->setIndex(1);
    m_editor->startEditing("value1");
    EXPECT_EQ(state().tempInput, "2.5");
    m_editor->startEditing("value2");
    // A whole number appears without its fraction, so 3.0 is edited as "3".
    EXPECT_EQ(state().tempInput, "3");
}

struct IndexCase {
    qint64 requested;
    qint64 group;
    const char *title;
};

class SetIndexTest : public ParaEditorTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(SetIndexTest, SelectsTheGroupModuloFiveAfterCancelling)
{
    const IndexCase c = GetParam();
    m_editor->startEditing("value2");
    // Removes the record published by startEditing(), leaving just the two that setIndex() makes.
    m_published.clear();
    m_editor->setIndex(c.requested);
    ASSERT_EQ(m_published.size(), 2U);
    EXPECT_EQ(m_published[0].index, 0); // first the cancelled record of the old group
    EXPECT_TRUE(m_published[0].editingField.isEmpty());
    EXPECT_EQ(state().index, c.group);
    EXPECT_EQ(state().title, QString::fromUtf8(c.title));
    EXPECT_EQ(state().value1, (*m_user->state().para1)[static_cast<size_t>(c.group)]);
    EXPECT_EQ(state().value2, (*m_user->state().para2)[static_cast<size_t>(c.group)]);
}

// The remainder in C++ takes the sign of the dividend: -6 % 5 is -1, which has to become group 4.
// The smallest qint64 leaves -3 and so selects group 2; it is included because its negation does
// not fit the type.
INSTANTIATE_TEST_SUITE_P(Wrapping, SetIndexTest,
                         ::testing::Values(IndexCase{-1, 4, "张力2"}, IndexCase{5, 0, "编码器"},
                                           IndexCase{4, 4, "张力2"}, IndexCase{-6, 4, "张力2"},
                                           IndexCase{2, 2, "system"}, IndexCase{3, 3, "编码器2"},
                                           IndexCase{std::numeric_limits<qint64>::min(), 2,
                                                     "system"}));

// The missing name does not make the value read-only: the key sequences above commit 0.5 to this
// same field.
TEST_F(ParaEditorTest, TheSystemGroupHasAnUnnamedSecondValue)
{
    m_editor->setIndex(2);
    EXPECT_EQ(state().name1, "unknown");
    EXPECT_TRUE(state().name2.isEmpty());
}

} // namespace
} // namespace kestrow::testing
