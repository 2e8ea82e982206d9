#pragma once

#include <QString>

#include <optional>

namespace kestrow {

struct MyAppStateChanges;

/// The parameter editor's record: the selected group, its two values and names, and the value
/// being edited with the text typed so far. No value equality: every published record notifies.
struct MyAppState {
    qint64 index = 0;
    double value1 = 0;
    double value2 = 0;
    QString title;
    QString name1;
    QString name2;
    QString editingField; ///< "value1", "value2", or empty when idle
    QString tempInput;    ///< empty whenever editingField is
    /// Why the last commit was refused ("范围 2 – 100000"), shown until the next key; empty
    /// otherwise, and whenever editingField is.
    QString refusal;

    /// A record with the given fields replaced.
    MyAppState copyWith(const MyAppStateChanges &changes) const;
};

/// The named arguments of MyAppState::copyWith: what is not given keeps its value.
struct MyAppStateChanges {
    std::optional<qint64> index{};
    std::optional<double> value1{};
    std::optional<double> value2{};
    std::optional<QString> title{};
    std::optional<QString> name1{};
    std::optional<QString> name2{};
    std::optional<QString> editingField{};
    std::optional<QString> tempInput{};
    std::optional<QString> refusal{};
};

} // namespace kestrow
