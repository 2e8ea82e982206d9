/*
 * Reads the preferences file into a JSON object and replaces it with new bytes, using POSIX calls
 * so that each step's error can be reported. Reading checks the file's type and size before
 * parsing, and returns entries or an error text. Writing goes through a temporary file that is
 * synced before it is renamed over the target. Descriptor closes the files on early returns.
 */
#include "services/preferences_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrow {
namespace {

// A calibration table is about a kilobyte; anything far larger is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;

// The caller passes the error number, since errno may change before the text is built. The three
// texts are filled in one pass, so a "%1" inside a path stays as it is.
QString systemError(const char *what, const QByteArray &path, int error)
{
    return QStringLiteral("cannot %1 %2: %3")
        .arg(QLatin1String(what), QFile::decodeName(path),
             QString::fromStdString(std::generic_category().message(error)));
}

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is accepted and never
    // closed.
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
    // A copy would close the same number twice, and by then it could belong to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now and reports the result: a failed close can mean lost data.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    // Holds -1 once close() has run, even if that close failed, so the destructor does not try
    // again.
    int m_fd;
};

QString writeAll(int fd, const std::string &bytes, const QByteArray &path)
{
    const char *data = bytes.data();
    size_t left = bytes.size();
    // write() may accept only part of the data: if 1000 of 3000 bytes go out, the next round
    // starts at byte 1000 with 2000 left. A call interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemError("write", path, errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return {};
}

QString writeTemporary(const QByteArray &temp, const std::string &bytes)
{
    // Truncation clears what an interrupted save may have left behind. Mode 0600 gives a newly
    // created file to its owner alone.
    Descriptor fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return systemError("create", temp, errno);
    if (QString error = writeAll(fd.get(), bytes, temp); !error.isEmpty())
        return error;
    // The bytes must be on disk before the rename, or a power cut could leave the final name on
    // incomplete content.
    if (::fsync(fd.get()) != 0)
        return systemError("sync", temp, errno);
    if (fd.close() != 0)
        return systemError("close", temp, errno);
    return {};
}

} // namespace

PreferencesFileContent readPreferencesFile(const QString &path)
{
    PreferencesFileContent content;
    const QByteArray name = QFile::encodeName(path);
    Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file returns the default content: an empty object and no error.
        if (errno != ENOENT)
            content.error = systemError("open", name, errno);
        return content;
    }
    struct stat info {};
    // Examines the open descriptor, not the path, so the result describes the very file that is
    // read below.
    if (::fstat(fd.get(), &info) != 0) {
        content.error = systemError("examine", name, errno);
        return content;
    }
    // Opening a folder for reading succeeds, so it has to be turned away here.
    if (!S_ISREG(info.st_mode)) {
        content.error = QStringLiteral("cannot read %1: not a regular file").arg(path);
        return content;
    }
    if (info.st_size > kMaxFileBytes) {
        content.error = QStringLiteral("cannot read %1: %2 bytes is more than a preferences file "
                                       "can hold")
                            .arg(path)
                            .arg(info.st_size);
        return content;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            content.error = systemError("read", name, errno);
            return content;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        // Exactly 1048576 bytes are still accepted; one more ends the read.
        if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) { // grew while we read
            content.error = QStringLiteral("cannot read %1: the file keeps growing").arg(path);
            return content;
        }
    }
    // With exceptions turned off, bad input comes back as a discarded value. A file of zero length
    // is also discarded and so is an error, unlike a missing one.
    auto parsed = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (parsed.is_discarded()) {
        content.error = QStringLiteral("cannot read %1: not valid JSON").arg(path);
        return content;
    }
    if (!parsed.is_object()) {
        content.error = QStringLiteral("cannot read %1: not a JSON object").arg(path);
        return content;
    }
    content.entries = std::move(parsed);
    return content;
}

QString writePreferencesFile(const QString &path, const std::string &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits in the same folder because rename() cannot move a file across file
    // systems.
    const QByteArray temp = target + ".tmp";
    if (QString error = writeTemporary(temp, bytes); !error.isEmpty()) {
        ::unlink(temp.constData());
        return error;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        // Saved first, because unlink() can overwrite errno.
        const int error = errno;
        ::unlink(temp.constData());
        return systemError("replace", target, error);
    }
    // The rename lives in the folder's entry list; without this sync a power cut can undo it.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // From here on the new content is already in place; an error means that it may not survive a
    // power cut.
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return systemError("open folder", folder, errno);
    if (::fsync(dir.get()) != 0)
        return systemError("sync folder", folder, errno);
    return {};
}

} // namespace kestrow
