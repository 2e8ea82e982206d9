#pragma once

#include <QString>

namespace kestrow {

/// The panel's backlight through sysfs: the first device under the folder whose `brightness`
/// can be written and whose `max_brightness` can be read. Without one, it says so once on the
/// console and does nothing.
class Backlight {
public:
    explicit Backlight(const QString &folder);

    bool isPresent() const { return !m_brightnessPath.isEmpty(); }
    /// The device's folder; empty without one.
    QString device() const { return m_device; }

    /// Sets the brightness to this percentage of the maximum (at least 1, so the panel never
    /// goes black); false, with a console line, when the write failed.
    bool setPercent(int percent);

private:
    QString m_device;
    QString m_brightnessPath;
    int m_max = 0;
    int m_written = -1; // the last value written, so an unchanged look writes nothing
};

} // namespace kestrow
