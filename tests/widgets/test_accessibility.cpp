// What a screen reader and the keyboard find: the names and roles of the
// controls, the category panels' headers and link rows as accessible objects
// with their actions, and the order Tab takes through each form.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AddEntryFormUnit.h"
#include "CategoryPanels.h"
#include "Controls.h"
#include "GamePanel.h"
#include "ImportFormUnit.h"
#include "MakeUpdateFormUnit.h"
#include "RunDialogUnit.h"
#include "SettingsFormUnit.h"
#include "WindowFixture.h"

// Names in failures, as text.
void PrintTo(const QString &s, std::ostream *out)
{
    *out << '"' << s.toStdString() << '"';
}

namespace {

QAccessibleInterface *AccessOf(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QString AccessName(QObject *o)
{
    QAccessibleInterface *access = AccessOf(o);
    return access ? access->text(QAccessible::Name) : QStringLiteral("<none>");
}

// What a screen reader calls a control: its name; for a drop-down list,
// whose name is the chosen entry, the caption that labels it.
std::string Called(QWidget *w)
{
    QAccessibleInterface *access = AccessOf(w);
    if (!access)
        return "<none>";
    if (access->role() == QAccessible::ComboBox)
        for (const auto &[label, relation] : access->relations(QAccessible::Label))
            if (label->role() == QAccessible::StaticText)
                return label->text(QAccessible::Name).toStdString();
    return access->text(QAccessible::Name).toStdString();
}

using Names = std::vector<std::string>;

QStringList Actions(QAccessibleInterface *access)
{
    QAccessibleActionInterface *actions = access->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// The window shown and given the keyboard, as a user meets it.
void Activate(QWidget *w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// What Tab reaches from first, in order, until the keyboard is back on
// first (or has gone round twice as many stops as expected).
Names TabRound(QWidget *first, std::size_t expected)
{
    first->setFocus(Qt::TabFocusReason);
    Names names{Called(QApplication::focusWidget())};
    for (std::size_t i = 0; i < 2 * expected; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents(); // where the focus moves on by itself
        if (QApplication::focusWidget() == first)
            break;
        names.push_back(Called(QApplication::focusWidget()));
    }
    return names;
}

// How many accessible objects exist: ids are handed out from INT_MAX + 1 on,
// the lowest free first.
int LiveAccessObjects()
{
    int live = 0;
    for (QAccessible::Id id = QAccessible::Id(INT_MAX) + 1; id < QAccessible::Id(INT_MAX) + 200000; ++id)
        live += QAccessible::accessibleInterface(id) != nullptr;
    return live;
}

// --- names of controls -------------------------------------------------------

TEST(AccessNames, ControlsWithoutACaptionAreCalledByTheirHints)
{
    QWidget form;
    struct Case {
        const char *what;
        QWidget *control;
        QString expected;
    };
    auto *box = new QCheckBox(&form);
    auto *captioned = new QCheckBox(QStringLiteral("Dock Window"), &form);
    auto *glyph = new forms::TSpeedButton(&form);
    auto *slider = new QSlider(Qt::Horizontal, &form);
    auto *edit = new QLineEdit(&form);
    const Case cases[] = {
        {"bare check box", box, QStringLiteral("Locks it")},
        {"check box with a caption", captioned, QStringLiteral("Dock Window")},
        {"glyph button", glyph, QStringLiteral("Locks it")},
        {"slider", slider, QStringLiteral("Locks it")},
        {"edit (named by its caption, not its hint)", edit, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.control->setToolTip(QStringLiteral("Locks it"));
        EXPECT_EQ(AccessName(c.control), c.expected);
        // A hint that changes later (a renamed category) renames it.
        c.control->setToolTip(QStringLiteral("Opens it"));
        EXPECT_EQ(AccessName(c.control), QString(c.expected).replace("Locks", "Opens"));
    }
}

TEST(AccessNames, ACaptionAboveNamesItsControl)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    edit->move(10, 40);
    forms::CaptionAbove(edit, QStringLiteral("Program Name:"), 1);
    EXPECT_EQ(AccessName(edit), QStringLiteral("Program Name:"));
}

// --- clickable labels and speed buttons -------------------------------------------

TEST(AccessKeys, AClickableLabelIsAButtonToTheKeyboardAndAScreenReader)
{
    QWidget form;
    auto *plain = new forms::TLabel(&form);
    plain->setCaption(QStringLiteral("1.1.8"));
    auto *label = new forms::TLabel(&form);
    label->setCaption(QStringLiteral("Add..."));
    label->move(0, 30);
    forms::MakeClickable(label);
    auto *other = new QPushButton(QStringLiteral("other"), &form);
    other->move(0, 60);
    Activate(&form);

    EXPECT_EQ(AccessOf(plain)->role(), QAccessible::StaticText);
    EXPECT_EQ(AccessName(plain), QStringLiteral("1.1.8"));
    EXPECT_FALSE(Actions(AccessOf(plain)).contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);

    QAccessibleInterface *access = AccessOf(label);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(AccessName(label), QStringLiteral("Add..."));
    ASSERT_FALSE(Actions(access).isEmpty());
    EXPECT_EQ(Actions(access).first(), QAccessibleActionInterface::pressAction());
    // Its text is its name whenever it changes: the clock's is the time.
    label->setCaption(QStringLiteral("12:34:56 PM"));
    EXPECT_EQ(AccessName(label), QStringLiteral("12:34:56 PM"));

    QSignalSpy clicks(label, &forms::TLabel::clicked);
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 0); // not inside the screen reader's request
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);

    // The mouse clicks it without giving it the keyboard; Tab gives it.
    other->setFocus();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(other->hasFocus());
    label->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(label->hasFocus());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(label, key);
    EXPECT_EQ(clicks.count(), 5);
    QTest::keyClick(label, Qt::Key_A);
    EXPECT_EQ(clicks.count(), 5);
}

// The pixels of the border of w as painted, one colour a point.
std::vector<QRgb> Border(QWidget *w)
{
    const QImage image = w->grab().toImage();
    std::vector<QRgb> border;
    for (int x = 0; x < image.width(); ++x)
        border.insert(border.end(), {image.pixel(x, 0), image.pixel(x, image.height() - 1)});
    for (int y = 0; y < image.height(); ++y)
        border.insert(border.end(), {image.pixel(0, y), image.pixel(image.width() - 1, y)});
    return border;
}

TEST(AccessKeys, ASpeedButtonTakesTabAndKeysButNotTheMouse)
{
    QWidget form;
    forms::SetColor(&form, 0x808080); // grey: a frame of white and black shows on it
    auto *button = new forms::TSpeedButton(&form);
    button->resize(15, 15);
    button->setFocusPolicy(Qt::TabFocus);
    auto *other = new QPushButton(QStringLiteral("other"), &form);
    other->move(0, 30);
    Activate(&form);
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    other->setFocus();
    const std::vector<QRgb> atRest = Border(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(other->hasFocus());

    QTest::keyClick(other, Qt::Key_Backtab);
    ASSERT_TRUE(button->hasFocus());
    const std::vector<QRgb> focused = Border(button);
    EXPECT_NE(focused, atRest);
    const auto count = [&focused](QRgb c) { return std::count(focused.begin(), focused.end(), c); };
    EXPECT_GT(count(qRgb(255, 255, 255)), 10) << "the frame's light line";
    EXPECT_GT(count(qRgb(0, 0, 0)), 10) << "the frame's dark dots";

    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(button, key);
    EXPECT_EQ(clicks.count(), 4);
    other->setFocus();
    EXPECT_EQ(Border(button), atRest);
}

// --- the category panels -----------------------------------------------------------

struct PanelAccess : WindowFixture {
    // "Tools", open, with two links; "Games", shut, with one.
    static void WriteCategories()
    {
        WriteConfig([](KVUIOperationClass &m) {
            AddCategory(m, 0, "Tools", 2);
            SetField(m.categories[0].description, "Things to work with");
            m.categories[0].expanded = true;
            AddCategory(m, 1, "Games", 1, ctWebsites);
            SetField(m.categories[1].links[0].path, "https://games.test/");
            m.categories[1].expanded = false;
        });
    }

    static QAccessibleInterface *Panel(TKVGUIForm &form, int c) { return AccessOf(form.CategoryArea->panels[c]); }

    // "role:name:description" of each child of access.
    static QStringList Children(QAccessibleInterface *access)
    {
        QStringList children;
        for (int i = 0; i < access->childCount(); ++i) {
            QAccessibleInterface *child = access->child(i);
            children << QStringLiteral("%1:%2:%3")
                            .arg(child->role())
                            .arg(child->text(QAccessible::Name), child->text(QAccessible::Description));
        }
        return children;
    }
};

TEST_F(PanelAccess, HeadersAndShownLinksAreChildrenOfTheirPanel)
{
    WriteCategories();
    TKVGUIForm form;
    Activate(&form);
    const QString button = QString::number(QAccessible::Button);
    const QString item = QString::number(QAccessible::ButtonDropDown);

    QAccessibleInterface *tools = Panel(form, 0);
    EXPECT_EQ(tools->text(QAccessible::Name), QStringLiteral("Tools"));
    EXPECT_EQ(Children(tools).mid(0, 3),
              QStringList({item + ":Tools:Things to work with", button + ":Tools0:/tmp/Tools0",
                           button + ":Tools1:/tmp/Tools1"}));
    QAccessibleInterface *games = Panel(form, 1);
    EXPECT_EQ(Children(games).mid(0, 1), QStringList({item + ":Games:"})); // shut: no link shown

    // Then the panel's box: its lock box and buttons, named by their hints.
    QAccessibleInterface *box = tools->child(3);
    ASSERT_EQ(tools->childCount(), 4);
    QStringList named;
    for (int i = 0; i < box->childCount(); ++i)
        named << box->child(i)->text(QAccessible::Name);
    named.sort();
    EXPECT_EQ(named, QStringList({"Click to add a link to category: Tools", "Click to delete category: Tools",
                                  "Click to toggle \"Locked Open\" for category: Tools"}));

    // Each child knows its parent and its place; each is where its label is
    // drawn, and is found there.
    TKVPanel *panel = form.CategoryArea->panels[0];
    for (int i = 0; i < tools->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface *child = tools->child(i);
        EXPECT_EQ(child->parent(), tools);
        EXPECT_EQ(tools->indexOfChild(child), i);
        EXPECT_EQ(tools->child(i), child) << "one object for one part";
        const QRect drawn = i == 0   ? panel->header->geometry()
                            : i < 3 ? panel->linkLabels[i - 1]->geometry()
                                    : panel->buttonPanel->geometry();
        EXPECT_EQ(child->rect(), QRect(panel->mapToGlobal(drawn.topLeft()), drawn.size()));
        EXPECT_EQ(tools->childAt(child->rect().center().x(), child->rect().center().y()), child);
    }
}

TEST_F(PanelAccess, TheHeaderOpensAndShutsAndALinkStartsThroughTheirActions)
{
    WriteCategories();
    TKVGUIForm form;
    Activate(&form);
    QAccessibleInterface *games = Panel(form, 1);
    QAccessibleInterface *header = games->child(0);
    EXPECT_TRUE(header->state().expandable);
    EXPECT_FALSE(header->state().expanded);
    EXPECT_TRUE(header->state().collapsed);
    ASSERT_EQ(Actions(header), QStringList{QAccessibleActionInterface::toggleAction()});

    header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.CategoryArea->panels[1]->open);
    EXPECT_TRUE(header->state().expanded);
    ASSERT_EQ(games->childCount(), 3);
    QAccessibleInterface *link = games->child(1);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Games0"));
    ASSERT_EQ(Actions(link), QStringList{QAccessibleActionInterface::pressAction()});

    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(platform::FakeLaunch().calls.empty()); // not inside the request
    QCoreApplication::processEvents();
    ASSERT_EQ(platform::FakeLaunch().calls.size(), 1u);
    EXPECT_EQ(platform::FakeLaunch().calls[0].target, QStringLiteral("https://games.test/"));

    // Shut again, the link is no longer there: its object says so, and its
    // action does nothing.
    header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->state().expanded);
    EXPECT_EQ(games->childCount(), 2);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(games->indexOfChild(link), -1);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::FakeLaunch().calls.size(), 1u);

