/*
 * Checks how OpenLink turns a link's type number and target into one recorded launcher call, or
 * into a message box instead. It also covers a failure reported by the launcher, the file dialog's
 * browse filters, and links clicked in a TKVGUIForm built from a written configuration. Files are
 * written with relative paths and then named as dir joined to the same path, so the tests take dir
 * to be the current folder. The fake launcher and the list of shown messages both collect across
 * calls, so each case resets them before it runs.
 */
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "CategoryPanels.h"
#include "Execute.h"
#include "MemberRows.h"
#include "WindowFixture.h"
#include "X11Launcher.h"

namespace fs = std::filesystem;

namespace {

using Launching = WindowFixture;

TEST_F(Launching, DispatchByType)
{
    // Created relative to the current folder; the absolute paths below name the same entries
    // through dir.
    fs::create_directories("some dir");
    std::ofstream("some dir/a program") << "#!/bin/sh\n";
    std::ofstream("some dir/an app.desktop") << "[Desktop Entry]\n";
    // Trusted by its owner: made executable. The other entry is a file that
    // was only saved here, and is never started as a program.
    fs::permissions("some dir/an app.desktop", fs::perms::owner_exec, fs::perm_options::add);
    // This entry has no execute bit but is otherwise a complete Application entry, so its
    // permissions alone decide whether it is refused.
    std::ofstream("some dir/Invoice.pdf.desktop") << "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    // mkfifo returns 0 on success; without the pipe the FIFO cases would test nothing, so the test
    // stops here.
    ASSERT_EQ(::mkfifo("some dir/pipe", 0600), 0);
    // "nowhere" is never created, so this link dangles; "loop" below points at its own name, so
    // following it never ends.
    fs::create_symlink("nowhere", "some dir/dangling");
    fs::create_symlink("loop", "some dir/loop");
    const QString untrusted = QString::fromStdString((dir / "some dir/Invoice.pdf.desktop").string());
    const QString fifo = QString::fromStdString((dir / "some dir/pipe").string());
    const QString program = QString::fromStdString((dir / "some dir/a program").string());
    const QString entry = QString::fromStdString((dir / "some dir/an app.desktop").string());
    // missingEntry and missing are never created, so they take the "does not exist!" path.
    const QString missingEntry = QString::fromStdString((dir / "gone.desktop").string());
    const QString folder = QString::fromStdString((dir / "some dir").string());
    const QString missing = QString::fromStdString((dir / "gone").string());
    const QString dangling = QString::fromStdString((dir / "some dir/dangling").string());
    const QString loop = QString::fromStdString((dir / "some dir/loop").string());
    struct Case {
        int type;
        QString target;
        const char *call;    // expected launcher call, or nullptr
        const char *workDir; // expected working folder of a spawn
        const char *caption; // expected message box caption, or nullptr
        // When says is left out, the box text must be exactly the target followed by " does not
        // exist!".
        const char *says = nullptr; // what the box says, when not that the target does not exist
    } cases[] = {
        {0, program, "spawn", "some dir/", nullptr},
        {0, program + " --flag", nullptr, nullptr, "Execute File"},
        {0, folder, nullptr, nullptr, "Execute File"},
        // A desktop entry starts its application, in the entry's own folder.
        {0, entry, "entry", nullptr, nullptr},
        {0, missingEntry, nullptr, nullptr, "Execute File"},
        {4, entry, "entry", nullptr, nullptr},
        {4, missingEntry, nullptr, nullptr, "Execute File"},
        {3, entry, "path", nullptr, nullptr},
        // An entry from outside the applications folders that is not
        // executable is a plain file: it opens as a document, never runs.
        {0, untrusted, nullptr, nullptr, "Untrusted Desktop Entry", "chmod +x"},
        {4, untrusted, nullptr, nullptr, "Untrusted Desktop Entry", "chmod +x"},
        {3, untrusted, "path", nullptr, nullptr},
        // A FIFO is never opened: whatever opened it would wait for a writer.
        {0, fifo, nullptr, nullptr, "Execute File", "is a FIFO (named pipe), not a file or folder"},
        {3, fifo, nullptr, nullptr, "Execute File", "is a FIFO (named pipe), not a file or folder"},
        {4, fifo, nullptr, nullptr, "Execute File", "is a FIFO (named pipe), not a file or folder"},
        {2, fifo, nullptr, nullptr, "Open Folder", "is a FIFO (named pipe), not a file or folder"},
        // A symbolic link that leads nowhere is refused for what it is.
        {0, dangling, nullptr, nullptr, "Execute File", "is a symbolic link to nothing"},
        {2, dangling, nullptr, nullptr, "Open Folder", "is a symbolic link to nothing"},
        {3, loop, nullptr, nullptr, "Execute File", "is a symbolic link that leads back into itself"},
        {2, loop, nullptr, nullptr, "Open Folder", "is a symbolic link that leads back into itself"},
        {1, QStringLiteral("https://example.invalid/x y"), "uri", nullptr, nullptr},
        {1, QStringLiteral("not a real address"), "uri", nullptr, nullptr},
        {2, folder, "path", nullptr, nullptr},
        {2, missing, nullptr, nullptr, "Open Folder"},
        {2, program, nullptr, nullptr, "Open Folder"},
        {3, program, "path", nullptr, nullptr},
        {3, missing, nullptr, nullptr, "Execute File"},
        {4, program, "spawn", "some dir/", nullptr},
        {4, missing, nullptr, nullptr, "Execute File"},
        {5, program, nullptr, nullptr, nullptr},
        {-1, program, nullptr, nullptr, nullptr},
        {77, program, nullptr, nullptr, nullptr},
    };
    // Rows with types 5, -1 and 77 expect neither a call nor a box, so OpenLink must ignore any
    // type it does not handle.
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.type);
        SCOPED_TRACE(tc.target.toStdString());
        // A fresh FakeLauncher drops the calls of the previous case; without it the size check
        // below would count them.
        platform::FakeLaunch() = platform::FakeLauncher{};
        forms::ClearShownMessages();
        // The OK answer is queued only when a box is expected, so the box returns without waiting
        // for a click.
        if (tc.caption)
            forms::SetNextAnswer(forms::idOK);
        OpenLink(tc.type, tc.target);
        auto &calls = platform::FakeLaunch().calls;
        if (tc.call) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].what, QString(tc.call));
            // The target goes as stored: unquoted, spaces and all.
            EXPECT_EQ(calls[0].target, tc.type == 1
                                           ? tc.target.startsWith("https") ? tc.target : "http://" + tc.target
                                           : tc.target);
            if (tc.workDir) {
                // The expected folder "some dir/" becomes dir/"some dir/", the program's own
                // folder with a trailing separator.
                EXPECT_EQ(calls[0].workingDir, QString::fromStdString((dir / tc.workDir).string()));
            }
        } else {
            EXPECT_TRUE(calls.empty());
        }
        if (tc.caption) {
            ASSERT_EQ(forms::ShownMessages().size(), 1u);
            EXPECT_EQ(forms::ShownMessages()[0].caption, QString(tc.caption));
            if (tc.says)
                EXPECT_TRUE(forms::ShownMessages()[0].text.contains(QString::fromUtf8(tc.says)))
                    << forms::ShownMessages()[0].text.toStdString();
            else
                EXPECT_EQ(forms::ShownMessages()[0].text, tc.target + " does not exist!");
            // Every refusal in the table uses the same exclamation icon and a lone OK button,
            // whatever the caption.
            EXPECT_EQ(forms::ShownMessages()[0].icon, forms::Icon::Exclamation);
            EXPECT_EQ(forms::ShownMessages()[0].buttons, forms::Buttons::OK);
        } else {
            EXPECT_TRUE(forms::ShownMessages().empty());
        }
    }
}

