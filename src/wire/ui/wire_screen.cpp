/*
 * Presents the wire register to QML as rows and strings, and passes field edits and keypad keys to
 * a WireForm. The getters build their answers on each call from the register, the chosen id and
 * the form, and the single changed signal makes QML read them again. The choice is held as an id
 * and looked up at each use, so no pointer into the register outlives a call.
 */
#include "wire/ui/wire_screen.h"

#include "core/clock.h"
#include "core/constants.h"
#include "core/provider_scope.h"
#include "keypad/value_editing.h"
#include "wire/ui/wire_screen_texts.h"
#include "wire/wire_provider.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrow {
namespace {

// The position here is the index QML passes to setFactor and gets from factorIndex, and factors()
// lists the titles in the same order.
constexpr std::array kFactors{5.0, 2.5, 2.0, 1.5};

// The time is given in UTC and labelled so. Only a cut and a test add their value, and a test also
// its date; other kinds show just the title.
QString eventLine(const WireEvent &event)
{
    QString line = QDateTime::fromMSecsSinceEpoch(event.atMs, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                   QStringLiteral(" UTC  ") + wireEventTitle(event.kind);
    if (event.kind == WireEventKind::CutBack)
        line += QStringLiteral(" %1 m").arg(format(event.value));
    else if (event.kind == WireEventKind::Tested)
        line += QStringLiteral(" %1（%2）").arg(kg(event.value), event.date.toString(Qt::ISODate));
    return line;
}

} // namespace

WireScreen::WireScreen(QObject *parent)
    : QObject(parent)
    , m_wires(ProviderScope::root().notifier(wireProvider))
{
    m_watch =
        ProviderScope::root().watch(wireProvider, [this](const WireState &) { emit changed(); });
    // The choice starts on the wire in use. The watch above only signals and does not move it when
    // the register changes.
    m_chosen = m_wires.reg().inUse;
}

const Wire *WireScreen::chosenWire() const
{
    // Null when no wire has the chosen id, so callers must test the result.
    return m_wires.reg().find(m_chosen);
}

QVariantList WireScreen::wires() const
{
    const WireRegister &reg = m_wires.reg();
    // Sorting pointers leaves the register's own order untouched and copies no wires. They stay
    // valid because the register is not changed during this call.
    std::vector<const Wire *> order;
    for (const Wire &wire : reg.wires)
        order.push_back(&wire);
    // The wire in use first, then the others as installed, the retired last.
    std::stable_sort(order.begin(), order.end(), [&](const Wire *a, const Wire *b) {
        // Being in use is tested first, so it outranks being retired. The stable sort keeps wires
        // of equal rank in the register's order.
        const auto rank = [&](const Wire *w) {
            return w->id == reg.inUse ? 0 : w->retired ? 2 : 1;
        };
        return rank(a) < rank(b);
    });
    QVariantList rows;
    // Taken once, so that all rows are judged against the same day.
    const QDate now = today();
    for (const Wire *wire : order) {
        const bool inUse = wire->id == reg.inUse;
        QString detail = QStringLiteral("SWL %1 · 长 %2 m")
                             .arg(kg(safeWorkingLoad(*wire)), format(std::round(wire->length)));
        // Only the wire in use gets a remaining length, because the last payout is taken as its
        // own: 5000 m with 1200.4 m paid out leaves 3799.6, shown rounded as 3800.
        if (inUse)
            detail += QStringLiteral(" · 余 %1 m")
                          .arg(format(std::round(wire->length - m_wires.lastPayout())));
        detail += wire->testDate
                      ? QStringLiteral(" · 试验 ") + wire->testDate->toString(Qt::ISODate)
                      : QStringLiteral(" · 未试验");
        // The keys are the names QML reads. A retired wire is not flagged overdue, whatever its
        // test date.
        rows.append(
            QVariantMap{{QStringLiteral("id"), wire->id},
                        {QStringLiteral("title"),
                         wire->id + QStringLiteral("  ") + wireKindTitle(wire->kind) +
                             QStringLiteral("  FS ") + QString::number(wire->factor, 'f', 1)},
                        {QStringLiteral("detail"), detail},
                        {QStringLiteral("inUse"), inUse},
                        {QStringLiteral("retired"), wire->retired},
                        {QStringLiteral("overdue"), !wire->retired && breakTestOverdue(*wire, now)},
                        {QStringLiteral("chosen"), wire->id == m_chosen}});
    }
    return rows;
}

QStringList WireScreen::events() const
{
    QStringList lines;
    const auto &events = m_wires.reg().events;
    // Walking backwards gives the newest first, provided events are appended in order of time.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->wire == m_chosen)
            lines.append(eventLine(*it));
    return lines;
}

QVariantList WireScreen::use() const
{
    QVariantList bins;
    const Wire *wire = chosenWire();
    if (!wire)
        return bins;
    // A bin's start follows from its position: bin 3 begins at 3 * kWireUseBinMetres. An unknown
    // choice returned an empty list above.
    for (size_t i = 0; i < wire->use.size(); ++i)
        bins.append(
            QVariantMap{{QStringLiteral("from"), static_cast<double>(i) * kWireUseBinMetres},
                        {QStringLiteral("passes"), wire->use[i].passes},
                        {QStringLiteral("maxTension"), wire->use[i].maxTension}});
    return bins;
}

double WireScreen::chosenSwl() const
{
    const Wire *wire = chosenWire();
    return wire ? safeWorkingLoad(*wire) : 0;
}

double WireScreen::chosenLength() const
{
    const Wire *wire = chosenWire();
    return wire ? wire->length : 0;
}

QString WireScreen::form() const
{
    switch (m_form.kind()) {
    case WireForm::Kind::Install:
        return QStringLiteral("install");
    case WireForm::Kind::Cut:
        return QStringLiteral("cut");
    case WireForm::Kind::Test:
        return QStringLiteral("test");
    case WireForm::Kind::None:
        break;
    }
    return {};
}

QVariantList WireScreen::fields() const
{
    QVariantList rows;
    // The refusal is empty in each row because the form reports a bad field through the result of
    // wire() or amount(), not per row.
    for (int i = 0; i < m_form.fieldCount(); ++i)
        rows.append(QVariantMap{{QStringLiteral("name"), m_form.fieldName(i)},
                                {QStringLiteral("valueText"), m_form.fieldText(i)},
                                {QStringLiteral("editing"), i == m_form.editRow()},
                                {QStringLiteral("refusal"), QString()}});
    return rows;
}

int WireScreen::factorIndex() const
{
    // Exact comparison works because setFactor copies the values from this same table, and the
    // form's initial 2.5 is in it too, at index 1. A factor outside the table gives -1, no
    // selection.
    for (size_t i = 0; i < kFactors.size(); ++i)
        if (kFactors[i] == m_form.factor())
            return static_cast<int>(i);
    return -1;
}

QStringList WireScreen::kinds() const
{
    QStringList titles;
    // Relies on the WireKind values running from 0 to kWireKindCount - 1; setKind casts the same
    // index back.
    for (int i = 0; i < kWireKindCount; ++i)
        titles.append(wireKindTitle(static_cast<WireKind>(i)));
    return titles;
}

QStringList WireScreen::factors() const
{
    QStringList texts;
    for (double factor : kFactors)
        texts.append(QString::number(factor, 'f', 1));
    return texts;
}

QStringList WireScreen::keys() const
{
    return keypadKeys();
}

void WireScreen::choose(const QString &id)
{
    m_chosen = id;
    // A first tap on retire counts only for the wire chosen then; without this reset the second
    // tap could hit another wire.
    m_retireAsked = false;
    m_message.clear();
    emit changed();
}

void WireScreen::cancelForm()
{
    // This also discards the typed texts; the message stays.
    m_form.start(WireForm::Kind::None);
    emit changed();
}

void WireScreen::editField(int row)
{
    m_form.edit(row);
    emit changed();
}

void WireScreen::setKind(int index)
{
    // An index out of range keeps the old kind, yet changed is still emitted, so QML reads the
    // kept value again.
    if (index >= 0 && index < kWireKindCount)
        m_form.setWireKind(static_cast<WireKind>(index));
    emit changed();
}

void WireScreen::setFactor(int index)
{
    if (index >= 0 && index < static_cast<int>(kFactors.size()))
        m_form.setFactor(kFactors[static_cast<size_t>(index)]);
    emit changed();
}

void WireScreen::key(const QString &label)
{
    // "OK" does not reach the form as a key; it starts the operation instead.
    if (label == QStringLiteral("OK"))
        return asTechnician(&WireScreen::confirm); // a technician who idled out logs in again
    m_form.key(label);
    emit changed();
}

} // namespace kestrow
