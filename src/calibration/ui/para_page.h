#pragma once

#include "calibration/para_data.h"
#include "core/registry.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The C++ side of the parameters page: watches appStateProvider and turns taps into the
/// editor's operations. Creating it is what first creates the editor's entry.
class ParameterEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name1 READ name1 NOTIFY changed)
    Q_PROPERTY(QString name2 READ name2 NOTIFY changed)
    Q_PROPERTY(QString value1Text READ value1Text NOTIFY changed)
    Q_PROPERTY(QString value2Text READ value2Text NOTIFY changed)
    Q_PROPERTY(QString refusal1 READ refusal1 NOTIFY changed)
    Q_PROPERTY(QString refusal2 READ refusal2 NOTIFY changed)
    Q_PROPERTY(QString editingField READ editingField NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)

public:
    explicit ParameterEditor(QObject *parent = nullptr);

    QString title() const { return m_state.title; }
    QString name1() const { return m_state.name1; }
    QString name2() const { return m_state.name2; }
    QString value1Text() const;
    QString value2Text() const;
    /// Why the box's last commit was refused, until the next key; empty otherwise.
    QString refusal1() const;
    QString refusal2() const;
    QString editingField() const { return m_state.editingField; }
    bool editing() const { return !m_state.editingField.isEmpty(); }
    QStringList keys() const;

    /// "decrement" and "increment": the previous or next group, wrapping 0 and 4.
    Q_INVOKABLE void previousGroup();
    Q_INVOKABLE void nextGroup();
    /// A tap on a value box: "value1" or "value2".
    Q_INVOKABLE void edit(const QString &field);
    /// A tap beside the controls: ends an edit without committing it.
    Q_INVOKABLE void cancel();
    /// A keypad key, by its label.
    Q_INVOKABLE void key(const QString &label);

signals:
    void changed();

private:
    MyAppState m_state;
    Subscription m_watch;
};

} // namespace kestrow
