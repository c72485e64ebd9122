/*
 * Classifies local paths, names the special kinds, reads regular files up to a size limit and
 * tests whether a path is a runnable program. KindOfFile and IsExecutableFile go by the path with
 * stat, which follows symbolic links. ReadRegularFile instead opens the path first and judges the
 * open descriptor with fstat, so the kind and size it checks belong to the file it then reads.
 * Both readers describe special files in the same words, through KindOfMode and
 * DescribeSpecialFile.
 */
#include "LocalFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace platform {

namespace {

FileKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    // Character and block devices both count as Device.
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

// A null why means the caller wants no reason, so the text is dropped.
void Say(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

FileKind KindOfFile(const QString &path)
{
    struct stat st;
    // An empty path is Missing without any system call.
    if (path.isEmpty())
        return FileKind::Missing;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0)
        return KindOfMode(st.st_mode);
    // ELOOP from stat means following the links came back to one already passed.
    if (errno == ELOOP)
        return FileKind::LinkLoop;
    // stat failed, yet lstat finds a link: the link exists but its target does not.
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return FileKind::BrokenLink;
    return FileKind::Missing;
}

// Regular, Directory and Missing give an empty string, so callers treat an empty result as "not
// special".
QString DescribeSpecialFile(FileKind kind)
{
    switch (kind) {
    case FileKind::Fifo:
        return QStringLiteral("a FIFO (named pipe)");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Device:
        return QStringLiteral("a device");
    case FileKind::Other:
        return QStringLiteral("a special file");
    case FileKind::BrokenLink:
        return QStringLiteral("a symbolic link to nothing");
    case FileKind::LinkLoop:
        return QStringLiteral("a symbolic link that leads back into itself");
    default:
        return {};
    }
}

std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 limit, QString *why)
{
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; the descriptor's own facts then decide.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Say(why, QString::fromUtf8(std::strerror(errno)));
        return std::nullopt;
    }
    struct stat st;
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) != 0) {
        Say(why, QString::fromUtf8(std::strerror(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        const QString special = DescribeSpecialFile(KindOfMode(st.st_mode));
        // For example, a FIFO gives "it is a FIFO (named pipe)".
        Say(why, special.isEmpty() ? QStringLiteral("not a regular file") : QStringLiteral("it is ") + special);
    } else if (st.st_size > limit) {
        Say(why, QStringLiteral("larger than %1 bytes").arg(limit));
    } else {
        QByteArray data;
        data.resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        bool failed = false;
        // A file that grows meanwhile is read as far as its size said.
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                Say(why, QString::fromUtf8(std::strerror(errno)));
            }
            // A return of 0 ends the loop early when the file shrank, and got keeps the count
            // actually read.
            if (n <= 0)
                break;
            got += n;
        }
        if (!failed) {
            // Drops the unfilled tail, so a shrunken file yields only the bytes that came.
            data.resize(got);
            bytes = std::move(data);
        }
    }
    ::close(fd);
    return bytes;
}

bool IsExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // access checks execute permission with the real user and group IDs.
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.constData(), X_OK) == 0;
}

} // namespace platform
