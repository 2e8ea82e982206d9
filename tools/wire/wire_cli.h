#pragma once

#include "wire/wire_register.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrow::wirecli {

/// What a command line asks for, or why it cannot be understood.
struct Request {
    QString command; ///< list, show, add, use, unuse, cut, test, retire, usage
    QString id;
    Wire wire;         ///< add
    double amount = 0; ///< cut: metres; test: kg
    QDate date;        ///< test
    QString folder;    ///< --dir: the display's data folder
    QString error;     ///< why the line is refused (status 2)
    bool help = false;
};

Request parse(const QStringList &arguments);
QString usage();

/// Whether the command changes the register (and so needs no display running).
bool changes(const Request &request);

/// `list`: one line per wire: id, kind, SWL, length and whether it is in use.
QString listText(const WireRegister &reg);
/// `show ID`: the wire's fields, what follows from them, and its events.
QString showText(const WireRegister &reg, const Wire &wire, QDate today);
/// `usage ID`: from_m,to_m,passes,max_tension_kg per 10 m.
QString usageCsv(const Wire &wire);

} // namespace kestrow::wirecli
