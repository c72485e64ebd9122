/*
 * The main configuration dialog, built lazily as four tabs (settings, a category editor,
 * appearance and about) with OK and Cancel below. The editor shows one category of KVOP at a time,
 * CurrentCategory: LoadCategoryFields fills the left column, and up to kMaxLinks TKVCategoryPanel
 * rows, made on demand by RowAt, sit in a scrolling box, or a bound folder's description takes
 * their place. MemberCount holds how many rows each category has in the form, which can run ahead
 * of the model. Leaving a category, by switching or by OK, first validates it with CheckCategory
 * and stores it with WriteBackCategory. Each non-spontaneous show reloads from category 0 and each
 * close through done frees the rows; UpdateCategoryControls is the common refresh after a change
 * and reorders Tab when rows were added.
 */
#include "SettingsFormUnit.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

#include "CategoryTypeDropDown.h"
#include "Dialogs.h"
#include "FontList.h"
#include "LaunchPaths.h"
#include "Forms.h"
#include "MemberRows.h"

using namespace forms;

// Global pointer to the one settings form in use.
TSettingsForm *SettingsForm = nullptr;

namespace {

constexpr TColor kNavy = 0x800000;
const QString kInputError = QStringLiteral("Input Error");

// Tab order of the page control.
enum Tab { tabSettings = 0, tabEditor, tabAppearance, tabAbout };

// Same as the other dialogs' button helper, but with the height given and the caption in Latin-1.
QPushButton *Button(QWidget *parent, const char *caption, int left, int top, int width, int height)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    SetBounds(b, left, top, width, height);
    return b;
}

} // namespace

// Only the title is set here; controls are made by EnsureBuilt on the first SelectPage or show.
TSettingsForm::TSettingsForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kestrava Configuration"));
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::EnsureBuilt()
{
    // PageControl marks the form as built, so later calls return at once.
    if (PageControl)
        return;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    // The tabs take 303 of the 344 pixels; the footer uses the rest.
    setFixedSize(520, 344);

    PageControl = new QTabWidget(this);
    PageControl->setDocumentMode(false);
    SetBounds(PageControl, 0, 0, 520, 303);
    // Made without a parent; addTab reparents each sheet to the tab widget.
    SettingsSheet = new QWidget;
    TabSheet1 = new QWidget;
    AppearanceSheet = new QWidget;
    AboutSheet = new QWidget;
    PageControl->addTab(SettingsSheet, QStringLiteral("Settings"));
    PageControl->addTab(TabSheet1, QStringLiteral("Category Editor"));
    PageControl->addTab(AppearanceSheet, QStringLiteral("Appearance"));
    PageControl->addTab(AboutSheet, QStringLiteral("About"));

    BuildEditorPage();
    BuildSettingsPage();
    BuildAppearancePage();
    BuildAboutPage();
    BuildFooter();
    // Label3 exists only from this point, so the counter text is set once the pages are built.
    ResetCounter();
}

