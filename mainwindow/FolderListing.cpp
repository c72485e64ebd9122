#include "FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "LinkDrops.h"

namespace {

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The character at i, surrogate pairs taken whole, case folded; i moves past it.
char32_t FoldedAt(QStringView s, qsizetype &i)
{
    const char16_t unit = s[i].unicode();
    ++i;
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
    char32_t code = unit;
    if (QChar::isHighSurrogate(unit) && i < s.size() && s[i].isLowSurrogate())
        code = QChar::surrogateToUcs4(unit, s[i++].unicode());
    return QChar::toCaseFolded(code);
}

// A file manager's order: runs of digits compare as the numbers they write
// ("file2" before "file10", "a02" beside "a2"), everything else by its case
// folded character. Names that only differ in case or in leading zeros
// fall back to the plain comparison, so that the order never depends on
// where the entries started.
int CompareNames(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b[ej]))
                ++ej;
            // Without leading zeros the longer run is the larger number;
            // runs of one length compare digit by digit.
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            continue;
        }
        const char32_t ca = FoldedAt(a, i);
        const char32_t cb = FoldedAt(b, j);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

bool Before(bool aFolder, QStringView a, bool bFolder, QStringView b)
{
    if (aFolder != bFolder)
        return aFolder;
    return CompareNames(a, b) < 0;
}

QString ErrorText(int error)
{
    char buffer[256];
    // GNU's strerror_r: the text may or may not be put in the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// What the entry name of the folder open as dirFd is, looked at with stat
// alone; nothing when stat cannot see the entry itself.
std::optional<FolderEntryKind> KindAt(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        const int error = errno;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        // A link whose target is missing or out of reach leads to nothing.
        return error == ELOOP ? FolderEntryKind::Loop : FolderEntryKind::Dangling;
    }
    if (S_ISDIR(st.st_mode))
        return FolderEntryKind::Folder;
    if (S_ISREG(st.st_mode)) {
        const std::size_t length = std::strlen(name);
        constexpr std::size_t suffix = sizeof ".desktop" - 1;
        if (length > suffix && std::strcmp(name + length - suffix, ".desktop") == 0)
            return FolderEntryKind::DesktopEntry;
        if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::faccessat(dirFd, name, X_OK, 0) == 0)
            return FolderEntryKind::Program;
        return FolderEntryKind::File;
    }
    if (S_ISFIFO(st.st_mode))
        return FolderEntryKind::Fifo;
    if (S_ISSOCK(st.st_mode))
        return FolderEntryKind::Socket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return FolderEntryKind::Device;
    return FolderEntryKind::File;
}

// One entry while the folder is read. Only whether it is a folder is needed
// to order the entries; the directory's own type field tells that for all
// but links (and file systems that leave it out), so stat runs for those
// and for the entries shown, not for every one of a large folder.
struct Candidate {
    QString name;
    std::size_t raw = 0; // where the name's bytes start in the folder's arena
    std::optional<FolderEntryKind> kind;
    bool folder = false;
    unsigned char type = DT_UNKNOWN;
};

FolderEntryKind KindOfType(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return FolderEntryKind::Folder;
    case DT_FIFO:
        return FolderEntryKind::Fifo;
    case DT_SOCK:
        return FolderEntryKind::Socket;
    case DT_CHR:
    case DT_BLK:
        return FolderEntryKind::Device;
    default:
        return FolderEntryKind::File;
    }
}

void SetProblem(FolderListing &listing, FolderProblem problem, const QString &folder, int error = 0)
{
    listing.problem = problem;
    switch (problem) {
    case FolderProblem::Missing:
        listing.problemText = QStringLiteral("Folder not found: %1").arg(folder);
        break;
    case FolderProblem::NotAFolder:
        listing.problemText = QStringLiteral("Not a folder: %1").arg(folder);
        break;
    case FolderProblem::Unreadable:
        listing.problemText = QStringLiteral("Folder cannot be read: %1 (%2)").arg(folder, ErrorText(error));
        break;
    case FolderProblem::None:
        break;
    }
}

