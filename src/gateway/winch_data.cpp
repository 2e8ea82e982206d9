#include "gateway/winch_data.h"

namespace kestrow {

WinchData WinchData::copyWith(std::optional<double> speed_, std::optional<double> tension_,
                              std::optional<double> depth_) const
{
    WinchData next = *this; // QStringList is implicitly shared: no list copy
    next.speed = speed_.value_or(speed);
    next.tension = tension_.value_or(tension);
    next.depth = depth_.value_or(depth);
    return next;
}

WinchData WinchData::addLog(const QString &line) const &
{
    WinchData next = *this; // a copy shares the list; a default record would build one
    const qsizetype first = logs.size() > kMaxLogLines - 1 ? logs.size() - (kMaxLogLines - 1) : 0;
    QStringList lines;
    lines.reserve(logs.size() - first + 1);
    for (qsizetype i = first; i < logs.size(); ++i)
        lines.append(logs[i]);
    lines.append(line);
    next.logs = std::move(lines);
    return next;
}

WinchData WinchData::addLog(QString line) &&
{
    while (logs.size() > kMaxLogLines - 1)
        logs.removeFirst();
    logs.append(std::move(line));
    return std::move(*this);
}

} // namespace kestrow