    // A locked panel shows itself open.
    form.CategoryArea->panels[1]->checkBox->setChecked(true);
    EXPECT_TRUE(header->state().expanded);
}

TEST_F(PanelAccess, TheKeyboardsPlaceIsTheFocusedChild)
{
    WriteCategories();
    TKVGUIForm form;
    Activate(&form);
    TKVPanel *panel = form.CategoryArea->panels[0];
    QAccessibleInterface *tools = Panel(form, 0);
    QTest::keyClick(&form, Qt::Key_Tab);
    ASSERT_TRUE(panel->hasFocus());
    EXPECT_EQ(tools->focusChild(), tools->child(0));
    EXPECT_TRUE(tools->child(0)->state().focused);
    QTest::keyClick(panel, Qt::Key_Down);
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(tools->focusChild(), tools->child(2));
    EXPECT_TRUE(tools->child(2)->state().focused);
    EXPECT_FALSE(tools->child(0)->state().focused);
}

TEST_F(PanelAccess, LinksMakeNoAccessibleObjectsUntilOneAsks)
{
    // A window of two links, then one of a thousand: the second makes no
    // more objects than its panels' own widgets do.
    const auto liveWithWindow = [](int categories, int links) {
        WriteConfig([&](KVUIOperationClass &m) {
            for (int c = 0; c < categories; ++c) {
                AddCategory(m, c, "c" + std::to_string(c), links);
                m.categories[c].expanded = true;
            }
        });
        // What the window before left for later is gone, and what this one
        // starts after its first frame (the tray, the keys) has started, so
        // that both counts hold the same kinds of objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TKVGUIForm form;
        Activate(&form);
        QTest::qWait(400);
        // Every widget's own object, made now: whether an event made one
        // already (a game ball as it is placed) depends on timing.
        QAccessible::queryAccessibleInterface(&form);
        for (QWidget *w : form.findChildren<QWidget *>())
            QAccessible::queryAccessibleInterface(w);
        // The game starts with three to eight balls, at random: no part of
        // what the two windows compare.
        const int balls = static_cast<int>(form.GamePanel->findChildren<TKVShape *>().size());
        // Counted once nothing more comes, however slowly the machine runs.
        int live = LiveAccessObjects();
        for (int settled = -1; settled != live;) {
            settled = live;
            QTest::qWait(100);
            live = LiveAccessObjects();
        }
        // Asked, a panel makes one object for its header and each row.
        QAccessibleInterface *panel = AccessOf(form.CategoryArea->panels[0]);
        for (int i = 0; i < panel->childCount(); ++i)
            panel->child(i);
        EXPECT_EQ(LiveAccessObjects() - live, 1 + links);
        return live - balls;
    };
    const int few = liveWithWindow(1, 2);
    const int many = liveWithWindow(kMaxCategories, kMaxLinks);
    constexpr int kWidgetsOfAPanel = 5; // itself, its box, the lock box, two buttons
    EXPECT_LE(many - few, (kMaxCategories - 1) * kWidgetsOfAPanel);
}

