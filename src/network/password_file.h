#pragma once

#include <QString>

namespace kestrow {

/// The password of a password file (its first line), or why it is refused.
struct PasswordRead {
    QString password;
    QString error; ///< empty on success; never contains the password
};

/// Reads the first line of path, opened once without following a symbolic link and judged on the
/// open file: a regular file owned by this process's user or root, that its group and others can
/// neither read nor write, whose first line is at most 4 KiB. Each refusal says why.
PasswordRead readPasswordFile(const QString &path);

} // namespace kestrow
