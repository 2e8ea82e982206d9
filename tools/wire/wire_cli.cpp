#include "wire_cli.h"

#include "core/constants.h"

#include <QDateTime>
#include <QMap>

#include <cmath>

namespace kestrow::wirecli {
namespace {

// A positive number, or nothing.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString kg(double value)
{
    return format(std::floor(value)) + QStringLiteral(" kg");
}

QString metres(double value)
{
    return format(std::round(value * 10) / 10) + QStringLiteral(" m");
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: kestrow-wire [--dir FOLDER] COMMAND\n"
        "The winch's wire register (wires.json in the display's data folder).\n"
        "  list                                   one line per wire\n"
        "  show ID                                a wire, its SWL, test due and events\n"
        "  add ID --kind wire-rope|em-cable|eo-cable|synthetic --nbl KG --length M\n"
        "         --fs 5.0|2.5|2.0|1.5 [--tbl KG --tbl-date YYYY-MM-DD] [--reserve M]\n"
        "  use ID | unuse                         put a wire in use, or none\n"
        "  cut ID METRES                          cut metres off the outboard end\n"
        "  test ID KG [--date YYYY-MM-DD]         a break test (default: today, UTC)\n"
        "  retire ID                              retire a wire (it stays listed)\n"
        "  usage ID                               CSV of its use per 10 m\n"
        "Changes are refused while a display of this user runs.\n");
}

bool changes(const Request &request)
{
    static const QStringList changing{QStringLiteral("add"),   QStringLiteral("use"),
                                      QStringLiteral("unuse"), QStringLiteral("cut"),
                                      QStringLiteral("test"),  QStringLiteral("retire")};
    return changing.contains(request.command);
}

Request parse(const QStringList &arguments)
{
    Request request;
    QStringList words;
    QMap<QString, QString> options;
    static const QStringList valued{
        QStringLiteral("--dir"),      QStringLiteral("--kind"),    QStringLiteral("--nbl"),
        QStringLiteral("--length"),   QStringLiteral("--fs"),      QStringLiteral("--tbl"),
        QStringLiteral("--tbl-date"), QStringLiteral("--reserve"), QStringLiteral("--date")};
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word == QStringLiteral("--help") || word == QStringLiteral("-h")) {
            request.help = true;
            return request;
        }
        if (word.startsWith(QStringLiteral("--"))) {
            if (!valued.contains(word)) {
                request.error = QStringLiteral("unknown option %1").arg(word);
                return request;
            }
            if (i + 1 >= arguments.size()) {
                request.error = QStringLiteral("%1 needs a value").arg(word);
                return request;
            }
            options[word] = arguments[++i];
            continue;
        }
        words.append(word);
    }
    request.folder = options.value(QStringLiteral("--dir"));
    if (words.isEmpty()) {
        request.error = QStringLiteral("no command");
        return request;
    }
    request.command = words.takeFirst();
    static const QStringList noId{QStringLiteral("list"), QStringLiteral("unuse")};
    static const QStringList withId{QStringLiteral("show"), QStringLiteral("add"),
                                    QStringLiteral("use"), QStringLiteral("retire"),
                                    QStringLiteral("usage")};
    static const QStringList withAmount{QStringLiteral("cut"), QStringLiteral("test")};
    const int expected = noId.contains(request.command)         ? 0
                         : withId.contains(request.command)     ? 1
                         : withAmount.contains(request.command) ? 2
                                                                : -1;
    if (expected < 0) {
        request.error = QStringLiteral("unknown command %1").arg(request.command);
        return request;
    }
    if (words.size() != expected) {
        request.error =
            QStringLiteral("%1 takes %2 argument(s)").arg(request.command).arg(expected);
        return request;
    }
    if (expected > 0)
        request.id = words[0];
    if (expected == 2) {
        const auto amount = number(words[1]);
        if (!amount) {
            request.error = QStringLiteral("%1 is not a number").arg(words[1]);
            return request;
        }
        request.amount = *amount;
    }
    const auto date = [&](const QString &option, QDate &out) {
        if (!options.contains(option))
            return true;
        out = QDate::fromString(options[option], Qt::ISODate);
        if (!out.isValid())
            request.error =
                QStringLiteral("%1 %2 is not a date (YYYY-MM-DD)").arg(option, options[option]);
        return out.isValid();
    };
    if (request.command == QStringLiteral("test") && !date(QStringLiteral("--date"), request.date))
        return request;
    if (request.command != QStringLiteral("add"))
        return request;

    Wire &wire = request.wire;
    wire.id = request.id;
    const auto kind = wireKindFromKey(options.value(QStringLiteral("--kind")));
    if (!kind) {
        request.error = QStringLiteral("--kind must be wire-rope, em-cable, eo-cable or synthetic");
        return request;
    }
    wire.kind = *kind;
    const std::pair<const char *, double *> required[] = {
        {"--nbl", &wire.nominalLoad}, {"--length", &wire.length}, {"--fs", &wire.factor}};
    for (const auto &[option, out] : required) {
        const auto value = number(options.value(QLatin1String(option)));
        if (!value) {
            request.error = QStringLiteral("%1 must be a number").arg(QLatin1String(option));
            return request;
        }
        *out = *value;
    }
    if (options.contains(QStringLiteral("--reserve"))) {
        const auto reserve = number(options[QStringLiteral("--reserve")]);
        if (!reserve) {
            request.error = QStringLiteral("--reserve must be a number");
            return request;
        }
        wire.reserve = *reserve;
    }
    if (options.contains(QStringLiteral("--tbl")) !=
        options.contains(QStringLiteral("--tbl-date"))) {
        request.error = QStringLiteral("--tbl and --tbl-date go together");
        return request;
    }
    if (options.contains(QStringLiteral("--tbl"))) {
        const auto tested = number(options[QStringLiteral("--tbl")]);
        if (!tested) {
            request.error = QStringLiteral("--tbl must be a number");
            return request;
        }
        wire.testedLoad = *tested;
        QDate tested_on;
        if (!date(QStringLiteral("--tbl-date"), tested_on))
            return request;
        wire.testDate = tested_on;
    }
    return request;
}

