#pragma once

#include "wire/wire_record.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace kestrow {

/// What "钢缆" asks for before an operation: a new wire's fields, the metres to cut, or a
/// tested load. The values are typed on the keypad; the kind and the factor are chosen.
class WireForm {
public:
    enum class Kind { None, Install, Cut, Test };

    void start(Kind kind);
    Kind kind() const { return m_kind; }
    int fieldCount() const { return static_cast<int>(m_typed.size()); }
    QString fieldName(int row) const;
    QString fieldText(int row) const { return m_typed[static_cast<size_t>(row)]; }
    int editRow() const { return m_row; }
    void edit(int row);
    /// A keypad key other than "OK" on the row being edited. The id takes "-" as a character.
    void key(const QString &label);

    WireKind wireKind() const { return m_wireKind; }
    void setWireKind(WireKind kind) { m_wireKind = kind; }
    double factor() const { return m_factor; }
    void setFactor(double factor) { m_factor = factor; }

    /// The wire the install fields describe, or why they do not (a field that is not a number).
    std::variant<Wire, QString> wire() const;
    /// The one number of a cut or a test, or why it is not one.
    std::variant<double, QString> amount() const;

private:
    Kind m_kind = Kind::None;
    std::vector<QString> m_typed;
    int m_row = -1;
    WireKind m_wireKind = WireKind::WireRope;
    double m_factor = 2.5;
};

} // namespace kestrow