void TSettingsForm::BuildEditorPage()
{
    QWidget *page = TabSheet1;
    BeginDesign(page, QSize(512, 271));
    PrevCatButton = Button(page, "<<", 4, 4, 23, 25);
    CatIndexPanel = new QLabel(QStringLiteral("Category: 1"), page);
    CatIndexPanel->setAlignment(Qt::AlignCenter);
    CatIndexPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SetBounds(CatIndexPanel, 30, 4, 75, 25);
    NextCatButton = Button(page, ">>", 108, 4, 23, 25);
    PrevCatButton->setAccessibleName(QStringLiteral("Previous category"));
    NextCatButton->setAccessibleName(QStringLiteral("Next category"));

    CatNameEdit = new QLineEdit(page);
    LimitToFieldBytes(CatNameEdit, sizeof(CategoryRecord::name) - 1, 20);
    SetBounds(CatNameEdit, 4, 51, 127, 21);
    CaptionAbove(CatNameEdit, QStringLiteral("Category Name:"), 3);
    CatTypeDropDown = new TKVCategoryTypeDropDown(page);
    SetBounds(CatTypeDropDown, 4, 90, 127, 21);
    CaptionAbove(CatTypeDropDown, QStringLiteral("Category Type:"), 1);
    CatDescMemo = new QPlainTextEdit(page);
    CatDescMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CatDescMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CatDescMemo->setTabChangesFocus(true);
    LimitToFieldBytes(CatDescMemo, sizeof(CategoryRecord::description) - 1);
    SetBounds(CatDescMemo, 4, 130, 127, 71);
    CaptionAbove(CatDescMemo, QStringLiteral("Category Description:"), 1);
    // A little wider than drawn: the caption needs 80 pixels in this font.
    CatColourButton = Button(page, "Category Colour", 4, 206, 86, 25);
    CatColorShape = new TShape(page);
    SetBounds(CatColorShape, 93, 209, 38, 21);
    LinksColourButton = Button(page, "Links Colour", 4, 236, 86, 25);
    LinkColorShape = new TShape(page);
    SetBounds(LinkColorShape, 93, 239, 38, 21);

    Panel1 = new QFrame(page);
    static_cast<QFrame *>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetPanelColor(Panel1, ToTColor(palette().color(QPalette::Midlight)));
    // Placed against the right of the 512-pixel page, at 512 - 378 = 134, and anchored right, so
    // it keeps its width while the left column keeps its place.
    SetBounds(Panel1, 512 - 378, 0, 378, 271);
    SetAnchors(Panel1, akTop | akRight | akBottom);
    BeginDesign(Panel1, QSize(378, 271));
    AddLinkButton = Button(Panel1, "Add Member", 3, 4, 75, 25);
    Label3 = new QLabel(Panel1);
    Label3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setFont(MakeFont(QStringLiteral("SF Proverbial Gothic Extended"), 21, true));
    SetFontColor(Label3, kNavy);
    SetBounds(Label3, 81, 4, 106, 25); // the bevel's bounds
    SetAnchors(Label3, akLeft | akTop | akRight);
    ShowFolderButton = Button(Panel1, "Show a folder...", 190, 4, 103, 25);
    SetAnchors(ShowFolderButton, akTop | akRight);
    ClearLinksButton = Button(Panel1, "Clear Members", 296, 4, 79, 25);
    SetAnchors(ClearLinksButton, akTop | akRight);
    TargetBox = new QScrollArea(Panel1);
    TargetBox->setFrameShape(QFrame::NoFrame);
    TargetBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TargetBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content widget keeps the size FitContent gives it; rows are placed in it by absolute
    // coordinates.
    TargetBox->setWidgetResizable(false);
    TargetBox->verticalScrollBar()->setSingleStep(8);
    // Tab goes to the rows' controls (and scrolls them into view), not to
    // the box around them; a click still gives it the keyboard.
    TargetBox->setFocusPolicy(Qt::ClickFocus);
    SetPanelColor(TargetBox->viewport(), 0x808080);
    SetBounds(TargetBox, 1, 32, 376, 232);
    SetAnchors(TargetBox, akLeft | akTop | akRight | akBottom);
    TargetContent = new QWidget;
    SetPanelColor(TargetContent, 0x808080);
    TargetContent->resize(TargetBox->viewport()->width(), 0);
    TargetBox->setWidget(TargetContent);
    // A viewport resize, such as a scroll bar appearing, reaches eventFilter, which refits the
    // rows' widths.
    TargetBox->viewport()->installEventFilter(this);
    FolderLabel = new QLabel(Panel1);
    FolderLabel->setTextFormat(Qt::PlainText);
    FolderLabel->setWordWrap(true);
    FolderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FolderLabel->setMargin(8);
    // Sits over the same area as the member box; ShowFolderOrMembers shows either one or the
    // other.
    SetBounds(FolderLabel, 1, 32, 376, 90);
    SetAnchors(FolderLabel, akLeft | akTop | akRight);
    UnbindFolderButton = Button(Panel1, "Unbind", 8, 126, 75, 25);
    UnbindFolderButton->setAccessibleName(QStringLiteral("Unbind the folder"));
    FolderLabel->hide();
    UnbindFolderButton->hide();
    EndDesign(Panel1);
    EndDesign(page);

    connect(PrevCatButton, &QPushButton::clicked, this, [this] { PrevCatButtonClick(); });
    connect(NextCatButton, &QPushButton::clicked, this, [this] { NextCatButtonClick(); });
    connect(AddLinkButton, &QPushButton::clicked, this, [this] { AddLinkButtonClick(); });
    connect(ClearLinksButton, &QPushButton::clicked, this, [this] { ClearLinksButtonClick(); });
    connect(ShowFolderButton, &QPushButton::clicked, this, [this] { ShowFolderButtonClick(); });
    connect(UnbindFolderButton, &QPushButton::clicked, this, [this] { UnbindFolderButtonClick(); });
    connect(CatNameEdit, &QLineEdit::textEdited, this, [this] { CatNameEditChange(); });
    connect(CatTypeDropDown, &QComboBox::currentIndexChanged, this, [this] { CatTypeComboChange(); });
    connect(CatColourButton, &QPushButton::clicked, this, [this] { CatColourButtonClick(); });
    connect(LinksColourButton, &QPushButton::clicked, this, [this] { LinksColourButtonClick(); });
}