QString listText(const WireRegister &reg)
{
    QString text;
    for (const Wire &wire : reg.wires) {
        text += QStringLiteral("%1  %2  SWL %3  length %4%5\n")
                    .arg(wire.id, wireKindKey(wire.kind), kg(safeWorkingLoad(wire)),
                         metres(wire.length),
                         wire.id == reg.inUse ? QStringLiteral("  in use")
                         : wire.retired       ? QStringLiteral("  retired")
                                              : QString());
    }
    return text;
}

QString showText(const WireRegister &reg, const Wire &wire, QDate today)
{
    const auto due = breakTestDue(wire);
    QString text;
    text += QStringLiteral("id %1\nkind %2 (%3)\n")
                .arg(wire.id, wireKindKey(wire.kind), wireKindTitle(wire.kind));
    text += QStringLiteral("nominal breaking load %1\n").arg(kg(wire.nominalLoad));
    text += wire.testedLoad ? QStringLiteral("tested breaking load %1 on %2\n")
                                  .arg(kg(*wire.testedLoad), wire.testDate->toString(Qt::ISODate))
                            : QStringLiteral("tested breaking load none\n");
    text += QStringLiteral("factor of safety %1\nABL %2\nSWL %3\n")
                .arg(QString::number(wire.factor, 'f', 1), kg(assumedBreakingLoad(wire)),
                     kg(safeWorkingLoad(wire)));
    text +=
        QStringLiteral("length %1\nreserve %2\ninstalled %3\n")
            .arg(metres(wire.length), metres(wire.reserve), wire.installed.toString(Qt::ISODate));
    text += QStringLiteral("break test due %1%2\n")
                .arg(due ? due->toString(Qt::ISODate) : QStringLiteral("never"),
                     breakTestOverdue(wire, today) ? QStringLiteral(" (overdue)") : QString());
    const double needed = requiredRecordingHz(wire.factor);
    text += QStringLiteral("recording needed %1\n")
                .arg(needed > 0 ? format(needed) + QStringLiteral(" Hz") : QStringLiteral("none"));
    text += QStringLiteral("state %1\n")
                .arg(wire.id == reg.inUse ? QStringLiteral("in use")
                     : wire.retired       ? QStringLiteral("retired")
                                          : QStringLiteral("spare"));
    text += QStringLiteral("events:\n");
    for (const WireEvent &event : reg.events) {
        if (event.wire != wire.id)
            continue;
        text +=
            QStringLiteral("  %1  %2")
                .arg(
                    QDateTime::fromMSecsSinceEpoch(event.atMs, Qt::UTC).toString(Qt::ISODateWithMs),
                    wireEventKey(event.kind));
        if (event.kind == WireEventKind::CutBack)
            text += QStringLiteral(" ") + metres(event.value);
        if (event.kind == WireEventKind::Tested)
            text +=
                QStringLiteral(" %1 on %2").arg(kg(event.value), event.date.toString(Qt::ISODate));
        text += u'\n';
    }
    return text;
}

QString usageCsv(const Wire &wire)
{
    QString text = QStringLiteral("from_m,to_m,passes,max_tension_kg\n");
    for (size_t i = 0; i < wire.use.size(); ++i) {
        const double from = static_cast<double>(i) * kWireUseBinMetres;
        const double to = std::min(from + kWireUseBinMetres, wire.length);
        if (from >= wire.length)
            break;
        text += QStringLiteral("%1,%2,%3,%4\n")
                    .arg(format(from), format(to))
                    .arg(wire.use[i].passes)
                    .arg(format(std::round(wire.use[i].maxTension)));
    }
    return text;
}

} // namespace kestrow::wirecli