// --- tab orders ----------------------------------------------------------------------

TEST_F(PanelAccess, TabGoesThroughTheCategoriesThenTheWindowFromTopToBottom)
{
    WriteCategories();
    TKVGUIForm form;
    Activate(&form);
    // The clock's name is the time, which may tick during the round.
    Names round = TabRound(form.CategoryArea->panels[0], 21);
    for (std::string &name : round)
        if (QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d( [AP]M)?$"))
                .match(QString::fromStdString(name))
                .hasMatch())
            name = "(the time)";
    EXPECT_EQ(round, Names({"Tools",
                                  "Click to toggle \"Locked Open\" for category: Tools",
                                  "Click to add a link to category: Tools",
                                  "Click to delete category: Tools",
                                  "Games",
                                  "Click to toggle \"Locked Open\" for category: Games",
                                  "Click to add a link to category: Games",
                                  "Click to delete category: Games",
                                  "Connects to the system's default internet connection.",
                                  "Opens the standard Windows XP \"Run\" Dialog.",
                                  "Hides all windows, showing the desktop.",
                                  "Logs off the current user.",
                                  "Restarts the system.",
                                  "Shuts down the system.",
                                  "Add...",
                                  "(the time)",
                                  "Adjust the transparency of the interface.",
                                  "Exit",
                                  "Toggles Auto-Mode",
                                  "Kestrava Configuration",
                                  "Categories"}));
}

