/*
 * Checks the forms in which access data is stored: the hash of a PIN, the users file and the
 * lockout file. Each file is written by its own writer and read back, then replaced with damaged
 * text to see what the reader makes of it. A missing file is a normal start, with no users or no
 * failures. A damaged one must give an error, and a damaged lockout file must also leave logins
 * locked.
 */
#include "access/pin_hash.h"
#include "access/users_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrow {
namespace {

int modeOf(const QString &path)
{
    struct stat info {};
    // The result -1 cannot equal a real mode, so a missing file fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and leaves the permission bits.
    return static_cast<int>(info.st_mode & 0777);
}

QString contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Goes round the real writers so that a test can plant any bytes. The file is closed when the
// function returns, so a reader called next sees the whole text.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(PinHash, APinIsStoredAsASaltedArgon2idStringThatOnlyItsPinVerifies)
{
    const auto first = hashPin(QStringLiteral("246813"));
    const auto second = hashPin(QStringLiteral("246813"));
    ASSERT_TRUE(first && second);
    // rfind() with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(first->rfind("$argon2id$", 0), 0u);
    EXPECT_NE(*first, *second); // a fresh salt each time
    EXPECT_EQ(first->find("246813"), std::string::npos);
    EXPECT_TRUE(verifyPin(*first, QStringLiteral("246813")));
    EXPECT_FALSE(verifyPin(*first, QStringLiteral("246814")));
    // One digit more than the right PIN: a match on the first six digits must not be enough.
    EXPECT_FALSE(verifyPin(*first, QStringLiteral("2468130")));
    // An empty or broken hash counts as a wrong PIN.
    EXPECT_FALSE(verifyPin("", QStringLiteral("246813")));
    EXPECT_FALSE(verifyPin("$argon2id$garbage", QStringLiteral("246813")));
}

TEST(UsersFile, IsWrittenWholeWithMode0600AndHoldsNoPin)
{
    QTemporaryDir dir;
    const QString path = usersFilePath(dir.path());
    const auto hash = hashPin(QStringLiteral("97531864"));
    ASSERT_TRUE(hash);
    // The two users cover both forms of the optional last login, absent and set, and a name
    // outside ASCII that must survive the round trip.
    const std::vector<User> users{
        {QStringLiteral("ann"), Role::Administrator, *hash, 1'700'000'000'000, std::nullopt},
        {QStringLiteral("李工"), Role::Technician, *hash, 1'700'000'000'001, 1'700'000'100'000}};
    ASSERT_TRUE(writeUsersFile(path, users).isEmpty());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_FALSE(contentOf(path).contains(QStringLiteral("97531864")));
    const UsersContent read = readUsersFile(path);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.users, users);

    // A file left readable by others before is closed to them at the next write.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(writeUsersFile(path, users).isEmpty());
    // The mode was 0644 just before, so the writer has to set it even when the file exists
    // already.
    EXPECT_EQ(modeOf(path), 0600);
}

TEST(UsersFile, AMissingFileMeansNoUsersAndADamagedOneIsAnError)
{
    QTemporaryDir dir;
    const QString path = usersFilePath(dir.path());
    const UsersContent none = readUsersFile(path);
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_TRUE(none.users.empty());

    // This only has to look like a hash to the reader. No PIN is verified against it.
    const char *hash = "$argon2id$v=19$m=32768,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo";
    const QByteArray user = QByteArrayLiteral(
        R"({"name":"ann","role":"administrator","pin_hash":"HASH","created_utc_ms":1})");
    // The text still holds the placeholder HASH. replace() changes a QByteArray in place, so each
    // use below works on a copy.
    const QByteArray good = R"({"version":1,"users":[)" + user + "]}";
    writeText(path, QByteArray(good).replace("HASH", hash));
    // The undamaged text must be accepted first; otherwise the errors below could come from the
    // template itself.
    ASSERT_TRUE(readUsersFile(path).error.isEmpty()) << readUsersFile(path).error.toStdString();

    // An empty file counts as damaged, unlike a missing one. The last entry lists the same user
    // twice, which is refused although each entry is sound alone.
    const std::vector<QByteArray> damaged{
        "",
        "[]",
        "{",
        R"({"users":[]})",
        R"({"version":2,"users":[]})",
        QByteArray(good).replace("HASH", "plain-123456"),               // not a hash
        QByteArray(good).replace("administrator", "operator"),          // no PIN role
        QByteArray(good).replace("HASH", hash).replace("\"ann\"", "7"), // a name of the wrong type
        QByteArray(R"({"version":1,"users":[)" + user + "," + user + "]}").replace("HASH", hash),
    };
    for (const QByteArray &text : damaged) {
        writeText(path, text);
        const UsersContent read = readUsersFile(path);
        EXPECT_FALSE(read.error.isEmpty()) << text.toStdString();
        // An error comes with no users at all, not with those read before the damage was met.
        EXPECT_TRUE(read.users.empty()) << text.toStdString();
    }
}

TEST(LockoutFile, SurvivesARestartAndADamagedOneLocksRatherThanLifts)
{
    QTemporaryDir dir;
    const QString path = lockoutFilePath(dir.path());
    const AccessLimits limits{120, 5, 300};
    // No file has been written yet, so this is the state of a first start.
    EXPECT_EQ(readLockoutFile(path, 5'000, limits).state, LockoutState{});
    ASSERT_TRUE(writeLockoutFile(path, LockoutState{3, 0}).isEmpty());
    EXPECT_EQ(readLockoutFile(path, 5'000, limits).state, (LockoutState{3, 0}));
    ASSERT_TRUE(writeLockoutFile(path, LockoutState{0, 900'000}).isEmpty());
    EXPECT_EQ(readLockoutFile(path, 5'000, limits).state, (LockoutState{0, 900'000}));

    writeText(path, "{\"failures\":\"x\"}");
    const LockoutContent damaged = readLockoutFile(path, 5'000, limits);
    EXPECT_FALSE(damaged.error.isEmpty());
    // The damaged file yields a full lockout counted from the time of reading: 300 s, or 300'000
    // ms, still left at 5'000.
    EXPECT_EQ(lockoutLeftMs(damaged.state, 5'000, limits), 300'000);
}

} // namespace
} // namespace kestrow
