#include "history/history_records.h"

namespace kestrow {

QString recordingFaultText(RecordingFault fault)
{
    switch (fault) {
    case RecordingFault::None:
        break;
    case RecordingFault::NoFolder:
        return QStringLiteral("记录已停止：数据文件夹无法创建或写入，请检查存储设备");
    case RecordingFault::DiskFull:
        return QStringLiteral("记录已停止：存储空间不足，请清理空间或导出后删除旧记录");
    case RecordingFault::WriteFailed:
        return QStringLiteral("记录已停止：写入失败，正在重试，请检查存储设备");
    }
    return {};
}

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
