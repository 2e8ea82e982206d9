/*
 * Opens the path once and runs each check on that descriptor, so the file that passes is the file
 * that is read. Type, owner and mode are tested with fstat before a single byte is read; then the
 * first line is collected, cut at its newline and measured. Every refusal returns an empty
 * password with a reason, and Descriptor closes the file on each of those returns.
 */
#include "network/password_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrow {
namespace {

constexpr qsizetype kMaxLineBytes = 4096;

QString fileErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

PasswordRead readPasswordFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Opened once and judged on what was opened: no link followed, no swap between a check and the
    // read. O_NONBLOCK: a FIFO planted in its place must not hang the start.
    Descriptor file{::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (errno == ELOOP)
            return {{}, QStringLiteral("it is a symbolic link (give the file itself)")};
        return {{}, fileErrorText(errno)};
    }
    struct stat info {};
    // The error text is built before Descriptor's destructor runs, so close cannot change errno
    // first.
    if (::fstat(file.fd, &info) != 0)
        return {{}, fileErrorText(errno)};
    if (!S_ISREG(info.st_mode))
        return {{}, QStringLiteral("not a regular file")};
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return {{},
                QStringLiteral("owned by user %1, not by this display's user (%2) or root")
                    .arg(info.st_uid)
                    .arg(::geteuid())};
    if ((info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
        return {{},
                QStringLiteral("its group or others can read or write it (chmod 600 ") + path +
                    QLatin1Char(')')};
    // Room for 4096 bytes plus CR and LF: the longest allowed line ending in CRLF fills exactly
    // 4098, while a longer one still has at least 4097 bytes after the trimming below and is
    // refused.
    QByteArray bytes(kMaxLineBytes + 2, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::read(file.fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {{}, fileErrorText(errno)};
        if (n == 0)
            break;
        got += n;
        // Only the first got bytes are searched, since the rest of the buffer is uninitialized.
        if (bytes.left(got).contains('\n'))
            break;
    }
    bytes.truncate(got);
    if (const qsizetype end = bytes.indexOf('\n'); end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.size() > kMaxLineBytes)
        return {{}, QStringLiteral("its first line is longer than 4 KiB")};
    if (bytes.isEmpty())
        return {{}, QStringLiteral("its first line is empty")};
    return {QString::fromUtf8(bytes), {}};
}

} // namespace kestrow
