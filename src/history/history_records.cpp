#include "history/history_records.h"

namespace kestrow {

const char *alarmTransitionName(AlarmTransition transition)
{
    switch (transition) {
    case AlarmTransition::Raised:
        return "raised";
    case AlarmTransition::Acknowledged:
        return "acknowledged";
    case AlarmTransition::Cleared:
        return "cleared";
    }
    return "raised";
}

std::optional<AlarmTransition> alarmTransitionFromName(const QString &name)
{
    for (auto t :
         {AlarmTransition::Raised, AlarmTransition::Acknowledged, AlarmTransition::Cleared})
        if (name == QLatin1String(alarmTransitionName(t)))
            return t;
    return std::nullopt;
}

} // namespace kestrow
