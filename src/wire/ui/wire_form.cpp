/*
 * Holds the texts typed into a small form and turns them into a wire or a single number. Starting
 * a kind creates one text per row and puts the edit on the first; keys then change the edited
 * text. Nothing is parsed until wire() or amount() is called, so a half-typed number is no error
 * before that. Both return either the value or a message to show.
 */
#include "wire/ui/wire_form.h"

#include "keypad/value_editing.h"

#include <array>

namespace kestrow {
namespace {

// The install form's rows; the tested load is optional (empty: none).
enum InstallRow { Id, Nominal, Length, Reserve, Tested, InstallRows };

// The QString alternative is the error message. An empty optional field gives 0.0, the same as a
// typed 0, so a caller that must tell them apart checks the text itself.
std::variant<double, QString> parsed(const QString &text, const QString &name, bool optional)
{
    if (text.isEmpty())
        return optional ? std::variant<double, QString>(0.0)
                        : std::variant<double, QString>(name + QStringLiteral("未填写"));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return name + QStringLiteral("不是数字");
    return value;
}

} // namespace

// The wire kind and the factor are not reset and carry over from the previous form. Kind::None
// leaves no rows and m_row at -1, which makes key() ignore input.
void WireForm::start(Kind kind)
{
    m_kind = kind;
    m_row = -1;
    m_typed.clear();
    // The texts stand in InstallRow order; only the reserve length starts with a value.
    if (kind == Kind::Install)
        m_typed = {QString(), QString(), QString(), QStringLiteral("100"), QString()};
    else if (kind != Kind::None)
        m_typed = {QString()};
    if (!m_typed.empty())
        m_row = 0;
}

// For an install the row indexes the array unchecked, so it must be below InstallRows; a cut or a
// test has one row and ignores the number.
QString WireForm::fieldName(int row) const
{
    static const std::array<QString, InstallRows> install{
        QStringLiteral("编号"), QStringLiteral("额定破断负荷 kg"), QStringLiteral("长度 m"),
        QStringLiteral("保留长度 m"), QStringLiteral("试验破断负荷 kg（可空）")};
    switch (m_kind) {
    case Kind::Install:
        return install[static_cast<size_t>(row)];
    case Kind::Cut:
        return QStringLiteral("截去长度 m");
    case Kind::Test:
        return QStringLiteral("试验破断负荷 kg");
    case Kind::None:
        break;
    }
    return {};
}

void WireForm::edit(int row)
{
    if (row >= 0 && row < fieldCount())
        m_row = row;
}

void WireForm::key(const QString &label)
{
    if (m_row < 0)
        return;
    QString &text = m_typed[static_cast<size_t>(m_row)];
    if (m_kind == Kind::Install && m_row == Id) {
        // An id is a name, not a number: "-" and "." are its characters like the digits.
        if (label == QStringLiteral("⌫") || label == QStringLiteral("←"))
            text.chop(1);
        else if (label.size() == 1 &&
                 (label[0].isDigit() || label == QStringLiteral("-") ||
                  label == QStringLiteral(".")) &&
                 text.size() < 32)
            text += label;
        return;
    }
    text = applyEditKey(text, label);
}

std::variant<Wire, QString> WireForm::wire() const
{
    if (m_kind != Kind::Install)
        return QStringLiteral("没有要安装的钢缆");
    Wire wire;
    wire.id = m_typed[Id];
    wire.kind = m_wireKind;
    wire.factor = m_factor;
    // Each pair points into the local wire, so a parsed number goes straight to its field. The
    // first bad row in this order ends the loop with its message.
    const std::array<std::pair<InstallRow, double *>, 3> numbers{
        {{Nominal, &wire.nominalLoad}, {Length, &wire.length}, {Reserve, &wire.reserve}}};
    for (const auto &[row, out] : numbers) {
        const auto value = parsed(m_typed[row], fieldName(row), false);
        if (const auto *error = std::get_if<QString>(&value))
            return *error;
        *out = std::get<double>(value);
    }
    const auto tested = parsed(m_typed[Tested], fieldName(Tested), true);
    if (const auto *error = std::get_if<QString>(&tested))
        return *error;
    // Checks the text, not the number, so that an empty field leaves testedLoad as it was
    // constructed.
    if (!m_typed[Tested].isEmpty())
        wire.testedLoad = std::get<double>(tested); // tested today: the register dates it
    return wire;
}

std::variant<double, QString> WireForm::amount() const
{
    if (m_kind != Kind::Cut && m_kind != Kind::Test)
        return QStringLiteral("没有要填写的数值");
    return parsed(m_typed[0], fieldName(0), false);
}

} // namespace kestrow
