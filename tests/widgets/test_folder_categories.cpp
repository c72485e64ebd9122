/*
 * Tests categories bound to a folder. A fixture writes three categories and an ini file that binds
 * the second category to a directory, and most tests then show the window and poll until that
 * panel's rows match the directory's entries. The tests check several things: a bound panel
 * refuses drops and hides its add button, and a binding follows its category when an earlier one
 * is deleted and is written back to the ini. They also check that the settings editor binds and
 * unbinds folders, that listings past the link limit end in a summary row, that entries which open
 * nothing are drawn faint, and that typing finds entries.
 */
#include <QTest>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <fstream>

#include <sys/stat.h>

#include "CategoryPanels.h"
#include "FolderCategories.h"
#include "Forms.h"
#include "LinkFinder.h"
#include "SettingsFormUnit.h"
#include "WindowFixture.h"
#include "X11Launcher.h"

namespace fs = std::filesystem;

namespace {

struct FolderCategoryTest : WindowFixture {
    // Two categories of links and a folder of three entries bound to the
    // second.
    void SetUpFolder()
    {
        // b.txt is written before a.txt, yet the expected rows are "inner", "a.txt", "b.txt", so
        // the listing order does not follow creation order and the subfolder comes first.
        fs::create_directories(dir / "shown/inner");
        std::ofstream(dir / "shown/b.txt") << "b";
        std::ofstream(dir / "shown/a.txt") << "a";
        WriteConfig([](KVUIOperationClass &m) {
            AddCategory(m, 0, "first", 2);
            AddCategory(m, 1, "folder", 0);
            AddCategory(m, 2, "third", 1);
            for (int c = 0; c < 3; ++c)
                m.categories[c].expanded = true;
        });
        // The ini key counts from one: Category2 binds the category at index 1, which is what
        // Bound(1) checks.
        std::ofstream("Kestrava.ini") << "[Folders]\nCategory2=" << (dir / "shown").string() << "\n";
    }

    // Collects the texts of only the rows ShownRows reports, in that order, so rows hidden by a
    // typed filter are left out.
    static std::vector<std::string> Rows(TKVGUIForm &form, int c)
    {
        std::vector<std::string> rows;
        TKVPanel *p = form.CategoryArea->panels[c];
        for (int k : p->ShownRows())
            rows.push_back(p->linkLabels[k]->text().toStdString());
        return rows;
    }

    static bool WaitForRows(TKVGUIForm &form, int c, const std::vector<std::string> &rows)
    {
        // The listing fills in after the window is shown, so this polls for up to five seconds
        // rather than checking once; it is false if the rows never match.
        return QTest::qWaitFor([&] { return Rows(form, c) == rows; }, 5000);
    }

