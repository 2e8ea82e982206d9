#include "preferences/preferences_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrow {
namespace {

// A calibration table is about a kilobyte; anything far larger is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;
// A temporary file this old was left by a save that a crash or power cut interrupted.
constexpr int kLeftoverAgeSeconds = 60;

QString systemError(const char *what, const QByteArray &path, int error)
{
    return QStringLiteral("cannot %1 %2: %3")
        .arg(QLatin1String(what), QFile::decodeName(path),
             QString::fromStdString(std::generic_category().message(error)));
}

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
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
    int m_fd;
};

QString writeAll(int fd, const std::string &bytes, const QByteArray &path)
{
    const char *data = bytes.data();
    size_t left = bytes.size();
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

// Writes the bytes into a new file of a unique name in the folder, with the given mode; on
// success the name of that file, else nothing and the error.
QByteArray writeTemporary(const QByteArray &folder, const std::string &bytes, mode_t mode,
                          QString &error)
{
    // A unique name per save: two writers never truncate each other's half-written file.
    QByteArray name = folder + "/.preferences.json.XXXXXX";
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = systemError("create a temporary file in", folder, errno);
        return {};
    }
    const auto fail = [&](QString text) {
        error = std::move(text);
        ::unlink(name.constData());
        return QByteArray();
    };
    if (::fchmod(fd.get(), mode) != 0)
        return fail(systemError("set the mode of", name, errno));
    if (QString written = writeAll(fd.get(), bytes, name); !written.isEmpty())
        return fail(written);
    if (::fsync(fd.get()) != 0)
        return fail(systemError("sync", name, errno));
    if (fd.close() != 0)
        return fail(systemError("close", name, errno));
    return name;
}

// The file that a write replaces: the path itself, or the final target of a symbolic link
// there, so that a linked table is updated where it lives. Empty, with the error, for a link
// that leads nowhere.
QByteArray replacedFile(const QByteArray &path, QString &error)
{
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) {
        error = systemError("follow the symbolic link", path, errno);
        return {};
    }
    QByteArray target(resolved);
    ::free(resolved);
    return target;
}

} // namespace

PreferencesFileContent readPreferencesFile(const QString &path)
{
    PreferencesFileContent content;
    const QByteArray name = QFile::encodeName(path);
    Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat link {};
        // A link that leads nowhere is not a fresh store: its table lives, or lived, elsewhere.
        if (error == ENOENT && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            content.error =
                QStringLiteral("cannot read %1: a symbolic link to a missing file").arg(path);
        else if (error != ENOENT)
            content.error = systemError("open", name, error);
        return content;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        content.error = systemError("examine", name, errno);
        return content;
    }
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
        if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) { // grew while we read
            content.error = QStringLiteral("cannot read %1: the file keeps growing").arg(path);
            return content;
        }
    }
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

void removeLeftoverTemporaries(const QString &path)
{
    QString error;
    const QByteArray target = replacedFile(QFile::encodeName(path), error);
    if (target.isEmpty())
        return;
    const QFileInfo info(QFile::decodeName(target));
    QDir folder(info.absolutePath());
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverAgeSeconds);
    const QStringList names = folder.entryList({QStringLiteral(".preferences.json.??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // A young one may belong to a save under way elsewhere.
        if (QFileInfo(folder.filePath(name)).lastModified().toUTC() < settled)
            folder.remove(name);
    }
}

QString writePreferencesFile(const QString &path, const std::string &bytes)
{
    QString error;
    const QByteArray target = replacedFile(QFile::encodeName(path), error);
    if (target.isEmpty())
        return error;
    // A table copied in with its own permissions keeps them.
    mode_t mode = S_IRUSR | S_IWUSR;
    if (struct stat old{}; ::stat(target.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    const QByteArray temp = writeTemporary(folder, bytes, mode, error);
    if (temp.isEmpty())
        return error;
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temp.constData());
        return systemError("replace", target, renameError);
    }
    // The rename lives in the folder's entry list; without this sync a power cut can undo it.
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return systemError("open folder", folder, errno);
    if (::fsync(dir.get()) != 0)
        return systemError("sync folder", folder, errno);
    return {};
}

} // namespace kestrow
