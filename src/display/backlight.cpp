/*
 * Picks one backlight device at construction and afterwards turns percentages into raw values for
 * that device's brightness file. The constructor settles the path and the maximum once, and
 * setPercent() relies on both. The last value written is remembered, so asking again for the same
 * level leaves the file alone.
 */
#include "display/backlight.h"

#include "core/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

// Gives 0 for a file that can't be opened or doesn't hold an int, which the constructor takes as
// no usable maximum.
int readInteger(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const int value = file.read(32).trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

Backlight::Backlight(const QString &folder)
{
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        // Devices are symbolic links to folders in sysfs.
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString device = dir.filePath(name);
            const QString brightness = device + QStringLiteral("/brightness");
            const int max = readInteger(device + QStringLiteral("/max_brightness"));
            // A maximum below 1 would put the lower bound of the clamp in setPercent() above its
            // upper one, so such a device is passed over.
            if (max > 0 && QFileInfo(brightness).isWritable()) {
                m_device = device;
                m_brightnessPath = brightness;
                m_max = max;
                break;
            }
        }
    }
    if (isPresent()) {
        console::writeLine(
            QStringLiteral("Backlight: %1 (max_brightness %2)").arg(m_device).arg(m_max));
    } else {
        console::writeLine(
            QStringLiteral(
                "Backlight: no writable backlight under %1; the looks leave the brightness alone")
                .arg(folder.isEmpty() ? QStringLiteral("(none configured)") : folder));
    }
}

bool Backlight::setPercent(int percent)
{
    if (!isPresent())
        return false;
    // With a maximum of 255, 50 percent gives 127.5, rounded to 128; 0 percent gives 0, raised to
    // 1.
    const int value = std::clamp(
        static_cast<int>(std::lround(m_max * std::clamp(percent, 0, 100) / 100.0)), 1, m_max);
    if (value == m_written)
        return true;
    QFile file(m_brightnessPath);
    // QFile buffers, so a refused write may show only at the flush.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(value) + '\n') < 0 ||
        !file.flush()) {
        console::writeLine(QStringLiteral("Backlight: cannot write %1: %2")
                               .arg(m_brightnessPath, file.errorString()));
        return false;
    }
    // Reached only after a successful flush, so a failed level is tried again at the next call.
    m_written = value;
    return true;
}

} // namespace kestrow