TEST_F(Launching, FailuresShowTheSystemText)
{
    // doc.txt is a plain, non-executable file; with type 0 it still reaches the launcher here, and
    // the launcher's failure is what gets shown.
    std::ofstream("doc.txt") << "x";
    const QString doc = QString::fromStdString((dir / "doc.txt").string());
    std::ofstream("app.desktop") << "[Desktop Entry]\n";
    // The entry is made executable so that it counts as trusted and reaches the launcher, rather
    // than being stopped by the untrusted-entry box.
    fs::permissions("app.desktop", fs::perms::owner_exec, fs::perm_options::add);
    const QString entry = QString::fromStdString((dir / "app.desktop").string());
    struct Case {
        int type;
        QString target;
        const char *caption;
    } cases[] = {
        {0, doc, "Error executing command"},
        {0, entry, "Error executing command"},
        {4, entry, "Error executing command"},
        {1, QStringLiteral("https://example.invalid/"), "Error opening URL"},
        {2, QString::fromStdString(dir.string()), "Error opening folder"},
        {3, doc, "Error opening document"},
    };
    for (const Case &tc : cases) {
        forms::ClearShownMessages();
        platform::FakeLaunch().result = {false, QStringLiteral("Permission denied")};
        forms::SetNextAnswer(forms::idOK);
        OpenLink(tc.type, tc.target);
        ASSERT_EQ(forms::ShownMessages().size(), 1u);
        // The caption depends on the link type, while the text format stays the same for all six
        // cases.
        EXPECT_EQ(forms::ShownMessages()[0].caption, QString(tc.caption));
        EXPECT_EQ(forms::ShownMessages()[0].text, "Trying to open \"" + tc.target + "\"\nPermission denied");
    }
}