struct FormTabs : WindowFixture {
    std::unique_ptr<TKVGUIForm> window;

    void TearDown() override
    {
        window.reset();
        SettingsForm = nullptr;
        WindowFixture::TearDown();
    }

    // The settings form on page, over a category of two members; script
    // runs while it is open.
    void OpenSettings(int page, const std::function<void(TSettingsForm &)> &script)
    {
        WriteConfig([](KVUIOperationClass &m) {
            AddCategory(m, 0, "Tools", 2, ctWebsites);
            m.settings.dockPosition = 4; // the middle of the screen
        });
        window = std::make_unique<TKVGUIForm>();
        SettingsForm = new TSettingsForm(window.get());
        QTimer::singleShot(0, window.get(), [&] {
            Activate(SettingsForm);
            script(*SettingsForm);
            SettingsForm->CancelButton->click();
        });
        window->ShowSettingsPage(page);
    }
};

TEST_F(FormTabs, TheSettingsFormGoesDownEachColumnOfAPageThenToItsFooter)
{
    const Names footer = {"Kestrava Homepage", "OK", "Cancel"};
    const auto withFooter = [&footer](Names page) {
        page.insert(page.end(), footer.begin(), footer.end());
        return page;
    };
    struct Page {
        int number;
        Names order; // from the tabs on
    };
    const Page pages[] = {
        {2, withFooter({"Settings", "Auto-Mode", "Dock Window", "Always On Top", "Auto-Alpha",
                        "Mouse Over Section Resize", "Interface Transparency (Manual Mode):", "Program Name:",
                        // the dock picture is one stop, at its checked place
                        KVUIOperationClass::DockPositionText(4)})},
        {1, withFooter({"Category Editor", "Next category", "Category Name:", "Category Type:", "Category Description:",
                        "Category Colour", "Links Colour", "Add Member", "Show a folder...", "Clear Members", "Member 1 short name",
                        "Member 1 path or URL", "Move member 1 down", "Delete member 1", "Member 2 short name",
                        "Member 2 path or URL", "Move member 2 up", "Delete member 2"})},
        {4, withFooter({"Appearance", "Primary", "Secondary", "Title", "Background", "Cat. Area", "Clock",
                        "Game Panel", "Panels", "Exit Button", "Use Windows Colours", "Show icons", "Title:",
                        "Headings:", "Links:", "Defaults"})},
        {3, withFooter({"About"})},
    };
    for (const Page &page : pages) {
        SCOPED_TRACE(page.number);
        OpenSettings(page.number, [&](TSettingsForm &f) {
            EXPECT_EQ(TabRound(f.PageControl->tabBar(), page.order.size()), page.order);
        });
        window.reset();
    }
}

