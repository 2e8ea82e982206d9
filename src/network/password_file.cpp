#include "network/password_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrow {

PasswordRead readPasswordFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return {{}, QString::fromLocal8Bit(std::strerror(errno))};
    if (!S_ISREG(info.st_mode))
        return {{}, QStringLiteral("not a regular file")};
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0)
        return {{}, QStringLiteral("others can read it (chmod 600 ") + path + QLatin1Char(')')};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {{}, QStringLiteral("its first line is empty")};
    return {QString::fromUtf8(line), {}};
}

} // namespace kestrow