TEST_F(Launching, ADesktopEntryThatCannotStartShowsWhy)
{
    // The desktop launcher answers: the box carries its text, naming what is missing.
    platform::FakeLaunch().through = &platform::DesktopLauncher();
    struct Case {
        const char *file;
        const char *text;
        const char *says;
    } cases[] = {
        {"broken.desktop",
         "[Desktop Entry]\nType=Application\nName=Broken\nExec=/nonexistent/kv-program %U\n",
         "/nonexistent/kv-program"},
        {"needs.desktop",
         "[Desktop Entry]\nType=Application\nName=Needs\nExec=/bin/true\nTryExec=kv-not-installed\n",
         "kv-not-installed"},
        {"link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.invalid/\n",
         "not an application"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.file);
        std::ofstream(tc.file) << tc.text;
        // Each entry is made executable so that only its contents can make the start fail.
        fs::permissions(tc.file, fs::perms::owner_exec, fs::perm_options::add);
        const QString entry = QString::fromStdString((dir / tc.file).string());
        forms::ClearShownMessages();
        forms::SetNextAnswer(forms::idOK);
        OpenLink(0, entry);
        ASSERT_EQ(forms::ShownMessages().size(), 1u);
        const forms::ShownMessage &box = forms::ShownMessages()[0];
        EXPECT_EQ(box.caption, QStringLiteral("Error executing command"));
        // The fixed "Trying to open" prefix comes first; the desktop launcher's own reason follows
        // it.
        EXPECT_TRUE(box.text.startsWith("Trying to open \"" + entry + "\"\n")) << box.text.toStdString();
        // The reason must name what is missing: the nonexistent Exec program, the TryExec program,
        // or the fact that a Link entry is not an application.
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(tc.says))) << box.text.toStdString();
    }
}

TEST_F(Launching, BrowsingForAProgramOffersDesktopEntries)
{
    // Both browse buttons open the dialog on the one filter for a link type.
    EXPECT_EQ(BrowseFilterFor(ctFiles), QStringLiteral("All Files (*.*)|*.*"));
    for (int type : {ctApplications, ctGames})
        EXPECT_EQ(BrowseFilterFor(type), QStringLiteral("Executables (*.exe)|*.exe")) << type;

    fs::create_directories(dir / "folder");
    std::ofstream(dir / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "tool", fs::perms::owner_all);
    std::ofstream(dir / "app.desktop") << "[Desktop Entry]\n";
    std::ofstream(dir / "app.desktop.bak") << "[Desktop Entry]\n";
    std::ofstream(dir / "notes.txt") << "text";
    // HOME is saved, pointed at dir while the dialogs run, and restored afterwards; the listings
    // expected below are dir's own entries.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.string()));
    // Unattended mode is switched off while the real dialogs run and switched back on at the end.
    forms::SetUnattended(false);
    QStringList shown;
    for (int type : {ctApplications, ctFiles}) {
        // OpenFileName blocks until its dialog closes, so a zero-delay timer does the inspection
        // from inside the dialog's event loop, then rejects the dialog.
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            ASSERT_NE(dialog, nullptr);
            auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            // The dialog's model lists the folder in the background, so rows may appear only some
            // time after the dialog opens.
            QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) > 0, 5000);
            QApplication::processEvents();
            QStringList names;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                names << view->model()->index(r, 0, view->rootIndex()).data().toString();
            names.sort();
            shown << names.join(',');
            // Rejecting makes OpenFileName return false, which the EXPECT_FALSE below checks.
            dialog->reject();
        });
        QString file;
        EXPECT_FALSE(forms::OpenFileName(nullptr, BrowseFilterFor(type), &file));
    }
    forms::SetUnattended(true);
    qputenv("HOME", home);
    // With the Executables filter, folder, the executable tool and app.desktop are listed, but not
    // app.desktop.bak or notes.txt. With All Files every entry is listed. app.desktop is shown
    // even though it is not executable here.
    EXPECT_EQ(shown.join(u'|').toStdString(),
              "app.desktop,folder,tool|app.desktop,app.desktop.bak,folder,notes.txt,tool");
}

