#pragma once

#include "core/registry.h"
#include "wire/ui/wire_form.h"
#include "wire/wire_state.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

class WireNotifier;

/// The C++ side of "钢缆": the wires (the one in use first), the chosen wire's events and use
/// map, and its operations. Every change goes through the register's WireBook; a refusal shows
/// as message.
class WireScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// Each row: {id, title, detail, inUse, retired, overdue, chosen}.
    Q_PROPERTY(QVariantList wires READ wires NOTIFY changed)
    Q_PROPERTY(QString chosen READ chosen NOTIFY changed)
    /// The chosen wire's events, newest first, as lines.
    Q_PROPERTY(QStringList events READ events NOTIFY changed)
    /// The chosen wire's use map: {from, to, passes, maxTension} per 10 m.
    Q_PROPERTY(QVariantList use READ use NOTIFY changed)
    Q_PROPERTY(double chosenSwl READ chosenSwl NOTIFY changed)
    Q_PROPERTY(double chosenLength READ chosenLength NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    /// "" , "install", "cut" or "test": the form shown.
    Q_PROPERTY(QString form READ form NOTIFY changed)
    /// Each form row: {name, valueText, editing, refusal}.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
    Q_PROPERTY(int factorIndex READ factorIndex NOTIFY changed)
    Q_PROPERTY(QStringList kinds READ kinds CONSTANT)
    Q_PROPERTY(QStringList factors READ factors CONSTANT)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)

public:
    explicit WireScreen(QObject *parent = nullptr);

    QVariantList wires() const;
    QString chosen() const { return m_chosen; }
    QStringList events() const;
    QVariantList use() const;
    double chosenSwl() const;
    double chosenLength() const;
    QString message() const { return m_message; }
    QString form() const;
    QVariantList fields() const;
    int kindIndex() const { return static_cast<int>(m_form.wireKind()); }
    int factorIndex() const;
    QStringList kinds() const;
    QStringList factors() const;
    QStringList keys() const;

    Q_INVOKABLE void choose(const QString &id);
    Q_INVOKABLE void startInstall();
    Q_INVOKABLE void startCut();
    Q_INVOKABLE void startTest();
    Q_INVOKABLE void cancelForm();
    Q_INVOKABLE void editField(int row);
    Q_INVOKABLE void setKind(int index);
    Q_INVOKABLE void setFactor(int index);
    /// A keypad key; "OK" carries the form's operation out.
    Q_INVOKABLE void key(const QString &label);
    Q_INVOKABLE void useChosen();
    Q_INVOKABLE void unuse();
    /// Retiring asks for a second tap.
    Q_INVOKABLE void retireChosen();

signals:
    void changed();

private:
    // Each operation that changes the register runs as a technician once technicians exist.
    void asTechnician(void (WireScreen::*operation)());
    void openInstall();
    void openCut();
    void openTest();
    void useNow();
    void unuseNow();
    void retireNow();
    void confirm();
    /// The change's audit row once it is made (refusal empty).
    void audited(const QString &refusal, const QString &target, const QString &oldValue,
                 const QString &newValue);
    void done(const QString &refusal, const QString &success);
    const Wire *chosenWire() const;

    WireNotifier &m_wires;
    Subscription m_watch;
    QString m_chosen;
    QString m_message;
    WireForm m_form;
    bool m_retireAsked = false;
};

} // namespace kestrow
