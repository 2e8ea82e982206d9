/*
 * Works out a cast's wire load figures and translates between the history's enums, the operator's
 * texts, the stored names and system error numbers. Nothing here keeps state between calls. A
 * figure or name that cannot be resolved comes back as an empty optional, and a fault or failure
 * of None as an empty text.
 */
#include "history/history_records.h"

#include <cerrno>

namespace kestrow {

std::optional<double> CastSummary::minSafetyFactor() const
{
    // With SWL 50 and ABL 250, a tension of 10 gives 25, while 0.4 lies below the 0.5 limit and
    // gives none, which also keeps zero out of the division. The negated comparisons reject NaN
    // too.
    if (wire.isEmpty() || !(wireSwl > 0) || !(maxTension >= 0.01 * wireSwl))
        return std::nullopt;
    return wireAbl / maxTension;
}

std::optional<double> CastSummary::maxSwlPercent() const
{
    // Only the divisor is checked, so a cast without tension gives 0 % rather than none.
    if (wire.isEmpty() || !(wireSwl > 0))
        return std::nullopt;
    return maxTension / wireSwl * 100;
}

QString exportFailureText(ExportFailure failure)
{
    switch (failure) {
    case ExportFailure::None:
        break;
    case ExportFailure::NoCast:
        return QStringLiteral("该作业不存在，请重新打开导出页面后再试");
    case ExportFailure::NoFolder:
        return QStringLiteral("没有可写入的位置，请插入U盘后重试");
    case ExportFailure::NoSpace:
        return QStringLiteral("存储空间不足，请清理U盘或换一个U盘后重试");
    case ExportFailure::ReadOnly:
        return QStringLiteral("U盘只读或无写入权限，请检查U盘的写保护后重试");
    case ExportFailure::Unreachable:
        return QStringLiteral("U盘已拔出或无法访问，请重新插入后重试");
    case ExportFailure::ReadFailed:
        return QStringLiteral("读取记录失败，请稍后重试");
    case ExportFailure::WriteFailed:
        return QStringLiteral("写入文件失败，请换一个U盘后重试");
    }
    return {};
}

ExportFailure exportFailureOfWrite(int errorNumber)
{
    // A used-up quota (EDQUOT) or a file over the size limit (EFBIG) counts as lack of space. The
    // result is never None, even for 0.
    switch (errorNumber) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return ExportFailure::NoSpace;
    case EROFS:
    case EACCES:
    case EPERM:
        return ExportFailure::ReadOnly;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EIO:
        return ExportFailure::Unreachable;
    default:
        return ExportFailure::WriteFailed;
    }
}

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
    case AlarmTransition::LimitChanged:
        return "limit_changed";
    }
    return "raised";
}

std::optional<AlarmTransition> alarmTransitionFromName(const QString &name)
{
    // Matching through alarmTransitionName keeps both directions on one set of names. A transition
    // missing from this list could be stored but not read back.
    for (auto t : {AlarmTransition::Raised, AlarmTransition::Acknowledged, AlarmTransition::Cleared,
                   AlarmTransition::LimitChanged})
        if (name == QLatin1String(alarmTransitionName(t)))
            return t;
    return std::nullopt;
}

} // namespace kestrow