// Files written before links took their category's type hold the first link
// of a new category with no type (-1). In a category of one type such a link
// launches as the category's type; in a category of several types it stays
// without one and does nothing.
TEST_F(Launching, ALinkWithoutATypeLaunchesAsItsCategorysType)
{
    std::ofstream("tool") << "#!/bin/sh\n";
    fs::create_directories("folder");
    const std::string tool = (dir / "tool").string(), folder = (dir / "folder").string();
    const struct {
        int categoryType;
        std::string target;
        const char *call; // nullptr: nothing is launched
    } cases[] = {
        {ctApplications, tool, "spawn"}, {ctWebsites, "https://example.org/", "uri"},
        {ctDirectories, folder, "path"}, {ctFiles, tool, "path"},
        {ctGames, tool, "spawn"},        {ctMultiple, tool, nullptr},
    };
    // The configuration gets one category per case, in table order, each holding a single link
    // with the case's target whose type is cleared to ctUnused.
    WriteConfig([&](KVUIOperationClass &m) {
        int c = 0;
        for (const auto &tc : cases) {
            AddCategory(m, c, "c" + std::to_string(c), 1, tc.categoryType);
            SetField(m.categories[c].links[0].path, tc.target);
            m.categories[c].links[0].type = ctUnused;
            ++c;
        }
    });
    TKVGUIForm form;
    form.show();
    int c = 0;
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.categoryType);
        platform::FakeLaunch() = platform::FakeLauncher{};
        // Panels follow the order of the categories, so panel c belongs to case c.
        TKVPanel *panel = form.CategoryArea->panels[c++];
        // The link label's geometry is in the panel's coordinates, so its centre is a click point
        // on the panel over that link.
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->linkLabels[0]->geometry().center());
        auto &calls = platform::FakeLaunch().calls;
        if (tc.call) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].what.toStdString(), tc.call);
            EXPECT_EQ(calls[0].target.toStdString(), tc.target);
        } else {
            EXPECT_TRUE(calls.empty());
        }
        // No case may raise a box, including ctMultiple, which launches nothing.
        EXPECT_TRUE(forms::ShownMessages().empty());
        form.show(); // a game hides it
    }
}

TEST_F(Launching, AGameHidesTheWindowFirstAndALinkClickLaunches)
{
    std::ofstream("game") << "x";
    WriteConfig([this](KVUIOperationClass &m) {
        AddCategory(m, 0, "games", 1, ctGames);
        SetField(m.categories[0].links[0].path, (dir / "game").string());
    });
    TKVGUIForm form;
    form.show();
    TKVLabel *label = form.CategoryArea->panels[0]->linkLabels[0];
    // Click acts as the user's click on the label, so it must launch the game just as a mouse
    // click would.
    label->Click();
    ASSERT_EQ(platform::FakeLaunch().calls.size(), 1u);
    EXPECT_EQ(platform::FakeLaunch().calls[0].what, QStringLiteral("spawn"));
    // After the game is spawned, the main window is no longer visible.
    EXPECT_FALSE(form.isVisible());
}

} // namespace