// What stands in the way of reading folder, when its open failed with error.
FolderProblem ProblemOf(int error, const QByteArray &encoded)
{
    if (error == ENOTDIR) {
        // "file/" names a file that is there; "file/x" names nothing.
        QByteArray bare = encoded;
        while (bare.size() > 1 && bare.endsWith('/'))
            bare.chop(1);
        struct stat st;
        return ::stat(bare.constData(), &st) == 0 && !S_ISDIR(st.st_mode) ? FolderProblem::NotAFolder
                                                                          : FolderProblem::Missing;
    }
    return error == ENOENT ? FolderProblem::Missing : FolderProblem::Unreadable;
}

void ListEntries(FolderListing &listing, const QString &folder, int limit)
{
    const QByteArray encoded = QFile::encodeName(folder);
    if (encoded.isEmpty())
        return SetProblem(listing, FolderProblem::Missing, folder);
    // Anything but a folder is refused before it is opened (O_DIRECTORY), so
    // a FIFO in its place is never waited on.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return SetProblem(listing, ProblemOf(error, encoded), folder, error);
    }
    const int dirFd = ::dirfd(dir);

    std::vector<Candidate> entries;
    std::string arena; // every name's bytes, each ended by a NUL
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        Candidate c;
        c.type = entry->d_type;
        if (c.type == DT_DIR) {
            c.kind = FolderEntryKind::Folder;
        } else if (c.type == DT_LNK || c.type == DT_UNKNOWN) {
            c.kind = KindAt(dirFd, entry->d_name);
        }
        c.folder = c.kind == FolderEntryKind::Folder;
        c.name = QFile::decodeName(entry->d_name);
        c.raw = arena.size();
        arena.append(entry->d_name).push_back('\0');
        entries.push_back(std::move(c));
    }
    if (error != 0) {
        ::closedir(dir);
        return SetProblem(listing, FolderProblem::Unreadable, folder, error);
    }

    const std::size_t shown = std::min(entries.size(), static_cast<std::size_t>(std::max(limit, 0)));
    // Only the entries shown are put in order: a large folder costs one pass.
    std::partial_sort(
        entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown), entries.end(),
        [](const Candidate &a, const Candidate &b) { return Before(a.folder, a.name, b.folder, b.name); });

    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    listing.shown.reserve(shown);
    for (std::size_t k = 0; k < shown; ++k) {
        const Candidate &c = entries[k];
        // One that stat cannot see (gone since, or in a folder we may read
        // but not search) keeps what its type field said.
        const FolderEntryKind kind =
            c.kind ? *c.kind : KindAt(dirFd, arena.data() + c.raw).value_or(KindOfType(c.type));
        listing.shown.push_back({c.name, prefix + c.name, kind});
    }
    listing.more = static_cast<int>(entries.size() - shown);
    ::closedir(dir);
}

} // namespace

int FolderEntryLinkType(FolderEntryKind kind)
{
    // The same type a drop of the entry would make; whatever is neither a
    // folder nor a program is a file there, special or dangling ones too.
    switch (kind) {
    case FolderEntryKind::Folder:
        return DropLinkType(DropKind::Folder);
    case FolderEntryKind::Program:
        return DropLinkType(DropKind::Executable);
    case FolderEntryKind::DesktopEntry:
        return DropLinkType(DropKind::DesktopEntry);
    default:
        return DropLinkType(DropKind::OtherFile);
    }
}

bool FolderEntryOpens(FolderEntryKind kind)
{
    switch (kind) {
    case FolderEntryKind::Folder:
    case FolderEntryKind::Program:
    case FolderEntryKind::DesktopEntry:
    case FolderEntryKind::File:
        return true;
    default:
        return false;
    }
}

bool FolderEntryBefore(const FolderEntry &a, const FolderEntry &b)
{
    return Before(a.kind == FolderEntryKind::Folder, a.name, b.kind == FolderEntryKind::Folder, b.name);
}

FolderListing ListFolder(const QString &folder, int limit)
{
    FolderListing listing;
    ListEntries(listing, folder, limit);
    return listing;
}