void TSettingsForm::SelectPage(int page)
{
    EnsureBuilt();
    int tab = tabSettings;
    // 1 is the editor, 3 About and 4 Appearance; any other number, 0 and 2 included, shows the
    // settings tab.
    switch (page) {
    case 1:
        tab = tabEditor;
        break;
    case 3:
        tab = tabAbout;
        break;
    case 4:
        tab = tabAppearance;
        break;
    default:
        break;
    }
    if (PageControl->currentIndex() != tab)
        PageControl->setCurrentIndex(tab);
}

const MemberRowMetrics &TSettingsForm::RowMetrics()
{
    if (!m_metricsKnown) {
        // Measured on real controls, so rows take the toolkit's own heights.
        QWidget probe(this);
        probe.setFont(font());
        QLabel caption(QStringLiteral("Short Name:"), &probe);
        QFont bold = caption.font();
        bold.setBold(true);
        caption.setFont(bold);
        QLineEdit edit(&probe);
        TKVCategoryTypeDropDown combo(&probe);
        m_rowMetrics.labelHeight = caption.sizeHint().height();
        // Both label heights come from the bold caption, as the rows' captions and type label are
        // bold.
        m_rowMetrics.typeLabelHeight = caption.sizeHint().height();
        m_rowMetrics.editHeight = edit.sizeHint().height();
        m_rowMetrics.comboHeight = combo.sizeHint().height();
        // Matches the 25-pixel height of the browse button, which is not measured.
        m_rowMetrics.browseHeight = 25;
        m_metricsKnown = true;
    }
    return m_rowMetrics;
}

const QFont &TSettingsForm::MemberNumberFont()
{
    if (!m_numberFontKnown) {
        // Set before fitting, so the fitted font is computed once and then returned as cached.
        m_numberFontKnown = true;
        QFont font(QStringLiteral("SF Proverbial Gothic Extended"));
        font.setPointSize(16);
        font.setBold(true);
        QLabel probe;
        const auto widest = [&probe, &font] {
            probe.setFont(font);
            int width = 0;
            for (int n = 1; n <= kMaxLinks; ++n) {
                probe.setText(QString::number(n));
                width = std::max(width, probe.sizeHint().width());
            }
            return width;
        };
        // Shrinks in half-point steps from 16 until the widest number from 1 to kMaxLinks fits
        // kMemberNumberRoom; at 6 points it stops whether it fits or not.
        while (font.pointSizeF() > 6 && widest() > kMemberNumberRoom)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        m_numberFont = font;
    }
    return m_numberFont;
}

void TSettingsForm::ShowCounter()
{
    // Reads "count / kMaxLinks" for the current category; before the editor page exists there is
    // no label to write.
    if (Label3)
        Label3->setText(QString::number(MemberCount[CurrentCategory]) + QStringLiteral(" / ") +
                        QString::number(kMaxLinks));
}

