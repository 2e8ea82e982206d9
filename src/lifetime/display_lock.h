#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace kestrow {

/// Takes the lock that lets one display run per user, a lock file in the folder that keeps the
/// calibration table. Returns the held lock (released when it is destroyed), or nothing with
/// the console line already written when another display holds it. A lock that cannot be made
/// at all (the folder is missing or read-only) is not a reason to refuse the start: its line is
/// written and an empty lock is returned.
std::unique_ptr<QLockFile> lockDisplay(const QString &folder, bool *refused);

} // namespace kestrow
