// What "钢缆" changes in the register: each operation as a technician once technicians exist,
// and an audit row for each change made.
#include "wire/ui/wire_screen.h"

#include "access/access_service.h"
#include "core/constants.h"
#include "core/provider_scope.h"
#include "wire/ui/wire_screen_texts.h"
#include "wire/wire_provider.h"

#include <QPointer>

namespace kestrow {

// The callback holds a QPointer, not a bare pointer, so an operation whose screen has been
// destroyed by the time it runs is dropped instead of being called on a dead object.
void WireScreen::asTechnician(void (WireScreen::*operation)())
{
    runAsTechnician(ProviderScope::root(), [self = QPointer<WireScreen>(this), operation] {
        if (self)
            (self.data()->*operation)();
    });
}

// Callers pass the book's answer straight in: a refusal changed nothing, so it leaves no row. Old
// values must be read before the book is called, because by the time this runs the register
// already holds the new state.
void WireScreen::audited(const QString &refusal, const QString &target, const QString &oldValue,
                         const QString &newValue)
{
    if (refusal.isEmpty())
        recordAudit(ProviderScope::root(), QStringLiteral("wire"), target, oldValue, newValue);
}

void WireScreen::startInstall()
{
    asTechnician(&WireScreen::openInstall);
}

void WireScreen::startCut()
{
    asTechnician(&WireScreen::openCut);
}

void WireScreen::startTest()
{
    asTechnician(&WireScreen::openTest);
}

void WireScreen::useChosen()
{
    asTechnician(&WireScreen::useNow);
}

void WireScreen::unuse()
{
    asTechnician(&WireScreen::unuseNow);
}

void WireScreen::retireChosen()
{
    asTechnician(&WireScreen::retireNow);
}

void WireScreen::openInstall()
{
    m_form.start(WireForm::Kind::Install);
    m_message.clear();
    emit changed();
}

void WireScreen::openCut()
{
    // Checked inside the technician callback, so the choice is judged as it stands when the form
    // is about to open. Without a wire the form stays shut and the message says why.
    if (!chosenWire())
        return done(QStringLiteral("请先选择钢缆"), {});
    m_form.start(WireForm::Kind::Cut);
    m_message.clear();
    emit changed();
}

void WireScreen::openTest()
{
    if (!chosenWire())
        return done(QStringLiteral("请先选择钢缆"), {});
    m_form.start(WireForm::Kind::Test);
    m_message.clear();
    emit changed();
}

void WireScreen::confirm()
{
    WireBook &book = m_wires.book();
    switch (m_form.kind()) {
    case WireForm::Kind::Install: {
        // Holds either the entered wire or a text saying what is wrong with the entry; such a text
        // goes out as a refusal, which leaves the form open.
        auto wire = m_form.wire();
        if (auto *error = std::get_if<QString>(&wire))
            return done(*error, {});
        Wire &made = std::get<Wire>(wire);
        // A tested load must carry a date: the file reader demands "tbl_date" whenever "tbl" is a
        // number, so a load saved without one would make the whole register unreadable at the next
        // start.
        if (made.testedLoad)
            made.testDate = today();
        const QString id = made.id;
        const QString newValue = QStringLiteral("installed: %1 m, SWL %2 kg, FS %3")
                                     .arg(format(made.length), format(safeWorkingLoad(made)),
                                          QString::number(made.factor, 'f', 1));
        const QString refused = book.install(made);
        audited(refused, id, {}, newValue);
        if (!refused.isEmpty())
            return done(refused, {});
        // Moves the choice only after the book has accepted the wire, so a refused install leaves
        // the earlier choice standing.
        m_chosen = id;
        return done({}, QStringLiteral("已安装 ") + id);
    }
    case WireForm::Kind::Cut:
    case WireForm::Kind::Test: {
        const auto amount = m_form.amount();
        if (auto *error = std::get_if<QString>(&amount))
            return done(*error, {});
        const double value = std::get<double>(amount);
        const bool cut = m_form.kind() == WireForm::Kind::Cut;
        const Wire *before = chosenWire();
        // Made into text before the change, because the book replaces its whole register on
        // success. The wire is looked up again as "after" rather than read through "before".
        const QString oldValue = !before ? QString()
                                 : cut   ? QStringLiteral("length %1 m").arg(format(before->length))
                                         : QStringLiteral("tested %1 kg")
                                             .arg(before->testedLoad ? format(*before->testedLoad)
                                                                     : QStringLiteral("-"));
        const QString refused =
            cut ? book.cut(m_chosen, value) : book.test(m_chosen, value, QDate());
        const Wire *after = chosenWire();
        // The new length is read back from the register, while a test reports the entered load.
        // These texts are built even after a refusal, and audited then discards them.
        audited(refused, m_chosen, oldValue,
                !after ? QString()
                : cut  ? QStringLiteral("length %1 m").arg(format(after->length))
                       : QStringLiteral("tested %1 kg").arg(format(value)));
        return done(refused, cut ? QStringLiteral("已截短 %1 m").arg(format(value))
                                 : QStringLiteral("已记录破断试验 ") + kg(value));
    }
    // Confirming with no form open changes nothing and leaves the message alone.
    case WireForm::Kind::None:
        break;
    }
}

// Common end of the operations. A refusal wins over the success text, so callers can build both
// beforehand. It also drops a pending retirement question, so the next press of retire asks again.
void WireScreen::done(const QString &refusal, const QString &success)
{
    m_retireAsked = false;
    m_message = refusal.isEmpty() ? success : refusal;
    // The form closes only on success; after a refusal the entries remain to be corrected.
    if (refusal.isEmpty())
        m_form.start(WireForm::Kind::None);
    emit changed();
}

void WireScreen::useNow()
{
    // Copied before the change so that the row can name the wire being replaced. Going from W1 to
    // W2 gives target W2, old value "in use: W1" and new value "in use"; with no wire in use
    // before, the old value is empty.
    const QString before = m_wires.book().reg().inUse;
    const QString refused = m_wires.book().use(m_chosen);
    audited(refused, m_chosen, before.isEmpty() ? QString() : QStringLiteral("in use: ") + before,
            QStringLiteral("in use"));
    done(refused, QStringLiteral("%1 已投入使用").arg(m_chosen));
}

void WireScreen::unuseNow()
{
    // Read first, since the wire that was in use is the target of the audit row.
    const QString before = m_wires.book().reg().inUse;
    const QString refused = m_wires.book().unuse();
    audited(refused, before, QStringLiteral("in use"), QStringLiteral("out of use"));
    done(refused, QStringLiteral("已停用"));
}

void WireScreen::retireNow()
{
    // The first press only asks: the register is untouched and no row is written. The second press
    // finds the flag set and goes on to the book.
    if (!m_retireAsked) {
        m_message = QStringLiteral("再按一次「报废」确认报废 %1").arg(m_chosen);
        m_retireAsked = true;
        emit changed();
        return;
    }
    const QString refused = m_wires.book().retire(m_chosen);
    audited(refused, m_chosen, {}, QStringLiteral("retired"));
    done(refused, QStringLiteral("%1 已报废").arg(m_chosen));
}

} // namespace kestrow
