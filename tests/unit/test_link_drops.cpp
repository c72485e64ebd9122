#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkDrops.h"

namespace {

DropItem Item(DropKind kind, const std::string &target, const std::string &name = {})
{
    return {kind, name, target};
}

TEST(LinkDrops, HostOfAnAddress)
{
    const struct {
        const char *url;
        const char *host;
    } cases[] = {
        {"https://example.org/", "example.org"},
        {"http://example.org", "example.org"},
        {"HTTPS://Example.org/Path?q=1", "Example.org"}, // as written
        {"https://www.example.org/a", "www.example.org"},
        {"http://user:secret@example.org:8080/x", "example.org"},
        {"https://example.org:443", "example.org"},
        {"https://example.org?q=a/b", "example.org"},
        {"https://example.org#top", "example.org"},
        {"http://[::1]:8080/", "[::1]"},
        {"http://a@b@host.example/", "host.example"},
        {"https:///no-host", ""},
        {"ftp://example.org/", ""},
        {"example.org", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
}

TEST(LinkDrops, LastPartOfAPath)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/home/ann/notes.txt", "notes.txt"},
        {"/home/ann/Music/", "Music"},
        {"/home/ann/Music//", "Music"},
        {"/", "/"},
        {"//", "/"},
        {"file", "file"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
}

TEST(LinkDrops, TypeAndNameOfEachKind)
{
    const struct {
        DropItem item;
        int type;
        const char *name;
    } cases[] = {
        {Item(DropKind::Executable, "/usr/bin/editor"), ctApplications, "editor"},
        {Item(DropKind::DesktopEntry, "/usr/share/applications/ed.desktop", "Text Editor"), ctApplications,
         "Text Editor"},
        // An entry without a name of its own is called after its file.
        {Item(DropKind::DesktopEntry, "/usr/share/applications/ed.desktop"), ctApplications, "ed"},
        {Item(DropKind::Folder, "/home/ann/Music/"), ctDirectories, "Music"},
        {Item(DropKind::WebAddress, "https://www.example.org/page"), ctWebsites, "www.example.org"},
        {Item(DropKind::OtherFile, "/home/ann/report.pdf"), ctFiles, "report.pdf"},
        // Without a host the address itself names the link.
        {Item(DropKind::WebAddress, "https:///x"), ctWebsites, "https:///x"},
        // What makes no link needs no name.
        {Item(DropKind::Missing, "/gone"), ctUnused, nullptr},
        {Item(DropKind::Unsupported, "ftp://example.org/"), ctUnused, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item.target);
        EXPECT_EQ(DropLinkType(c.item.kind), c.type);
        if (c.name) {
            EXPECT_EQ(DropLinkName(c.item), c.name);
        }
    }
}

TEST(LinkDrops, NamesAreCutToTheFieldOnACharacterBoundary)
{
    // 48 ASCII bytes and then a two-byte letter: the letter does not fit
    // the 49 bytes of text whole and goes entirely.
    const std::string stem(48, 'a');
    const DropItem item = Item(DropKind::OtherFile, "/tmp/" + stem + "\xC3\xA9" + "z.txt");
    EXPECT_EQ(DropLinkName(item), stem);
    // Exactly 49 bytes stay as they are.
    const std::string fits = stem + "b";
    EXPECT_EQ(DropLinkName(Item(DropKind::OtherFile, "/tmp/" + fits)), fits);
    // Three-byte letters are never split.
    std::string wide;
    for (int i = 0; i < 20; ++i)
        wide += "\xE2\x82\xAC"; // the euro sign
    const std::string cut = DropLinkName(Item(DropKind::Folder, "/" + wide));
    EXPECT_EQ(cut.size(), 48u);
    EXPECT_EQ(cut, wide.substr(0, 48));
    EXPECT_EQ(CutUtf8Text("abc", 0), "");
}

TEST(LinkDrops, WhichCategoryTakesWhichLink)
{
    // Rows: category types; columns: link types Applications .. Games.
    const struct {
        int category;
        bool takes[5];
    } cases[] = {
        {ctApplications, {true, false, false, false, false}},
        {ctWebsites, {false, true, false, false, false}},
        {ctDirectories, {false, false, true, false, false}},
        {ctFiles, {false, false, false, true, false}},
        {ctGames, {true, false, false, false, true}},
        {ctMultiple, {true, true, true, true, true}},
        {ctUnused, {false, false, false, false, false}},
    };
    for (const auto &c : cases)
        for (int t = ctApplications; t <= ctGames; ++t)
            EXPECT_EQ(CategoryTakes(c.category, t), c.takes[t])
                << "category " << c.category << ", link " << t;
    EXPECT_FALSE(CategoryTakes(ctMultiple, ctUnused));
    EXPECT_FALSE(CategoryTakes(ctMultiple, ctMultiple));
}

const std::vector<DropItem> kMixed = {
    Item(DropKind::Executable, "/usr/bin/editor"),
    Item(DropKind::Folder, "/home/ann"),
    Item(DropKind::WebAddress, "https://example.org/"),
    Item(DropKind::OtherFile, "/home/ann/a.txt"),
    Item(DropKind::DesktopEntry, "/usr/share/applications/ed.desktop", "Editor"),
};

TEST(LinkDrops, AMultipleCategoryTakesEverythingInOrder)
{
    const DropPlan plan = PlanLinkDrop(ctMultiple, 3, kMixed);
    const std::vector<DropLink> expected = {
        {ctApplications, "editor", "/usr/bin/editor"},
        {ctDirectories, "ann", "/home/ann"},
        {ctWebsites, "example.org", "https://example.org/"},
        {ctFiles, "a.txt", "/home/ann/a.txt"},
        {ctApplications, "Editor", "/usr/share/applications/ed.desktop"},
    };
    EXPECT_EQ(plan.links, expected);
    EXPECT_TRUE(plan.refused.empty());
}

TEST(LinkDrops, ATypedCategoryTakesItsOwnTypeAndSaysWhatItRefused)
{
    const struct {
        int category;
        std::vector<std::string> taken;   // targets, in order
        std::vector<std::string> refused; // targets, in order
    } cases[] = {
        {ctApplications,
         {"/usr/bin/editor", "/usr/share/applications/ed.desktop"},
         {"/home/ann", "https://example.org/", "/home/ann/a.txt"}},
        {ctWebsites,
         {"https://example.org/"},
         {"/usr/bin/editor", "/home/ann", "/home/ann/a.txt", "/usr/share/applications/ed.desktop"}},
        {ctDirectories,
         {"/home/ann"},
         {"/usr/bin/editor", "https://example.org/", "/home/ann/a.txt",
          "/usr/share/applications/ed.desktop"}},
        {ctFiles,
         {"/home/ann/a.txt"},
         {"/usr/bin/editor", "/home/ann", "https://example.org/", "/usr/share/applications/ed.desktop"}},
        {ctGames,
         {"/usr/bin/editor", "/usr/share/applications/ed.desktop"},
         {"/home/ann", "https://example.org/", "/home/ann/a.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        const DropPlan plan = PlanLinkDrop(c.category, 0, kMixed);
        std::vector<std::string> taken, refused;
        for (const DropLink &l : plan.links) {
            taken.push_back(l.target);
            // A games category keeps programs as games.
            EXPECT_EQ(l.type, c.category);
        }
        for (const RefusedDrop &r : plan.refused) {
            refused.push_back(r.target);
            EXPECT_EQ(r.why, DropRefusal::WrongType);
            EXPECT_NE(r.itemType, ctUnused);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(LinkDrops, TheFiftyLinkLimitHolds)
{
    std::vector<DropItem> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(Item(DropKind::OtherFile, "/tmp/f" + std::to_string(i)));
    const struct {
        int existing;
        std::size_t added;
    } cases[] = {{0, 6}, {44, 6}, {45, 5}, {49, 1}, {50, 0}, {60, 0}, {-3, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing);
        const DropPlan plan = PlanLinkDrop(ctFiles, c.existing, items);
        ASSERT_EQ(plan.links.size(), c.added);
        ASSERT_EQ(plan.refused.size(), items.size() - c.added);
        for (std::size_t i = 0; i < plan.links.size(); ++i)
            EXPECT_EQ(plan.links[i].target, items[i].target); // the first ones are taken
        for (std::size_t i = 0; i < plan.refused.size(); ++i) {
            EXPECT_EQ(plan.refused[i].target, items[c.added + i].target);
            EXPECT_EQ(plan.refused[i].why, DropRefusal::CategoryFull);
        }
    }
    // An item refused for its type takes no room from those after it.
    const DropPlan plan =
        PlanLinkDrop(ctFiles, 49, {Item(DropKind::Folder, "/home"), Item(DropKind::OtherFile, "/tmp/last")});
    ASSERT_EQ(plan.links.size(), 1u);
    EXPECT_EQ(plan.links[0].target, "/tmp/last");
    ASSERT_EQ(plan.refused.size(), 1u);
    EXPECT_EQ(plan.refused[0].why, DropRefusal::WrongType);
}

TEST(LinkDrops, TargetsAreNeverCut)
{
    const std::string fits = "/" + std::string(kDropTargetBytes - 1, 'p');
    const std::string tooLong = fits + "q";
    const DropPlan plan =
        PlanLinkDrop(ctMultiple, 0,
                     {Item(DropKind::OtherFile, fits), Item(DropKind::OtherFile, tooLong),
                      Item(DropKind::Missing, "/gone"), Item(DropKind::Unsupported, "ftp://example.org/"),
                      Item(DropKind::OtherFile, ""), Item(DropKind::Special, "/tmp/pipe")});
    ASSERT_EQ(plan.links.size(), 1u);
    EXPECT_EQ(plan.links[0].target, fits);
    EXPECT_EQ(plan.links[0].name, std::string(kDropNameBytes, 'p'));
    const std::vector<DropRefusal> why = {DropRefusal::TargetTooLong, DropRefusal::NotFound,
                                          DropRefusal::NotLinkable, DropRefusal::NotLinkable,
                                          DropRefusal::SpecialFile};
    ASSERT_EQ(plan.refused.size(), why.size());
    for (std::size_t i = 0; i < why.size(); ++i)
        EXPECT_EQ(plan.refused[i].why, why[i]) << i;
}

TEST(LinkDrops, TypeAndNameOfANewCategory)
{
    const struct {
        std::vector<DropItem> items;
        int type;
        const char *name;
    } cases[] = {
        {{Item(DropKind::WebAddress, "https://a.example/"), Item(DropKind::WebAddress, "http://b.example/")},
         ctWebsites,
         "Websites"},
        {{Item(DropKind::Executable, "/bin/a"), Item(DropKind::DesktopEntry, "/x.desktop", "X")},
         ctApplications,
         "Applications"},
        {{Item(DropKind::Folder, "/home")}, ctDirectories, "Directories"},
        {{Item(DropKind::OtherFile, "/a"), Item(DropKind::Folder, "/b")}, ctMultiple, "Dropped"},
        // What makes no link does not count.
        {{Item(DropKind::Missing, "/gone"), Item(DropKind::OtherFile, "/a")}, ctFiles, "Files"},
        {{Item(DropKind::Unsupported, "ftp://x/"), Item(DropKind::Missing, "/gone"),
          Item(DropKind::Special, "/tmp/pipe")},
         ctUnused,
         "Dropped"},
        {{}, ctUnused, "Dropped"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NewCategoryType(c.items), c.type);
        EXPECT_EQ(NewCategoryName(c.type), c.name);
    }
}

TEST(LinkDrops, TheRefusalMessageNamesEachItemAndWhy)
{
    EXPECT_EQ(RefusalMessage("Tools", ctApplications, {}), "");
    const std::string one =
        RefusalMessage("Tools", ctApplications, {{"/home/ann", ctDirectories, DropRefusal::WrongType}});
    EXPECT_EQ(one, "This dropped item was not added to \"Tools\":\n"
                   "/home/ann: Directories, but the category takes Applications only");

    const std::string several =
        RefusalMessage("Files", ctFiles,
                       {{"/gone", ctUnused, DropRefusal::NotFound},
                        {"ftp://x/", ctUnused, DropRefusal::NotLinkable},
                        {"/tmp/pipe", ctUnused, DropRefusal::SpecialFile},
                        {"/tmp/51", ctFiles, DropRefusal::CategoryFull},
                        {std::string(300, 'l'), ctFiles, DropRefusal::TargetTooLong}});
    EXPECT_EQ(several, "These dropped items were not added to \"Files\":\n"
                       "/gone: no such file or folder\n"
                       "ftp://x/: not a file, a folder or a web address\n"
                       "/tmp/pipe: a FIFO, a socket or a device, which is never opened\n"
                       "/tmp/51: the category already holds 50 links, the most it can hold\n" +
                           std::string(120, 'l') + "...: longer than the 1999 bytes a link can hold");

    // A long list is cut short with a count of the rest.
    std::vector<RefusedDrop> many;
    for (int i = 0; i < 25; ++i)
        many.push_back({"/tmp/" + std::to_string(i), ctFiles, DropRefusal::CategoryFull});
    const std::string text = RefusalMessage("Files", ctFiles, many);
    EXPECT_NE(text.find("/tmp/19:"), std::string::npos);
    EXPECT_EQ(text.find("/tmp/20:"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n... and 5 more.")) << text;
}

} // namespace
