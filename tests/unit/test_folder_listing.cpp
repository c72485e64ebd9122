#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "FolderListing.h"
#include "Kvguiglobals.h"

namespace folder_listing_tests {

FolderEntry Named(const char *name, FolderEntryKind kind = FolderEntryKind::File)
{
    return {QString::fromUtf8(name), {}, kind};
}

TEST(FolderOrder, FoldersFirstThenNamesAsAFileManagerSortsThem)
{
    constexpr auto F = FolderEntryKind::Folder;
    // Every entry comes before every one below it.
    const std::vector<FolderEntry> order = {
        Named("Music", F),
        Named("zeta", F),
        Named("1abc"), // digits before letters
        Named("9"),
        Named("10"),
        Named("a"),
        Named("B"),    // case ignored
        Named("File"), // equal but for case: the plain order decides
        Named("file"),
        Named("file1"),
        Named("file02"), // equal but for a leading zero: the plain order decides
        Named("file2"),
        Named("File10"),
        Named("file010"),
        Named("file10b"),
        Named("file100"),
        Named("n99999999999999999999"), // longer than any integer type
        Named("n100000000000000000000"),
        Named("x9y"),
        Named("x10y"),
        Named("äa"),
        Named("Äb"),
        Named("\xF0\x90\x90\xA8"
              "a"), // U+10428, the folded U+10400: a surrogate pair folded whole
        Named("\xF0\x90\x90\x80"
              "b"),
        Named("\xF0\x9F\x98\x80"), // U+1F600, past every letter above
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_FALSE(FolderEntryBefore(order[i], order[i])) << order[i].name.toStdString();
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            EXPECT_TRUE(FolderEntryBefore(order[i], order[j]))
                << order[i].name.toStdString() << " before " << order[j].name.toStdString();
            EXPECT_FALSE(FolderEntryBefore(order[j], order[i]))
                << order[j].name.toStdString() << " after " << order[i].name.toStdString();
        }
    }
}

TEST(FolderOrder, EachKindMakesTheLinkTypeOfADropAndOpensOrNot)
{
    const struct {
        FolderEntryKind kind;
        int type;
        bool opens;
    } cases[] = {
        {FolderEntryKind::Folder, ctDirectories, true},
        {FolderEntryKind::Program, ctApplications, true},
        {FolderEntryKind::DesktopEntry, ctApplications, true},
        {FolderEntryKind::File, ctFiles, true},
        {FolderEntryKind::Fifo, ctFiles, false},
        {FolderEntryKind::Socket, ctFiles, false},
        {FolderEntryKind::Device, ctFiles, false},
        {FolderEntryKind::Dangling, ctFiles, false},
        {FolderEntryKind::Loop, ctFiles, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FolderEntryLinkType(c.kind), c.type) << static_cast<int>(c.kind);
        EXPECT_EQ(FolderEntryOpens(c.kind), c.opens) << static_cast<int>(c.kind);
    }
}

class ListedFolder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QString At(const char *name) const { return m_temp.filePath(QString::fromUtf8(name)); }
    QByteArray Native(const char *name) const { return QFile::encodeName(At(name)); }
    void MakeFile(const char *name, mode_t mode = 0644)
    {
        QFile file(At(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        file.close();
        ASSERT_EQ(::chmod(Native(name).constData(), mode), 0) << name;
    }
    void MakeFolder(const char *name) { ASSERT_EQ(::mkdir(Native(name).constData(), 0755), 0) << name; }
    void MakeLink(const char *name, const char *target)
    {
        ASSERT_EQ(::symlink(target, Native(name).constData()), 0) << name;
    }
    void MakeSocket(const char *name)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = Native(name);
        ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path)
            << "too long for a socket address";
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(bound, 0) << std::strerror(errno);
    }
    FolderEntry Entry(const char *name, FolderEntryKind kind) const
    {
        return {QString::fromUtf8(name), At(name), kind};
    }

    QTemporaryDir m_temp{QStringLiteral("/tmp/kestrava-folder-XXXXXX")};
};

