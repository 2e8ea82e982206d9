#pragma once

#include <QString>

namespace kestrow {

/// The password of a password file (its first line), or why it is refused.
struct PasswordRead {
    QString password;
    QString error; ///< empty on success; never contains the password
};

/// Reads the first line of path. A file that its group or others can read is refused, as is
/// anything but a regular file.
PasswordRead readPasswordFile(const QString &path);

} // namespace kestrow
