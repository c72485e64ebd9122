#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CategoryPanels.h"
#include "FakeGlobalKeys.h"
#include "HotKeyText.h"
#include "LaunchCounts.h"
#include "LinkFinder.h"
#include "WindowFixture.h"

namespace {

struct Finding : WindowFixture {
    // Three categories of web pages: the first and last shut, the middle
    // one open; "fire" is in each.
    static void WriteLinks()
    {
        WriteConfig([](KVUIOperationClass &m) {
            const auto add = [&m](int c, const char *category, bool open,
                                  std::initializer_list<std::pair<const char *, const char *>> links) {
                AddCategory(m, c, category, 0, ctWebsites);
                m.categories[c].expanded = open;
                int k = 0;
                for (const auto &[name, path] : links) {
                    SetField(m.categories[c].links[k].name, name);
                    SetField(m.categories[c].links[k].path, path);
                    m.categories[c].links[k].type = ctWebsites;
                    m.categories[c].links[k].used = 1;
                    ++k;
                }
            };
            add(0, "Browsers", false, {{"Chromium", "https://chromium.test/"}, {"Firefox", "https://firefox.test/"}});
            add(1, "Tools", true, {{"Fire Alarm", "https://alarm.test/"}, {"Notes", "https://notes.test/"}});
            add(2, "Games", false, {{"Fireworks", "https://fireworks.test/"}});
        });
    }

    // The window shown and given the keyboard, as a user meets it.
    static void Show(TKVGUIForm &form)
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    static TKVPanel *Panel(TKVGUIForm &form, int c) { return form.CategoryArea->panels[c]; }

    // What the area shows: "category:row,row;..." for the panels on the
    // screen, the marked row starred.
    static std::string Shown(TKVGUIForm &form)
    {
        std::ostringstream out;
        for (int c = 0; c < PanelCount; ++c) {
            TKVPanel *p = Panel(form, c);
            if (p->isHidden())
                continue;
            out << c << ':';
            for (int k : p->ShownRows())
                out << k << (p->Marked() == k ? "*" : "") << ',';
            out << ';';
        }
        return out.str();
    }

    static std::vector<QString> Started()
    {
        std::vector<QString> uris;
        for (const auto &call : platform::FakeLaunch().calls)
            uris.push_back(call.target);
        return uris;
    }
};

TEST_F(Finding, TypingShowsTheFindsAndEnterStartsTheMarkedOne)
{
    WriteLinks();
    TKVGUIForm form;
    Show(form);
    const std::string before = Shown(form);
    EXPECT_EQ(before, "0:;1:0,1,;2:;");
    EXPECT_TRUE(form.Finder->Field()->isHidden());

    QTest::keyClicks(&form, "fire");
    EXPECT_TRUE(form.Finder->Searching());
    EXPECT_EQ(form.Finder->Field()->text(), QStringLiteral("fire"));
    EXPECT_TRUE(form.Finder->Field()->hasFocus());
    // Every find in its own panel, opened; the best (the shortest name that
    // starts with the text) marked.
    EXPECT_EQ(Shown(form), "0:1*,;1:0,;2:0,;");
    EXPECT_EQ(form.Finder->Field()->accessibleDescription(), QStringLiteral("3 matches, Firefox marked"));
    // The panels' own state is untouched, and nothing was saved for it.
    EXPECT_FALSE(Panel(form, 0)->open);
    EXPECT_FALSE(KVOP->categories[0].expanded);

    QTest::keyClick(form.Finder->Field(), Qt::Key_Return);
    EXPECT_EQ(Started(), std::vector<QString>{QStringLiteral("https://firefox.test/")});
    // The search is over: the area is as it was.
    EXPECT_FALSE(form.Finder->Searching());
    EXPECT_EQ(Shown(form), before);
    // The count reaches its file a moment later.
    ASSERT_TRUE(QTest::qWaitFor([] { return std::filesystem::exists(LinkFinder::kCountsFile); }, 5000));
    LaunchCounts counts;
    std::string error;
    ASSERT_TRUE(counts.Load(LinkFinder::kCountsFile, error)) << error;
    EXPECT_EQ(counts.Count(LaunchCounts::KeyOf(ctWebsites, "https://firefox.test/")), 1);
}

TEST_F(Finding, MarkMovesAcrossPanelsEditingAndEscape)
{
    WriteLinks();
    TKVGUIForm form;
    Show(form);
    const std::string before = Shown(form);
    QLineEdit *field = form.Finder->Field();

    QTest::keyClicks(&form, "i"); // in Chromium, Firefox, Fire Alarm, Fireworks
    EXPECT_EQ(Shown(form), "0:0,1*,;1:0,;2:0,;");
    // Down and Up go through the rows as they stand, top to bottom, and stop
    // at either end.
    const char *downs[] = {"0:0,1,;1:0*,;2:0,;", "0:0,1,;1:0,;2:0*,;", "0:0,1,;1:0,;2:0*,;"};
    for (const char *expected : downs) {
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(Shown(form), expected);
    }
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(Shown(form), "0:0*,1,;1:0,;2:0,;");
    EXPECT_EQ(form.Finder->Field()->accessibleDescription(), QStringLiteral("4 matches, Chromium marked"));

    // Backspace edits the text; what nothing matches hides every panel.
    QTest::keyClicks(field, "rz");
    EXPECT_EQ(Shown(form), "");
    EXPECT_EQ(form.Finder->Field()->accessibleDescription(), QStringLiteral("no match"));
    QTest::keyClick(field, Qt::Key_Return); // nothing to start
    EXPECT_TRUE(Started().empty());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("ir"));
    EXPECT_EQ(Shown(form), "0:1*,;1:0,;2:0,;");

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(form.Finder->Searching());
    EXPECT_EQ(Shown(form), before);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(Started().empty());
    // A new search starts afresh.
    QTest::keyClicks(&form, "n");
    EXPECT_EQ(field->text(), QStringLiteral("n"));
}