void TSettingsForm::ResetCounter()
{
    if (Label3)
        Label3->setText(QStringLiteral("0 / ") + QString::number(kMaxLinks));
}

void TSettingsForm::setVisible(bool visible)
{
    // Centred on the screen the main window is on, not over the window,
    // which sits at an edge of it.
    if (visible && !isVisible()) {
        EnsureBuilt();
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        // The available geometry leaves out the screen's reserved areas, such as a panel, so the
        // dialog lands in the usable middle.
        if (screen)
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::setVisible(visible);
}

void TSettingsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring the window, and keep what
    // is being edited; only a show from the program reloads.
    if (!e->spontaneous())
        FormShow();
}

void TSettingsForm::done(int result)
{
    // FormClose runs once per close even if done is entered again while it runs; QDialog::done
    // runs in either case.
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TSettingsForm::LoadCategoryFields(int c)
{
    const CategoryRecord &cat = KVOP->categories[c];
    CatIndexPanel->setText(QStringLiteral("Category: ") + QString::number(c + 1));
    CatNameEdit->setText(ModelText(cat.name));
    CatDescMemo->clear();
    CatDescMemo->setPlainText(ModelText(cat.description));
    CatColorShape->setBrushColor(TColorFromColour(cat.colour));
    LinkColorShape->setBrushColor(TColorFromColour(cat.linkColour));
    // The combo shows nothing for a type IsValidCategoryType rejects; blocking signals keeps the
    // load from running CatTypeComboChange.
    const QSignalBlocker quiet(CatTypeDropDown);
    CatTypeDropDown->setCurrentIndex(KVUIOperationClass::IsValidCategoryType(cat.type) ? cat.type : -1);
    ShowCounter();
    // Shows the rows or the folder, then refreshes the controls.
    ShowFolderOrMembers();
}

void TSettingsForm::ShowFolderOrMembers()
{
    if (!FolderLabel || !KVOP)
        return;
    const std::string &folder = KVOP->folderOf[CurrentCategory];
    const bool bound = !folder.empty();
    TargetBox->setVisible(!bound);
    FolderLabel->setVisible(bound);
    UnbindFolderButton->setVisible(bound);
    if (!bound)
        ShowCounter();
    else
        Label3->setText(QStringLiteral("Folder"));
    if (bound)
        FolderLabel->setText(QStringLiteral("This category shows the folder\n%1\n\nIts entries are its links, kept "
                                            "up to date; they are not edited here.")
                                 .arg(QString::fromStdString(folder)));
    UpdateCategoryControls();
}

void TSettingsForm::ShowFolderButtonClick()
{
    if (!KVOP)
        return;
    QString folder;
    if (!OpenFolderName(this, &folder) || folder.isEmpty() || !KVOP)
        return;
    // Confirmation is asked only when the category has members and is not an untouched new one;
    // declining leaves the category as it was.
    if (MemberCount[CurrentCategory] > 0 && !UntouchedNewCategory() &&
        !Confirm(this, QStringLiteral("The category's members make way for the folder's entries. Go on?"),
                 QStringLiteral("Show a folder")))
        return;
    FreeRows();
    MemberCount[CurrentCategory] = 0;
    ResetCounter();
    // The folder goes into the model at once, unlike the other category fields, which wait for
    // WriteBackCategory.
    KVOP->folderOf[CurrentCategory] = folder.toStdString();
    ShowFolderOrMembers();
}

void TSettingsForm::UnbindFolderButtonClick()
{
    if (!KVOP)
        return;
    KVOP->folderOf[CurrentCategory].clear();
    ShowFolderOrMembers(); // an empty ordinary category; Add Member adds to it
}

TKVCategoryPanel *TSettingsForm::RowAt(int slot)
{
    if (!Rows[slot]) {
        // A new row starts at the current category and marks the Tab order stale, so the next
        // UpdateCategoryControls rebuilds it.
        Rows[slot] = new TKVCategoryPanel(slot, TargetContent, this, CurrentCategory);
        m_tabsStale = true;
    }
    return Rows[slot];
}

void TSettingsForm::OrderTabs()
{
    m_tabsStale = false;
    // Tab goes from the tab bar through the editor's left column and panel buttons, then the rows
    // in slot order, the other pages' controls and the footer.
    std::vector<QWidget *> order = {PageControl->tabBar(), PrevCatButton,  NextCatButton,     CatNameEdit,
                                    CatTypeDropDown,       CatDescMemo,    CatColourButton,   LinksColourButton,
                                    AddLinkButton,         ShowFolderButton,  ClearLinksButton,
                                    UnbindFolderButton};
    for (TKVCategoryPanel *row : Rows)
        if (row)
            row->AppendTabs(order);
    AppendSettingsTabs(order);
    AppendAppearanceTabs(order);
    order.insert(order.end(), {LinkLabel, OKButton, CancelButton});
    SetTabOrder(order);
}

void TSettingsForm::LoadAllRows()
{
    // One repaint for the lot, not one per row.
    TargetBox->setUpdatesEnabled(false);
    for (int slot = 0; slot < kMaxLinks; ++slot)
        RowAt(slot)->LoadRow(CurrentCategory, slot, true, true);
    FitContent();
    TargetBox->setUpdatesEnabled(true);
}

void TSettingsForm::FormShow()
{
    if (!KVOP)
        return;
    OKPressed = false;
    // The home-page address is filled into the link's tooltip on the first show only.
    if (LinkLabel->toolTip().isEmpty())
        LinkLabel->setToolTip(QString::fromStdString(KVUIOperationClass::GetHomePageURL()));
    CurrentCategory = 0;
    // The category's fields load before the rows, because each row's LoadRow reads the category
    // type from CatTypeDropDown.
    LoadCategoryFields(0);
    LoadSettingsPage();
    // Scrolled back to the top before the rows load, so each show starts at the first member.
    TargetBox->verticalScrollBar()->setValue(0);
    LoadAllRows();
    FillFontLists();
    UpdateColourShapes();
    FitRowWidths();
    UpdateCategoryControls();
}

void TSettingsForm::FormClose()
{
    FreeRows();
    // Every category's count is zeroed, so the next show counts from the model again.
    for (int &n : MemberCount)
        n = 0;
    ResetCounter();
    for (TKVFontList *list : {TitleFontCombo, HeadingFontCombo, LinkFontCombo})
        if (list)
            list->clear();
}

void TSettingsForm::FreeRows()
{
    // Deleting a row deletes its controls with it; the slots are nulled so RowAt makes them again
    // when needed.
    for (TKVCategoryPanel *&row : Rows) {
        delete row;
        row = nullptr;
    }
    if (TargetContent)
        TargetContent->resize(TargetContent->width(), 0);
}

void TSettingsForm::FitContent()
{
    int bottom = 0;
    for (TKVCategoryPanel *row : Rows)
        if (row && row->isVisibleTo(TargetContent))
            bottom = std::max(bottom, row->y() + row->height());
    // Rows showing from 0 to a bottom of 150 give a content height of 151.
    TargetContent->resize(TargetBox->viewport()->width(), bottom + 1);
}

void TSettingsForm::FitRowWidths()
{
    if (!TargetBox)
        return;
    FitContent();
    const int width = TargetBox->viewport()->width();
    const int shown = ShownRowCount();
    // Only the leading shown rows are re-placed; a hidden row keeps its old width until it is
    // placed again.
    for (int slot = 0; slot < shown; ++slot)
        if (Rows[slot] && Rows[slot]->width() != width)
            Rows[slot]->PlaceAt(width);
    if (TargetContent->width() != width)
        TargetContent->resize(width, TargetContent->height());
}

int TSettingsForm::EffectiveRowType(int slot) const
{
    const int type = CatTypeDropDown->currentIndex();
    // A ctMultiple category uses the row's own type when the row exists; otherwise the category's
    // type stands, -1 when none is chosen.
    if (type == ctMultiple && Rows[slot])
        return Rows[slot]->TypeDropDown->currentIndex();
    return type;
}

void TSettingsForm::UpdateCategoryControls()
{
    if (!PageControl || !KVOP)
        return;
    // Rows made since the last call get their place in the Tab order here.
    if (m_tabsStale)
        OrderTabs();
    const int count = MemberCount[CurrentCategory];
    const bool prev = CurrentCategory > 0, next = CurrentCategory < kMaxCategories - 1;
    // An arrow disabled under the keyboard focus would hand the focus on to
    // the next control in the tab order, the category's name, with its text
    // selected: the next key would overwrite the name. The other arrow takes
    // the focus instead.
    if (!next && NextCatButton->hasFocus())
        PrevCatButton->setFocus();
    if (!prev && PrevCatButton->hasFocus())
        NextCatButton->setFocus();
    PrevCatButton->setEnabled(prev);
    NextCatButton->setEnabled(next);
    const bool bound = !KVOP->folderOf[CurrentCategory].empty();
    // Add is disabled at kMaxLinks or while a folder is bound; Clear needs at least one member and
    // no folder.
    AddLinkButton->setEnabled(count < kMaxLinks && !bound);
    ClearLinksButton->setEnabled(count > 0 && !bound);
    const bool multiple = CatTypeDropDown->currentIndex() == ctMultiple;
    for (int i = 0; i < count && i < kMaxLinks; ++i) {
        TKVCategoryPanel *row = Rows[i];
        if (!row)
            continue;
        // Only a ctMultiple category lets each member choose its own type.
        row->TypeDropDown->setEnabled(multiple);
        // A row loaded before its category had a type shows none; offered
        // for choice, it starts at "Applications", as the add-link dialog's
        // does, so that no member is stored without a type.
        if (multiple && (row->TypeDropDown->currentIndex() < 0 || row->TypeDropDown->currentIndex() >= ctMultiple)) {
            const QSignalBlocker quiet(row->TypeDropDown);
            row->TypeDropDown->setCurrentIndex(ctApplications);
        }
        const int type = EffectiveRowType(i);
        // Browse is offered only for applications, files and games, the types whose target is a
        // file.
        row->PathBrowseButton->setEnabled(type == ctApplications || type == ctFiles || type == ctGames);
        row->UpButton->setVisible(i > 0);
        // With a count of 3, row 0 shows only Down, row 2 only Up and row 1 both.
        row->DownButton->setVisible(i < count - 1);
    }
}

int TSettingsForm::ShownRowCount() const
{
    int n = 0;
    // Counts slots up to the first row that exists and is hidden; a slot with no row counts as
    // shown, so with no rows at all the result is kMaxLinks.
    while (n < kMaxLinks && (!Rows[n] || Rows[n]->isVisibleTo(TargetContent)))
        ++n;
    return n;
}

bool TSettingsForm::HasIncompleteRows() const
{
    const int shown = ShownRowCount();
    for (int i = 0; i < shown; ++i) {
        const TKVCategoryPanel *row = Rows[i];
        // A shown row whose name or path is empty is incomplete; missing and hidden rows are
        // skipped.
        if (row && row->isVisibleTo(TargetContent) &&
            (row->NameEdit->text().isEmpty() || row->PathEdit->text().isEmpty()))
            return true;
    }
    return false;
}

bool TSettingsForm::IsNewCategory() const
{
    // True when the current slot is the model's first free category.
    return KVOP && CurrentCategory == KVOP->FirstFreeCategory();
}

bool TSettingsForm::UntouchedNewCategory() const
{
    // Exactly one row shown, still incomplete, in the first free category: the state
    // SwitchCategory leaves when it adds an empty row on arrival. PrevCatButtonClick and
    // OKButtonClick then skip the checks, and ShowFolderButtonClick asks no confirmation.
    return ShownRowCount() == 1 && HasIncompleteRows() && IsNewCategory();
}

void TSettingsForm::WriteBackCategory()
{
    CategoryRecord &cat = KVOP->categories[CurrentCategory];
    // ClearCategory resets the whole record, so the open and expanded flags and the folder, which
    // this page does not edit, are saved first and restored after it.
    const bool locked = cat.lockedOpen;
    const bool expanded = cat.expanded;
    const std::string folder = KVOP->folderOf[CurrentCategory];
    KVOP->ClearCategory(CurrentCategory);
    cat.lockedOpen = locked;
    cat.expanded = expanded;
    KVOP->folderOf[CurrentCategory] = folder;
    SetModelText(cat.name, CatNameEdit->text());
    SetModelText(cat.description, CatDescMemo->toPlainText());
    cat.type = CatTypeDropDown->currentIndex();
    cat.colour = ColourFromTColor(CatColorShape->brushColor());
    cat.linkColour = ColourFromTColor(LinkColorShape->brushColor());
    // Each counted member is marked used; a slot without a row gets only the mark.
    for (int i = 0; i < MemberCount[CurrentCategory] && i < kMaxLinks; ++i) {
        LinkRecord &link = cat.links[i];
        if (const TKVCategoryPanel *row = Rows[i]) {
            SetModelText(link.name, row->NameEdit->text());
            SetModelText(link.path, row->PathEdit->text());
            // LinkTypeInCategory decides the stored type from the category's type and the row's
            // choice.
            link.type = LinkTypeInCategory(cat.type, row->TypeDropDown->currentIndex());
        }
        link.used = 1;
    }
}

void TSettingsForm::SwitchCategory(int n)
{
    if (n < 0 || n >= kMaxCategories || !KVOP)
        return;
    // The category being left is stored before CurrentCategory changes.
    WriteBackCategory();
    CurrentCategory = n;
    LoadCategoryFields(n);
    TargetBox->setUpdatesEnabled(false);
    // An empty category with no folder gets its first empty row through AddLinkButtonClick, which
    // also counts it in MemberCount.
    if (MemberCount[n] == 0 && KVOP->folderOf[n].empty())
        AddLinkButtonClick();
    if (!KVOP) {
        TargetBox->setUpdatesEnabled(true);
        return; // the program closed under a message
    }
    // Every slot reloads with the new category, so the rows are all there and show its members.
    for (int slot = 0; slot < kMaxLinks; ++slot)
        RowAt(slot)->LoadRow(n, slot, true, true);
    TargetBox->verticalScrollBar()->setValue(0);
    FitRowWidths();
    TargetBox->setUpdatesEnabled(true);
    UpdateCategoryControls();
}

void TSettingsForm::AddLinkButtonClick()
{
    if (!KVOP)
        return;
    // No new row while any shown row lacks a name or path.
    if (HasIncompleteRows()) {
        Warn(this, QStringLiteral("Please complete the current Category Members before adding more."),
             kInputError);
        return;
    }
    const int c = CurrentCategory;
    if (MemberCount[c] < kMaxLinks) {
        const int k = MemberCount[c];
        TKVCategoryPanel *row = RowAt(k);
        row->LoadRow(c, k, true, true);
        row->show();
        ++MemberCount[c];
        ShowCounter();
        // The content is grown first, so there is room to scroll the new row into view.
        FitContent();
        TargetBox->ensureWidgetVisible(row, 0, 0);
    } else {
        // The button is disabled at 50; a call that still gets here is told why.
        Warn(this, QStringLiteral("There is no room for another member: a category holds at most 50."),
             kInputError);
    }
    FitRowWidths();
    UpdateCategoryControls();
}

void TSettingsForm::ClearLinksButtonClick()
{
    // Only the form's rows and count are cleared; WriteBackCategory later stores the category with
    // no members.
    FreeRows();
    MemberCount[CurrentCategory] = 0;
    ResetCounter();
    UpdateCategoryControls();
}

void TSettingsForm::CatNameEditChange()
{
    // textEdited fires only on typing, so LoadCategoryFields filling the edit does not write the
    // name back.
    if (KVOP)
        SetModelText(KVOP->categories[CurrentCategory].name, CatNameEdit->text());
    UpdateCategoryControls();
}

void TSettingsForm::CatTypeComboChange()
{
    // Also run by each row's type drop-down, so a row's choice refreshes its browse button.
    UpdateCategoryControls();
}

void TSettingsForm::CatColourButtonClick()
{
    TColor chosen = 0;
    // KVOP is checked again after the picker closes, since the model is written only then.
    if (!KVOP ||
        !forms::PickColour(this, TColorFromColour(KVOP->categories[CurrentCategory].colour), &chosen) ||
        !KVOP)
        return;
    KVOP->categories[CurrentCategory].colour = ColourFromTColor(chosen);
    CatColorShape->setBrushColor(chosen);
}

void TSettingsForm::LinksColourButtonClick()
{
    TColor chosen = 0;
    if (!KVOP ||
        !forms::PickColour(this, TColorFromColour(KVOP->categories[CurrentCategory].linkColour), &chosen) ||
        !KVOP)
        return;
    KVOP->categories[CurrentCategory].linkColour = ColourFromTColor(chosen);
    LinkColorShape->setBrushColor(chosen);
    const int shown = ShownRowCount();
    for (int slot = 0; slot < shown; ++slot)
        if (Rows[slot])
            Rows[slot]->LoadRow(-1, -1, true, false);
}

bool TSettingsForm::CheckCategory(const char *incompleteMessage)
{
    // Checks run in this order, name, type, then rows, and only the first failure is reported.
    if (CatNameEdit->text().isEmpty()) {
        Warn(this, QStringLiteral("Please fill in the Category Name field."), kInputError);
        return false;
    }
    if (!KVUIOperationClass::IsValidCategoryType(CatTypeDropDown->currentIndex())) {
        Warn(this, QStringLiteral("Please choose a valid Category Type."), kInputError);
        return false;
    }
    if (HasIncompleteRows()) {
        Warn(this, QString::fromLatin1(incompleteMessage), kInputError);
        return false;
    }
    return true;
}

void TSettingsForm::PrevCatButtonClick()
{
    // An untouched new category may be left backwards without checks; any other must pass
    // CheckCategory.
    if (!UntouchedNewCategory() && !CheckCategory("Please complete the current Category Members."))
        return;
    SwitchCategory(CurrentCategory - 1);
}

void TSettingsForm::NextCatButtonClick()
{
    // Going forward always checks the category, including an untouched new one.
    if (!CheckCategory("Please complete the current Category Members."))
        return;
    // The button is disabled on the last slot; a call that still gets here
    // is told why nothing happens.
    if (CurrentCategory >= kMaxCategories - 1) {
        Warn(this, QStringLiteral("There is no room for another category: Kestrava holds at most 20."),
             kInputError);
        return;
    }
    SwitchCategory(CurrentCategory + 1);
}

void TSettingsForm::OKButtonClick()
{
    if (!KVOP)
        return;
    if (AppNameEdit->text().isEmpty()) {
        Warn(this, QStringLiteral("Please enter a Program Name."), kInputError);
        // SelectPage maps 2 onto the settings tab.
        SelectPage(2);
        return;
    }
    // An untouched new category is neither checked nor stored, so its empty row is not saved as a
    // member.
    if (!UntouchedNewCategory()) {
        if (!CheckCategory("Please complete the current Category Members before continuing.")) {
            SelectPage(1);
            return;
        }
        WriteBackCategory();
    }
    StorePages();
    OKPressed = true;
    accept();
}

void TSettingsForm::CancelButtonClick()
{
    OKPressed = false;
    reject();
}

bool TSettingsForm::eventFilter(QObject *watched, QEvent *e)
{
    if (LinkLabel && watched == LinkLabel &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        const auto *m = static_cast<QMouseEvent *>(e);
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton)
            LinkLabelMouseDown();
        else if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton)
            LinkLabelMouseUp(); // the label then clicks, unless the press was dragged off it
    }
    if (TargetBox && watched == TargetBox->viewport() && e->type() == QEvent::Resize)
        FitRowWidths();
    // Events are passed on in every case; nothing is consumed here.
    return QDialog::eventFilter(watched, e);
}
