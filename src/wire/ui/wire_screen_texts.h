#pragma once

#include "core/clock.h"
#include "core/constants.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cmath>

namespace kestrow {

/// A load as "钢缆" writes it: whole kilograms.
inline QString kg(double value)
{
    return format(std::floor(value)) + QStringLiteral(" kg");
}

/// Today in UTC, the day of the register's events.
inline QDate today()
{
    return QDateTime::fromMSecsSinceEpoch(clock::utcMs(), Qt::UTC).date();
}

} // namespace kestrow