TEST_F(Finding, LinksStartedMoreOftenComeFirstAcrossRuns)
{
    WriteLinks();
    {
        TKVGUIForm form;
        Show(form);
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(&form, "works");
            QTest::keyClick(form.Finder->Field(), Qt::Key_Return);
        }
        EXPECT_EQ(Started().size(), 2u);
    }
    // The next run reads the counts: Fireworks, started twice, goes before
    // the shorter Firefox among names that start with the text.
    TKVGUIForm form;
    Show(form);
    QTest::keyClicks(&form, "fire");
    EXPECT_EQ(Shown(form), "0:1,;1:0,;2:0*,;");
    // The configuration holds no count.
    std::ifstream config("KVUI_Config.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(config)), {});
    EXPECT_EQ(bytes.size(), 2067380u);
}

TEST_F(Finding, TabGoesThroughCategoriesSpaceOpensArrowsPickLinks)
{
    WriteLinks();
    TKVGUIForm form;
    Show(form);
    QTest::keyClick(&form, Qt::Key_Tab);
    TKVPanel *browsers = Panel(form, 0);
    ASSERT_TRUE(browsers->hasFocus());
    EXPECT_TRUE(browsers->HeaderMarked());
    EXPECT_FALSE(form.Finder->Searching()); // Tab types nothing
    QTest::keyClick(browsers, Qt::Key_Down); // shut: nothing to go to
    EXPECT_EQ(browsers->Marked(), -1);

    QTest::keyClick(browsers, Qt::Key_Space);
    EXPECT_TRUE(browsers->open);
    EXPECT_TRUE(KVOP->categories[0].expanded); // as a click on the header
    QTest::keyClick(browsers, Qt::Key_Down);
    QTest::keyClick(browsers, Qt::Key_Down);
    QTest::keyClick(browsers, Qt::Key_Down); // stays on the last
    EXPECT_EQ(browsers->Marked(), 1);
    EXPECT_FALSE(browsers->HeaderMarked());
    QTest::keyClick(browsers, Qt::Key_Return);
    EXPECT_EQ(Started(), std::vector<QString>{QStringLiteral("https://firefox.test/")});

    // Up past the first link goes back to the header, where Enter folds.
    QTest::keyClick(browsers, Qt::Key_Up);
    QTest::keyClick(browsers, Qt::Key_Up);
    EXPECT_TRUE(browsers->HeaderMarked());
    QTest::keyClick(browsers, Qt::Key_Return);
    EXPECT_FALSE(browsers->open);

    // Tab goes on through the category's own small controls to the next.
    QTest::keyClick(browsers, Qt::Key_Tab);
    EXPECT_TRUE(browsers->checkBox->hasFocus());
    EXPECT_FALSE(browsers->HeaderMarked());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(Panel(form, 1)->hasFocus());
    // Typing from a category starts a search; Escape gives the keyboard
    // back to the category.
    QTest::keyClicks(Panel(form, 1), "no");
    EXPECT_EQ(form.Finder->Field()->text(), QStringLiteral("no"));
    QTest::keyClick(form.Finder->Field(), Qt::Key_Escape);
    EXPECT_TRUE(Panel(form, 1)->hasFocus());
}

TEST_F(Finding, ShowHotKeyPassesTheTypingToTheWindow)
{
    WriteLinks();
    TKVGUIForm form;
    Show(form);
    form.StartDesktopIntegration();
    platform::FakeKeys().typingTarget = nullptr;
    platform::FakeKeys().Press(MOD_CONTROL | MOD_ALT, 'M');
    EXPECT_EQ(platform::FakeKeys().typingTarget, &form);
    // A search does not outlive the window's hiding.
    QTest::keyClicks(&form, "fire");
    form.HideMainWindow();
    EXPECT_FALSE(form.Finder->Searching());
}

} // namespace