TEST(DialogTabs, EachDialogGoesThroughItsFieldsAsTheyAreDrawn)
{
    forms::ClearShownMessages();
    // Add a link: a section of several types, with a name and a target, so
    // that every control is in use.
    TAddEntryForm add;
    add.EnsureBuilt();
    add.SectionChoice->addItem(QStringLiteral("Tools"));
    add.SectionTypes[0] = ctMultiple;
    add.SectionChoice->setCurrentIndex(0);
    add.ShortNameEdit->setText(QStringLiteral("Notes"));
    add.URLEdit->setText(QStringLiteral("/usr/bin/notes"));
    Activate(&add);
    EXPECT_EQ(TabRound(add.SectionChoice, 7),
              Names({"Section:", "Short name:", "Type:", "Target/URL:", "Browse", "Cancel", "OK"}));

    auto *run = new TRunDialog(nullptr);
    run->CommandEdit->setText(QStringLiteral("true"));
    Activate(run);
    EXPECT_EQ(TabRound(run->CommandEdit, 3), Names({"Open:", "OK", "Cancel"}));
    EXPECT_EQ(AccessOf(run->CommandEdit)->text(QAccessible::Description), run->PromptLabel->text());
    delete run;

    TImportForm import;
    import.Prepare({{"Office", {}, 0}}, {true}, 3);
    Activate(&import);
    EXPECT_EQ(TabRound(import.ProposalList, 3), Names({import.PromptLabel->text().toStdString(), "Cancel", "OK"}));
    EXPECT_EQ(AccessOf(import.ProposalList)->text(QAccessible::Description), import.NoteLabel->text());

    TMakeUpdateForm maker;
    Activate(&maker);
    EXPECT_EQ(TabRound(maker.InstallFileName, 4),
              Names({"Installer file name:", "Output File:", "Browse", "Save"}));
}

} // namespace