    static std::string Ini()
    {
        std::ifstream in("Kestrava.ini");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(FolderCategoryTest, ABoundCategoryShowsItsFolderAndTakesNoLinks)
{
    SetUpFolder();
    TKVGUIForm form;
    form.show();
    ASSERT_TRUE(form.Folders->Bound(1));
    EXPECT_TRUE(WaitForRows(form, 1, {"inner", "a.txt", "b.txt"})) << ::testing::PrintToString(Rows(form, 1));
    EXPECT_EQ(Rows(form, 0), (std::vector<std::string>{"first0", "first1"}));
    TKVPanel *folder = form.CategoryArea->panels[1];
    EXPECT_TRUE(folder->addButton->isHidden());
    EXPECT_FALSE(form.CategoryArea->panels[0]->addButton->isHidden());
    // The rows open what they name, as links of their kind.
    EXPECT_EQ(folder->linkLabels[0]->type, ctDirectories);
    EXPECT_EQ(folder->linkLabels[1]->type, ctFiles);
    EXPECT_EQ(folder->linkLabels[1]->linkTarget.toStdString(), (dir / "shown/a.txt").string());
    // Nothing dropped on it becomes a link of it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "shown/a.txt").string()))});
    // Only a move event is sent, with no enter before it; a bound panel must still leave it
    // unaccepted.
    QDragMoveEvent over(QPoint(20, 5), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(folder, &over);
    EXPECT_FALSE(over.isAccepted());
    // The panels below make room for the rows.
    EXPECT_EQ(form.CategoryArea->panels[2]->y(), folder->y() + folder->height() + 1);
}

TEST_F(FolderCategoryTest, BindingsMoveWithTheirCategoryAndAreKeptInTheIni)
{
    SetUpFolder();
    {
        TKVGUIForm form;
        form.show();
        ASSERT_TRUE(WaitForRows(form, 1, {"inner", "a.txt", "b.txt"}));
        // The first category goes: the folder category moves up, its
        // binding with it.
        forms::SetNextAnswer(forms::idYes);
        form.CategoryArea->DeleteCategory(0);
        EXPECT_TRUE(form.Folders->Bound(0));
        EXPECT_FALSE(form.Folders->Bound(1));
        EXPECT_TRUE(WaitForRows(form, 0, {"inner", "a.txt", "b.txt"}));
        EXPECT_EQ(Rows(form, 1), (std::vector<std::string>{"third0"}));
        // After the shift the ini holds the folder under Category1 and an empty Category2 key.
        EXPECT_NE(Ini().find("Category1=" + (dir / "shown").string()), std::string::npos) << Ini();
        EXPECT_NE(Ini().find("Category2=\n"), std::string::npos) << Ini();

        // Unbound, it is an ordinary empty category again.
        KVOP->folderOf[0].clear();
        // folderOf is cleared directly instead of through the editor, so the layout refresh and
        // panel rebuild are run by hand before the rows and the add button are checked.
        form.RefreshLayout(true);
        form.CategoryArea->panels[0]->RebuildPanel(0);
        EXPECT_TRUE(Rows(form, 0).empty());
        EXPECT_FALSE(form.CategoryArea->panels[0]->addButton->isHidden());
    }
    // Once the window is gone, no ini key holds the folder path any more.
    EXPECT_EQ(Ini().find("=" + (dir / "shown").string()), std::string::npos) << Ini();
    // The configuration file holds none of the folder's entries.
    EXPECT_EQ(Saved()->LinkCount(0), 0);
}

// Opens the settings form on the category editor and runs script once it is up.
void RunEditor(TKVGUIForm &form, const std::function<void(TSettingsForm &)> &script)
{
    // SettingsForm is a global created on demand with the window as parent; the last test resets
    // it to nullptr once the window has taken it down.
    if (!SettingsForm)
        SettingsForm = new TSettingsForm(&form);
    // The poll starts before ShowSettingsPage, so the script can run while that call shows the
    // form; it runs once, and anything it leaves open is cancelled.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!SettingsForm->isVisible())
            return;
        poll.stop();
        script(*SettingsForm);
        if (SettingsForm->isVisible())
            SettingsForm->CancelButton->click();
    });
    poll.start();
    form.ShowSettingsPage(1);
}

TEST_F(FolderCategoryTest, TheEditorShowsBindsAndUnbindsAFolder)
{
    SetUpFolder();
    TKVGUIForm form;
    form.show();
    // Past the bound category, which shows its folder in place of members,
    // to the third, which is bound to the folder too; its member makes way.
    RunEditor(form, [this](TSettingsForm &f) {
        f.NextCatButton->click();
        EXPECT_TRUE(f.FolderLabel->isVisibleTo(&f));
        EXPECT_FALSE(f.AddLinkButton->isEnabled());
        f.NextCatButton->click();
        ASSERT_EQ(f.CurrentCategory, 2);
        EXPECT_FALSE(f.FolderLabel->isVisibleTo(&f));
        // The folder choice and the Yes answer are queued before the click that asks for them.
        forms::SetNextFileName(QString::fromStdString((dir / "shown").string()));
        forms::SetNextAnswer(forms::idYes);
        f.ShowFolderButton->click();
        EXPECT_TRUE(f.FolderLabel->isVisibleTo(&f));
        // Binding the third category gives up its one member, so its count drops to zero.
        EXPECT_EQ(f.MemberCount[2], 0);
        f.OKButton->click();
    });
    EXPECT_TRUE(form.Folders->Bound(1));
    EXPECT_TRUE(form.Folders->Bound(2));
    EXPECT_TRUE(WaitForRows(form, 2, {"inner", "a.txt", "b.txt"}));
    EXPECT_NE(Ini().find("Category3=" + (dir / "shown").string()), std::string::npos) << Ini();
    EXPECT_EQ(Saved()->LinkCount(2), 0); // the record holds no entry of the folder

    // Unbound, the second is an empty ordinary category again.
    RunEditor(form, [](TSettingsForm &f) {
        f.NextCatButton->click();
        f.UnbindFolderButton->click();
        EXPECT_FALSE(f.FolderLabel->isVisibleTo(&f));
        // After unbinding, either the add button is enabled or the category already holds
        // kMaxLinks members.
        EXPECT_TRUE(f.AddLinkButton->isEnabled() || f.MemberCount[1] == kMaxLinks);
        f.OKButton->click();
    });
    EXPECT_FALSE(form.Folders->Bound(1));
    EXPECT_TRUE(WaitForRows(form, 1, {}));
    EXPECT_FALSE(form.CategoryArea->panels[1]->addButton->isHidden());
    EXPECT_NE(Ini().find("Category2=\n"), std::string::npos) << Ini();
    SettingsForm = nullptr; // it went with the window
}

TEST_F(FolderCategoryTest, PastFiftyEntriesALastRowOpensTheFolder)
{
    SetUpFolder();
    for (int i = 0; i < 50; ++i)
        std::ofstream(dir / ("shown/n" + std::to_string(i))) << "";
    TKVGUIForm form;
    form.show();
    TKVPanel *folder = form.CategoryArea->panels[1];
    // The three entries from SetUpFolder plus fifty more make 53, so a count of kMaxLinks + 1
    // means fifty rows and one summary row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder->linkCount == kMaxLinks + 1; }, 5000)) << folder->linkCount;
    // 53 entries: the first 50 show, then one row for the other three.
    TKVLabel *more = folder->linkLabels[kMaxLinks];
    EXPECT_EQ(more->text(), QStringLiteral("\u2026 3 more"));
    EXPECT_EQ(more->type, ctDirectories);
    EXPECT_EQ(more->linkTarget.toStdString(), (dir / "shown").string());
    // Each of the 51 rows takes its own height plus 2 pixels, below 22 pixels for the header.
    EXPECT_EQ(folder->height(), 22 + (kMaxLinks + 1) * (2 + more->height()));
}

TEST_F(FolderCategoryTest, EntriesThatOpenNothingAreDrawnFaint)
{
    SetUpFolder();
    // A FIFO and a symlink to a missing path are the two entries that open nothing; the expected
    // rows list them after the three readable entries.
    ASSERT_EQ(::mkfifo((dir / "shown/pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "nowhere", dir / "shown/gone");
    TKVGUIForm form;
    form.show();
    ASSERT_TRUE(WaitForRows(form, 1, {"inner", "a.txt", "b.txt", "gone", "pipe"}))
        << ::testing::PrintToString(Rows(form, 1));
    TKVPanel *folder = form.CategoryArea->panels[1];
    // What the screen shows: the pixels of each row in the link colour at
    // full strength.
    const QImage picture = folder->grab().toImage();
    const QColor ink = forms::ToQColor(folder->linkLabels[0]->fontColour());
    const auto inked = [&](int k) {
        const TKVLabel *row = folder->linkLabels[k];
        int n = 0;
        for (int y = row->y(); y < row->y() + row->height(); ++y)
            for (int x = row->x(); x < std::min(picture.width(), row->x() + row->width()); ++x)
                n += picture.pixelColor(x, y).rgb() == ink.rgb();
        return n;
    };
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(inked(k), 0) << k;
    for (int k = 3; k < 5; ++k) {
        EXPECT_TRUE(folder->linkLabels[k]->faint()) << k;
        EXPECT_EQ(inked(k), 0) << k;
    }
}

TEST_F(FolderCategoryTest, TypingFindsAFoldersEntries)
{
    SetUpFolder();
    TKVGUIForm form;
    form.show();
    ASSERT_TRUE(WaitForRows(form, 1, {"inner", "a.txt", "b.txt"}));
    // A fresh fake launcher means calls holds only the launch that this test causes.
    platform::FakeLaunch() = platform::FakeLauncher{};
    QTest::keyClicks(&form, "b.tx");
    TKVPanel *folder = form.CategoryArea->panels[1];
    // "b.tx" leaves only b.txt, at index 2, shown and marked, so Return launches that file.
    EXPECT_EQ(folder->ShownRows(), std::vector<int>{2});
    EXPECT_EQ(folder->Marked(), 2);
    QTest::keyClick(form.Finder->Field(), Qt::Key_Return);
    ASSERT_EQ(platform::FakeLaunch().calls.size(), 1u);
    EXPECT_EQ(platform::FakeLaunch().calls[0].target.toStdString(), (dir / "shown/b.txt").string());
    // A new entry is found once it is listed.
    std::ofstream(dir / "shown/bravo.txt") << "";
    ASSERT_TRUE(WaitForRows(form, 1, {"inner", "a.txt", "b.txt", "bravo.txt"}));
    QTest::keyClicks(&form, "brav");
    EXPECT_EQ(folder->ShownRows(), std::vector<int>{3});
}

} // namespace