TEST_F(ListedFolder, EveryKindOfEntryInOrderWithoutTheHiddenOnes)
{
    MakeFolder("sub");
    MakeLink("linked", "sub");
    MakeFile("prog", 0755);
    MakeFile("app.desktop");
    MakeFile("run.desktop", 0755); // an entry first, whatever its execute bits
    MakeFile("notes.txt");
    ASSERT_EQ(::mkfifo(Native("pipe").constData(), 0644), 0);
    MakeSocket("sock");
    MakeLink("null", "/dev/null");
    MakeLink("gone", "nowhere");
    MakeLink("loop", "loop");
    MakeFile(".hidden");
    MakeFolder(".hidden-folder");
    MakeLink(".hidden-link", "sub");

    using K = FolderEntryKind;
    const std::vector<FolderEntry> expected = {
        Entry("linked", K::Folder),
        Entry("sub", K::Folder),
        Entry("app.desktop", K::DesktopEntry),
        Entry("gone", K::Dangling),
        Entry("loop", K::Loop),
        Entry("notes.txt", K::File),
        Entry("null", K::Device),
        Entry("pipe", K::Fifo),
        Entry("prog", K::Program),
        Entry("run.desktop", K::DesktopEntry),
        Entry("sock", K::Socket),
    };
    const FolderListing listing = ListFolder(m_temp.path());
    EXPECT_EQ(listing.problem, FolderProblem::None) << listing.problemText.toStdString();
    EXPECT_TRUE(listing.problemText.isEmpty());
    EXPECT_EQ(listing.shown, expected);
    EXPECT_EQ(listing.more, 0);

    // Through a trailing slash, and through a link to the folder, the paths
    // are the folder as given joined with the names.
    const FolderListing slashed = ListFolder(m_temp.path() + u'/');
    ASSERT_EQ(slashed.shown.size(), expected.size());
    EXPECT_EQ(slashed.shown.front().path, At("linked"));
    MakeFile("sub/inside");
    const std::vector<FolderEntry> inside = {{QStringLiteral("inside"), At("linked") + "/inside", K::File}};
    EXPECT_EQ(ListFolder(At("linked")).shown, inside);
}

TEST_F(ListedFolder, TheLimitKeepsTheFirstInOrderAndCountsTheRest)
{
    // Made out of order, so that the order is the listing's own.
    for (int i = 60; i >= 1; --i)
        MakeFile(("f" + std::to_string(i)).c_str(), i % 7 ? 0644 : 0755);
    MakeFolder("Z folder");
    MakeFolder("a folder");
    MakeFile(".not counted");

    const FolderListing all = ListFolder(m_temp.path(), 1000);
    ASSERT_EQ(all.shown.size(), 62u);
    EXPECT_EQ(all.more, 0);
    EXPECT_EQ(all.shown[0].name, "a folder");
    EXPECT_EQ(all.shown[1].name, "Z folder");
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(all.shown[static_cast<std::size_t>(i + 1)].name, QStringLiteral("f%1").arg(i));

    for (const int limit : {0, 1, 2, 3, 50, 61, 62}) {
        SCOPED_TRACE(limit);
        const FolderListing listing = ListFolder(m_temp.path(), limit);
        EXPECT_EQ(listing.shown, std::vector<FolderEntry>(all.shown.begin(), all.shown.begin() + limit));
        EXPECT_EQ(listing.more, 62 - limit);
    }
    EXPECT_TRUE(ListFolder(m_temp.path(), -1).shown.empty());
}

TEST_F(ListedFolder, EachProblemInOneLine)
{
    MakeFile("file");
    ASSERT_EQ(::mkfifo(Native("pipe").constData(), 0644), 0);
    MakeLink("loop", "loop");
    const struct {
        QString folder;
        FolderProblem problem;
        QString text;
    } cases[] = {
        {At("none"), FolderProblem::Missing, "Folder not found: " + At("none")},
        {At("none/deeper"), FolderProblem::Missing, "Folder not found: " + At("none/deeper")},
        {At("file/deeper"), FolderProblem::Missing, "Folder not found: " + At("file/deeper")},
        {QString(), FolderProblem::Missing, "Folder not found: "},
        {At("file"), FolderProblem::NotAFolder, "Not a folder: " + At("file")},
        {At("file/"), FolderProblem::NotAFolder, "Not a folder: " + At("file/")},
        // Never opened: the open of a FIFO would wait here for a writer.
        {At("pipe"), FolderProblem::NotAFolder, "Not a folder: " + At("pipe")},
        {At("loop"), FolderProblem::Unreadable,
         QStringLiteral("Folder cannot be read: %1 (%2)")
             .arg(At("loop"), QString::fromLocal8Bit(std::strerror(ELOOP)))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const FolderListing listing = ListFolder(c.folder);
        EXPECT_EQ(listing.problem, c.problem);
        EXPECT_EQ(listing.problemText, c.text);
        EXPECT_TRUE(listing.shown.empty());
        EXPECT_EQ(listing.more, 0);
    }
}

TEST_F(ListedFolder, AFolderWithoutReadPermissionCannotBeRead)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a folder of mode 000 all the same";
    MakeFolder("closed");
    MakeFile("closed/inside");
    ASSERT_EQ(::chmod(Native("closed").constData(), 0), 0);
    const FolderListing listing = ListFolder(At("closed"));
    ::chmod(Native("closed").constData(), 0755); // so that the fixture can remove it
    EXPECT_EQ(listing.problem, FolderProblem::Unreadable);
    EXPECT_EQ(listing.problemText, QStringLiteral("Folder cannot be read: %1 (%2)")
                                       .arg(At("closed"), QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_TRUE(listing.shown.empty());
}

} // namespace folder_listing_tests
