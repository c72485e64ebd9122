/*
 * Builds and drives the category panels of the main form: a scroll area holds one TKVPanel per
 * category, and each panel paints its header and link rows itself as window-less labels, handing
 * mouse presses, hover and hints to them by hit-testing. A panel's rows come either from the
 * model's links or, for a category bound to a folder, from that folder's current listing. Panels
 * write their open and locked-open flags into the model and then ask the form to refresh its
 * layout, which places every panel again. The area may hold back building panels; their heights
 * are estimated from the model until BuildDeferred makes them. A click on a label can rebuild or
 * retire the panel it sits on, so click paths copy what they need before acting.
 */
#include "CategoryPanels.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "Dialogs.h"
#include "Execute.h"
#include "Forms.h"
#include "KVGUIFormUnit.h"
#include "LaunchPaths.h"
#include "FolderCategories.h"
#include "LinkIcons.h"
#include "PanelAccessible.h"
#include "WindowGeometry.h"

using namespace forms;

// Raised by each panel's constructor and lowered once per panel, by Retire or by the destructor,
// whichever comes first; DeleteCategory takes it as the number of filled category slots.
int PanelCount = 0;

// May return null; callers that reach into the form check first.
TKVGUIForm *PanelsForm()
{
    return KVGUIForm;
}

namespace {

// Height of a header row and of the button box beside it; link rows start below it.
constexpr int kHeaderHeight = 20;
// Holds the delete button, the add button and the check box, each 4 px from the next: with widths
// 15, 15 and 13 they sit at x 40, 21 and 4.
constexpr int kButtonPanelWidth = 59;

// The font of every link row.
QFont LinkFont()
{
    // Used both when labels are made and when LinkRowHeight estimates the rows of panels not built
    // yet, so the estimate and the real rows agree.
    return MakeFont(ModelText(KVOP->appearance.linksFont), 11);
}

// Gives a null pixmap when there is no model or no image list, so the button is left without a
// glyph rather than failing.
QPixmap IconImage(int n)
{
    auto *images = KVOP ? static_cast<TImageList *>(KVOP->iconImages) : nullptr;
    return images ? images->Image(n) : QPixmap();
}

// Does nothing while there is no form; save is passed on as given, true after a click and false
// after a hover change.
void RefreshLayoutOfForm(bool save)
{
    if (TKVGUIForm *form = PanelsForm())
        form->RefreshLayout(save);
}

} // namespace

// --- labels ---------------------------------------------------------------

void TKVClickableLabel::SetBounds(int left, int top, int width, int height)
{
    // Painting the old area before and the new area after the change clears what the label covered
    // and draws where it now is; an explicit width ends any pending measurement.
    Repaint();
    m_widthPending = false;
    m_bounds = QRect(left, top, width, height);
    Repaint();
}

void TKVClickableLabel::Move(int left, int top)
{
    // An unchanged position costs no repaint, which matters because StackLinks moves every row
    // each time it runs.
    if (m_bounds.topLeft() == QPoint(left, top))
        return;
    Repaint();
    m_bounds.moveTo(left, top);
    Repaint();
}

// The width is measured lazily: Fit only marks it pending, so several setters in a row measure the
// caption once, and a label with an icon slot adds kTextIndent to the text's advance.
int TKVClickableLabel::width() const
{
    if (m_widthPending) {
        m_bounds.setWidth(QFontMetrics(m_font).horizontalAdvance(m_caption) +
                          (m_iconSlot ? linkicons::kTextIndent : 0));
        m_widthPending = false;
    }
    return m_bounds.width();
}

void TKVClickableLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    // Fit only changes the size of an auto-sized label; a fixed label keeps its bounds and clips
    // the new caption.
    Fit();
    Repaint();
}

void TKVClickableLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    Fit();
}

void TKVClickableLabel::setFont(const QFont &font)
{
    m_font = font;
    Fit();
    Repaint();
}

void TKVClickableLabel::setFontColour(TColor colour)
{
    m_colour = colour;
    Repaint();
}

// Repaints only on a real change, since SetRow sets this on every row each time a panel is
// rebuilt.
void TKVClickableLabel::setFaint(bool on)
{
    if (m_faint == on)
        return;
    m_faint = on;
    Repaint();
}

// The repaint before the change clears the old area, in case the label grows or shrinks with the
// slot.
void TKVClickableLabel::setIconSlot(bool on)
{
    if (m_iconSlot == on)
        return;
    Repaint();
    m_iconSlot = on;
    Fit();
    Repaint();
}

// The height follows the font and icon slot at once; the width is left pending and measured on the
// next width() call.
void TKVClickableLabel::Fit()
{
    if (!m_autoSize)
        return;
    Repaint();
    m_bounds.setHeight(RowHeight(m_font, m_iconSlot));
    m_widthPending = true;
    Repaint();
}

// Static, so heights can be worked out for panels that are not built yet; with an icon slot the
// row is never shorter than the icon.
int TKVClickableLabel::RowHeight(const QFont &font, bool iconSlot)
{
    const int textHeight = QFontMetrics(font).height();
    return iconSlot ? std::max(textHeight, linkicons::kIconSize) : textHeight;
}

// Labels are no widgets: the panel paints them in paintEvent, so a change here only invalidates
// the panel's area, and a hidden panel needs none.
void TKVClickableLabel::Repaint() const
{
    if (!m_panel || !m_panel->isVisible())
        return;
    // A label whose width is not known yet may reach to the panel's edge.
    m_panel->update(m_widthPending ? QRect(m_bounds.x(), m_bounds.y(), m_panel->width(), m_bounds.height())
                                   : m_bounds);
}

// A faint row is drawn at alpha 110 out of 255 in its colour, the same ink otherwise.
void TKVClickableLabel::Paint(QPainter &p) const
{
    p.setFont(m_font);
    QColor ink = ToQColor(m_colour);
    if (m_faint)
        ink.setAlpha(110);
    p.setPen(ink);
    QRect textArea = geometry();
    if (m_iconSlot) {
        textArea.setLeft(textArea.left() + linkicons::kTextIndent);
        const QIcon icon = Icon();
        if (!icon.isNull()) {
            // Drawn from a pixmap of the screen's own resolution, so that it
            // stays sharp on a scaled screen.
            const QRect at(x(), y() + (height() - linkicons::kIconSize) / 2, linkicons::kIconSize,
                           linkicons::kIconSize);
            p.drawPixmap(at, icon.pixmap(at.size(), p.device()->devicePixelRatioF()));
        }
    }
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

// Rebuilds the font from the current one, restoring bold to its resting state, and passes it
// through setFont so size and repaint follow.
void TKVClickableLabel::Underline(bool on)
{
    QFont f = m_font;
    f.setBold(BoldAtRest());
    f.setUnderline(on);
    setFont(f);
}

void TKVClickableLabel::MouseEnter()
{
    Underline(true);
}

void TKVClickableLabel::MouseLeave()
{
    Underline(false);
}

// The label turns white while held down; its own colour is kept to be restored on release.
void TKVClickableLabel::MouseDown()
{
    m_pressed = true;
    savedFontColour = m_colour;
    setFontColour(0xFFFFFF);
}

// A release with no press on this label is ignored; the colour is restored before Click, since
// Click may destroy the label.
void TKVClickableLabel::MouseUp(bool inside)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    setFontColour(savedFontColour);
    if (inside)
        Click(); // may rebuild the panel, this label included
}

// Locked-open or searching panels ignore the toggle inside ToggleOpen.
void TKVCatHeaderLabel::Click()
{
    m_panel->ToggleOpen();
}

// After starting the link the form is told, with the copied type and target, since the label
// itself may be gone by then.
void TKVLabel::Click()
{
    // Taken first: the start may rebuild the panel, this label included.
    const int startedType = type;
    const QString target = linkTarget;
    if (startedType < 0)
        return; // a line that tells something, such as a folder that is gone
    OpenLink(startedType, target);
    if (TKVGUIForm *form = PanelsForm())
        form->LinkStarted(startedType, target);
}

QIcon TKVLabel::Icon() const
{
    return linkicons::IconFor(type, linkTarget);
}

// --- buttons and the check box ---------------------------------------------

TKVButton::TKVButton(QWidget *parent) : TSpeedButton(parent)
{
    // Clicks leave the keyboard focus where it was, on the panel.
    setFocusPolicy(Qt::TabFocus); // never from a click
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

// Hands the category index to the form, which adds the link; the button itself keeps no state
// beyond that index and type.
void TKVButton::Click()
{
    if (TKVGUIForm *form = PanelsForm())
        form->AddLinkToCategory(categoryIndex);
}

// The area asks for confirmation before anything changes.
void TKVCatDeleteButton::Click()
{
    if (TKVGUIForm *form = PanelsForm())
        form->CategoryArea->DeleteCategory(categoryIndex);
}

TKVCheckBox::TKVCheckBox(QWidget *parent) : QCheckBox(parent)
{
    setFocusPolicy(Qt::TabFocus); // never from a click
    ShowFocusFrame(this);
    SetCheckBoxLook(this);
    // The box's Click also runs when its state is set from code.
    connect(this, &QCheckBox::toggled, this, [this] { Click(); });
}

// The new state goes into the model first, then the form's layout is refreshed and saved; without
// a model the click does nothing.
void TKVCheckBox::Click()
{
    if (!KVOP)
        return;
    KVOP->categories[categoryIndex].lockedOpen = isChecked();
    RefreshLayoutOfForm(true);
}

TKVCatButtonPanel::TKVCatButtonPanel(QWidget *parent, int index, int type)
    : QWidget(parent), categoryIndex(index), categoryType(type)
{
    // Placed at the right edge of the panel and anchored to it, so it follows the panel's width as
    // it changes.
    SetBounds(this, parent->width() - kButtonPanelWidth, 0, kButtonPanelWidth, kHeaderHeight);
    SetAnchors(this, akTop | akRight);
    const QString name = ModelText(KVOP->categories[index].name);

    deleteButton = new TKVCatDeleteButton(this);
    // Centred in the 20 px header: 20 / 2 - 15 / 2 gives y 3.
    SetBounds(deleteButton, width() - 15 - 4, height() / 2 - 15 / 2, 15, 15);
    deleteButton->setGlyph(IconImage(4));

    addButton = new TKVButton(this);
    // Placed 4 px left of the delete button, on the same row.
    SetBounds(addButton, deleteButton->x() - 15 - 4, deleteButton->y(), 15, 15);
    addButton->setGlyph(IconImage(5));

    checkBox = new TKVCheckBox(this);
    // The smaller box centres at 20 / 2 - 13 / 2, y 4, 4 px left of the add button.
    SetBounds(checkBox, addButton->x() - 13 - 4, height() / 2 - 13 / 2, 13, 13);
    // Called only once all three controls exist, as it sets a hint on each.
    NameCategory(name);

    // The delete button is one of TKVButton's kind, so both take the same index and type here.
    for (TKVButton *b : {addButton, static_cast<TKVButton *>(deleteButton)}) {
        b->categoryIndex = index;
        b->categoryType = type;
    }
    checkBox->categoryIndex = index;
    {
        // Construction stores the flag it was given; no layout runs yet.
        QSignalBlocker quiet(checkBox);
        checkBox->setChecked(KVOP->categories[index].lockedOpen);
    }
    SetAnchors(checkBox, akTop | akRight);
}

void TKVCatButtonPanel::NameCategory(const QString &name)
{
    deleteButton->setToolTip("Click to delete category: " + name);
    addButton->setToolTip("Click to add a link to category: " + name);
    checkBox->setToolTip("Click to toggle \"Locked Open\" for category: " + name);
}

void TKVCatButtonPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    // The panel sees no move once the pointer is over its button box, so
    // the header it came from would stay underlined.
    if (auto *panel = qobject_cast<TKVPanel *>(parentWidget()))
        panel->Hover(nullptr);
}

// --- the panel --------------------------------------------------------------

TKVPanel::TKVPanel(QWidget *parent, int index, int count, int type)
    : QWidget(parent), categoryType(type), categoryIndex(index), linkCount(count)
{
    // Open and previously open start equal, so no layout refresh is pending when the panel is
    // made.
    const CategoryRecord &cat = KVOP->categories[index];
    open = previousOpen = cat.expanded;
    setToolTip(ModelText(cat.name));
    setAutoFillBackground(true);

    // The panel lives in the scroll area's content widget, whose parent is the viewport, whose
    // parent is the area; anything else leaves area null.
    auto *area = qobject_cast<TKVParentPanel *>(
        parent->parentWidget() ? parent->parentWidget()->parentWidget() : nullptr);
    int top = 0;
    // The panel starts right under the panel before it, when that one is built.
    if (index > 0 && area && area->panels[index - 1])
        top = area->panels[index - 1]->y() + area->panels[index - 1]->height();
    // A provisional height; ArrangePanel later gives the panel its height from PanelHeight.
    SetBounds(this, 0, top, parent->width(), 22);
    SetAnchors(this, akLeft | akTop | akRight);

    setMouseTracking(true); // hover feedback of the labels
    setFocusPolicy(Qt::TabFocus); // the keyboard goes from category to category
    setAcceptDrops(true);   // files and addresses become links
    // The header starts 10 px wide and is widened by FitHeader once the button box exists, which
    // is why the button box is made first.
    header = new TKVCatHeaderLabel(this);
    header->SetBounds(2, 0, 10, kHeaderHeight);
    header->setFont(MakeFont(ModelText(KVOP->appearance.headingsFont), 16, true));
    header->setCaption(ModelText(cat.name));
    header->setToolTip(ModelText(cat.description));
    header->setFontColour(TColorFromColour(cat.colour));
    header->categoryIndex = index;
    header->type = type;

    buttonPanel = new TKVCatButtonPanel(this, index, type);
    checkBox = buttonPanel->checkBox;
    addButton = buttonPanel->addButton;
    deleteButton = buttonPanel->deleteButton;
    FitHeader();

    const QFont linkFont = LinkFont();
    // linkCount becomes the number of rows, folder rows included, whatever count was passed in.
    const std::vector<Row> rows = RowsOf(index);
    linkCount = static_cast<int>(rows.size());
    ShowAddButton();
    for (int k = 0; k < linkCount; ++k) {
        linkLabels[k] = new TKVLabel(this);
        linkLabels[k]->setFont(linkFont);
        linkLabels[k]->setAutoSize(true);
        SetRow(linkLabels[k], rows[static_cast<std::size_t>(k)], k);
    }
    // Rows are placed only after every label is made and sized, each under the one before.
    StackLinks();
    ++PanelCount;
}

// Header and link labels are plain objects, not child widgets, so the panel deletes them itself;
// empty slots are null.
TKVPanel::~TKVPanel()
{
    if (m_counted)
        --PanelCount;
    delete header;
    for (TKVLabel *label : linkLabels)
        delete label;
}

// The header spans the panel up to the button box, as its anchors would keep it.
void TKVPanel::FitHeader()
{
    // Example: in a 300 px panel the button box is at 241, so a header at x 2 becomes 241 - 2 - 2
    // = 237 px wide.
    header->SetBounds(header->x(), header->y(), buttonPanel->x() - 2 - header->x(), header->height());
}

// The header is marked only when no row holds the mark and no search is on; a change of mark is
// reported to assistive technology either way.
void TKVPanel::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (!m_finding && m_marked < 0)
        SetHeaderMarked(true);
    panelaccess::MarkMoved(this);
}

// During a search the marked row is kept, as the found rows stay on view.
void TKVPanel::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    SetHeaderMarked(false);
    if (!m_finding)
        SetMarked(-1);
}

// SetBounds in the constructor can resize the panel before the header and button box exist, hence
// the check.
void TKVPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (header && buttonPanel)
        FitHeader();
}

// deleteLater, not delete, since a panel is retired from its own delete button's click; the count
// drops now so the area's counting sees it gone at once.
void TKVPanel::Retire()
{
    if (m_counted) {
        --PanelCount;
        m_counted = false;
    }
    hide();
    deleteLater();
}

// Three sources: a bound folder's listing, which gives nothing until it arrives and a single
// message row of type -1 if it failed, or the model's links capped at kMaxLinks. Example: a
// listing with 3 entries shown and 5 more gives 4 rows, the last reading "… 5 more" and opening
// the folder.
std::vector<TKVPanel::Row> TKVPanel::RowsOf(int category)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(RowCountOf(category)));
    const CategoryRecord &cat = KVOP->categories[category];
    const FolderCategories *folders = PanelsForm() ? PanelsForm()->Folders : nullptr;
    if (folders && folders->Bound(category)) {
        // The folder's entries; nothing until the first listing arrives.
        const FolderListing *listing = folders->Listing(category);
        if (!listing)
            return rows;
        if (listing->problem != FolderProblem::None) {
            rows.push_back({listing->problemText, {}, -1, false});
            return rows;
        }
        for (const FolderEntry &entry : listing->shown)
            rows.push_back({entry.name, entry.path, FolderEntryLinkType(entry.kind), true, !FolderEntryOpens(entry.kind)});
        if (listing->more > 0)
            rows.push_back({QStringLiteral("\u2026 %1 more").arg(listing->more),
                            QString::fromStdString(KVOP->folderOf[category]), ctDirectories, false});
        return rows;
    }
    for (int k = 0; k < KVOP->LinkCount(category) && k < kMaxLinks; ++k) {
        const LinkRecord &link = cat.links[k];
        rows.push_back({ModelText(link.name), ModelText(link.path), LaunchTypeOf(cat.type, link.type)});
    }
    return rows;
}

// Must count exactly the rows RowsOf makes, as it sizes unbuilt panels and reserves space.
int TKVPanel::RowCountOf(int category)
{
    const FolderCategories *folders = PanelsForm() ? PanelsForm()->Folders : nullptr;
    if (folders && folders->Bound(category)) {
        const FolderListing *listing = folders->Listing(category);
        if (!listing)
            return 0;
        if (listing->problem != FolderProblem::None)
            return 1;
        return static_cast<int>(listing->shown.size()) + (listing->more > 0 ? 1 : 0);
    }
    return std::min(KVOP->LinkCount(category), kMaxLinks);
}

// The row height any panel would use, known without building one.
int TKVPanel::LinkRowHeight()
{
    return TKVClickableLabel::RowHeight(LinkFont(), KVOP->linkIcons);
}

// The height of a panel not yet built, from the model's flags and row count.
int TKVPanel::HeightOf(int category, int rowHeight)
{
    const CategoryRecord &cat = KVOP->categories[category];
    const int rows = RowCountOf(category);
    return ::PanelHeight(cat.expanded, cat.lockedOpen, rows > 0, rows, rowHeight);
}

// True only while the form has folder categories and this category is bound to one.
bool TKVPanel::ShowsFolder() const
{
    const FolderCategories *folders = PanelsForm() ? PanelsForm()->Folders : nullptr;
    return folders && folders->Bound(categoryIndex);
}

// A folder category's rows are the folder's: it takes no links of its own.
void TKVPanel::ShowAddButton()
{
    addButton->setVisible(!ShowsFolder());
}

// The row's hint is its target; its colour is the category's link colour, and the icon slot
// follows the model's setting.
void TKVPanel::SetRow(TKVLabel *label, const Row &row, int k)
{
    const CategoryRecord &cat = KVOP->categories[categoryIndex];
    label->categoryIndex = categoryIndex;
    label->linkIndex = k;
    label->linkName = row.name;
    label->linkTarget = row.target;
    label->setCaption(row.name);
    label->setToolTip(row.target);
    label->type = row.type;
    label->setFontColour(TColorFromColour(cat.linkColour));
    label->setIconSlot(KVOP->linkIcons);
    label->setFaint(row.faint);
}

// Each row sits 2 px under the one before, 10 px in. Example: header at 0 with height 20 and rows
// 17 high puts rows at 22, 41 and 60. During a search only found rows are stacked, in found order;
// the rest keep their places but are neither painted nor hit.
void TKVPanel::StackLinks()
{
    int y = header->y() + header->height();
    const auto stack = [&y](TKVLabel *label) {
        y += 2;
        label->Move(10, y);
        y += label->height();
    };
    if (m_finding) {
        for (int k : m_foundOrder)
            stack(linkLabels[k]);
        return;
    }
    for (int k = 0; k < linkCount; ++k)
        if (TKVLabel *label = linkLabels[k])
            stack(label);
}

// Rows out of range, without a label, or repeated are dropped. Example: {3, 1, 3, 99} in a panel
// of 5 rows shows row 3 then row 1. A panel with no match is hidden, and a marked row not found
// loses the mark.
void TKVPanel::ShowFound(const std::vector<int> &rows)
{
    m_finding = true;
    m_found.reset();
    m_foundOrder.clear();
    for (int k : rows)
        if (k >= 0 && k < linkCount && linkLabels[k] && !m_found[static_cast<std::size_t>(k)]) {
            m_found.set(static_cast<std::size_t>(k));
            m_foundOrder.push_back(k);
        }
    if (m_marked >= 0 && !RowShown(m_marked))
        SetMarked(-1);
    Hover(nullptr);
    StackLinks();
    setVisible(!m_foundOrder.empty());
    update();
    panelaccess::RowsChanged(this);
}

// Restores every row in its own order, clears marks and hover, and shows the panel again.
void TKVPanel::EndFound()
{
    if (!m_finding)
        return;
    m_finding = false;
    m_found.reset();
    m_foundOrder.clear();
    SetMarked(-1);
    Hover(nullptr);
    StackLinks();
    show();
    update();
    panelaccess::RowsChanged(this);
}

// Outside a search a row counts as shown when its top lies above the panel's bottom, so a folded
// panel shows no rows.
bool TKVPanel::RowShown(int k) const
{
    if (k < 0 || k >= linkCount || k >= kMaxRows || !linkLabels[k])
        return false;
    if (m_finding)
        return m_found[static_cast<std::size_t>(k)];
    return linkLabels[k]->y() < height();
}

std::vector<int> TKVPanel::ShownRows() const
{
    if (m_finding)
        return m_foundOrder;
    std::vector<int> rows;
    for (int k = 0; k < linkCount && k < kMaxRows; ++k)
        if (RowShown(k))
            rows.push_back(k);
    return rows;
}

// A row that is not shown cannot be marked; it becomes -1, no mark.
void TKVPanel::SetMarked(int k)
{
    if (k >= 0 && !RowShown(k))
        k = -1;
    if (k == m_marked)
        return;
    m_marked = k;
    update();
    panelaccess::MarkMoved(this);
}

void TKVPanel::SetHeaderMarked(bool on)
{
    if (on == m_headerMarked)
        return;
    m_headerMarked = on;
    update();
    panelaccess::MarkMoved(this);
}

// Reuses this panel for category index, as DeleteCategory does when it moves panels up. Setting
// the check box here is not blocked, so a changed state refreshes the layout through its Click.
// Labels past the new row count are deleted and their slots cleared; any search ends.
void TKVPanel::RebuildPanel(int index)
{
    const CategoryRecord &cat = KVOP->categories[index];
    categoryIndex = index;
    checkBox->categoryIndex = index;
    checkBox->setChecked(cat.lockedOpen); // runs the box's Click when it changes
    open = previousOpen = cat.expanded;
    categoryType = cat.type;
    setToolTip(ModelText(cat.name));

    header->setCaption(ModelText(cat.name));
    header->setToolTip(ModelText(cat.description));
    header->setFontColour(TColorFromColour(cat.colour));
    header->categoryIndex = index;
    header->type = cat.type;
    buttonPanel->categoryIndex = index;
    buttonPanel->categoryType = cat.type;
    buttonPanel->NameCategory(ModelText(cat.name));
    for (TKVButton *b : {addButton, static_cast<TKVButton *>(deleteButton)}) {
        b->categoryIndex = index;
        b->categoryType = cat.type;
    }

    // A label the mouse is on may be replaced; forget it rather than keep
    // a pointer into what goes.
    m_hovered = m_pressed = nullptr;
    m_marked = -1;
    m_finding = false;
    m_found.reset();
    m_foundOrder.clear();
    const QFont linkFont = LinkFont();
    const std::vector<Row> rows = RowsOf(index);
    linkCount = static_cast<int>(rows.size());
    ShowAddButton();
    int y = header->y() + header->height();
    for (int k = 0; k < kMaxRows; ++k) {
        if (k < linkCount) {
            TKVLabel *label = linkLabels[k];
            if (!label) {
                label = linkLabels[k] = new TKVLabel(this);
                label->setFont(linkFont);
                label->setAutoSize(true);
            }
            SetRow(label, rows[static_cast<std::size_t>(k)], k);
            y += 2;
            label->Move(10, y);
            y += label->height();
        } else if (linkLabels[k]) {
            delete linkLabels[k];
            linkLabels[k] = nullptr;
        }
    }
    update();
    panelaccess::RowsChanged(this);
}

// Every row takes the first label's height; a search shows the panel as open, not locked.
int TKVPanel::PanelHeight() const
{
    const int labelHeight = linkLabels[0] ? linkLabels[0]->height() : 0;
    if (m_finding)
        return ::PanelHeight(true, false, !m_foundOrder.empty(), static_cast<int>(m_foundOrder.size()), labelHeight);
    return ::PanelHeight(open, KVOP->categories[categoryIndex].lockedOpen, linkLabels[0] != nullptr,
                         linkCount, labelHeight);
}

// Walks back past panels a search hid to the nearest shown one and sits 1 px under it; the walk
// stops at a slot without a panel.
void TKVPanel::ArrangePanel()
{
    auto *area = PanelsForm() ? PanelsForm()->CategoryArea : nullptr;
    // Under the panel before it; a search hides the panels it found nothing in.
    int top = 0;
    for (int j = categoryIndex - 1; area && j >= 0; --j) {
        const TKVPanel *prev = area->panels[j];
        if (!prev)
            break;
        if (!prev->isHidden()) {
            top = prev->y() + prev->height() + 1;
            break;
        }
    }
    const int h = PanelHeight();
    if (top != y() || h != height()) {
        SetBounds(this, x(), top, width(), h);
        panelaccess::RowsChanged(this);
    }
    // Buttons are moved only when their place changed, each 4 px from the next at the right edge,
    // as in the constructor.
    if (buttonPanel->x() != width() - buttonPanel->width())
        SetLeft(buttonPanel, width() - buttonPanel->width());
    const int deleteLeft = buttonPanel->width() - deleteButton->width() - 4;
    const int addLeft = deleteLeft - addButton->width() - 4;
    const int boxLeft = addLeft - checkBox->width() - 4;
    if (deleteButton->x() != deleteLeft)
        SetLeft(deleteButton, deleteLeft);
    if (addButton->x() != addLeft)
        SetLeft(addButton, addLeft);
    if (checkBox->x() != boxLeft)
        SetLeft(checkBox, boxLeft);
}

// Locked-open and searching panels do not fold; a panel without rows always stays closed.
void TKVPanel::ToggleOpen()
{
    if (checkBox->isChecked() || m_finding)
        return;
    previousOpen = open;
    open = linkCount < 1 ? false : !open;
    // The flag goes into the model before the layout saves it.
    KVOP->categories[categoryIndex].expanded = open;
    if (open != previousOpen) {
        RefreshLayoutOfForm(true);
        previousOpen = open;
    }
}

// Locked-open panels are held open; an empty panel keeps its state. The layout refresh runs
// without saving.
void TKVPanel::SetHoverOpen(bool wanted)
{
    if (m_finding)
        return; // the search shows what it found, wherever the mouse is
    previousOpen = open;
    if (checkBox->isChecked())
        open = true;
    else if (linkCount > 0 && open != wanted)
        open = wanted;
    KVOP->categories[categoryIndex].expanded = open;
    if (open != previousOpen) {
        RefreshLayoutOfForm(false);
        previousOpen = open;
    }
}

// Only the family changes to the installed one; size, bold and underline stay as they were, and
// rows are restacked for the new heights.
void TKVPanel::ApplyFonts()
{
    QFont hf = header->font();
    hf.setFamily(InstalledFamily(ModelText(KVOP->appearance.headingsFont)));
    header->setFont(hf);
    const QString links = InstalledFamily(ModelText(KVOP->appearance.linksFont));
    for (int k = 0; k < linkCount && k < kMaxRows; ++k)
        if (TKVLabel *label = linkLabels[k]) {
            QFont f = label->font();
            f.setFamily(links);
            label->setFont(f);
        }
    StackLinks();
    update();
}

// Draws a tree line along x 2 from under the header to each shown row, then a line over to the
// row's left edge.
void TKVPanel::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Window));
    // A panel still being built may paint before its header exists.
    if (!header)
        return;
    const QColor ink = ToQColor(header->fontColour());
    p.setPen(ink);
    const std::vector<int> rows = ShownRows();
    QPoint at(2, header->y() + header->height() + 1);
    for (int k : rows) {
        const TKVLabel *label = linkLabels[k];
        const int y = label->y() + label->height() / 2;
        p.drawLine(at, QPoint(2, y));
        p.drawLine(QPoint(2, y), QPoint(label->x() - 1, y));
        at = QPoint(2, y);
    }
    // Frames the button box on its left and bottom.
    if (checkBox) {
        const int x = buttonPanel->x() - 1;
        const int bottom = buttonPanel->y() + buttonPanel->height();
        p.drawLine(x, 0, x, bottom);
        p.drawLine(x, bottom, width(), bottom);
    }
    if (!m_dropMark.isNull())
        p.fillRect(m_dropMark, ink); // where a drop lands
    // The keyboard's place: the marked row on a band of the category's
    // colour, a header in a dotted frame.
    if (RowShown(m_marked)) {
        QColor band = ink;
        band.setAlpha(80);
        const TKVLabel *label = linkLabels[m_marked];
        p.fillRect(QRect(label->x() - 3, label->y(), label->width() + 6, label->height()), band);
    }
    if (m_headerMarked) {
        QPen dots(ink, 1, Qt::DotLine);
        p.setPen(dots);
        p.drawRect(header->geometry().adjusted(0, 0, -1, -1));
    }
    // The header is always painted; a row only when it meets the area being repainted.
    const QRect dirty = e->rect();
    header->Paint(p);
    for (int k : rows) {
        const TKVLabel *label = linkLabels[k];
        if (label->y() <= dirty.bottom() && label->y() + label->height() > dirty.top())
            label->Paint(p);
    }
}

// The header is tested first, then only shown rows, so hidden and unfound rows never react.
TKVClickableLabel *TKVPanel::LabelAt(QPoint p) const
{
    if (header && header->geometry().contains(p))
        return header;
    for (int k : ShownRows())
        if (linkLabels[k]->geometry().contains(p))
            return linkLabels[k];
    return nullptr;
}

// One label at a time is hovered: the old one loses its underline, the new one gets it, and the
// cursor shows a hand only over a label.
void TKVPanel::Hover(TKVClickableLabel *label)
{
    if (label == m_hovered)
        return;
    if (m_hovered)
        m_hovered->MouseLeave();
    m_hovered = label;
    if (label) {
        label->MouseEnter();
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void TKVPanel::mouseMoveEvent(QMouseEvent *e)
{
    Hover(LabelAt(e->position().toPoint()));
}

void TKVPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    Hover(nullptr);
}

// Only the left button presses a label; the label is kept until the release.
void TKVPanel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = LabelAt(e->position().toPoint());
    if (m_pressed)
        m_pressed->MouseDown();
}

// The pressed label is cleared before MouseUp, which may rebuild the panel; the click counts only
// when released over the same label.
void TKVPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    TKVClickableLabel *label = m_pressed;
    m_pressed = nullptr;
    label->MouseUp(LabelAt(e->position().toPoint()) == label);
}

// Lets the hint filter show a header's description or a row's target, kept to that label's area,
// in place of the panel's own hint.
bool TKVPanel::HintAt(QPoint pos, QString &hint, QRect &area) const
{
    const TKVClickableLabel *label = LabelAt(pos);
    if (!label)
        return false;
    hint = label->toolTip();
    area = label->geometry();
    return true;
}

void TKVPanel::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of a double click is no second click, as with the
    // form library's labels: a link starts once, a header folds once.
    e->accept();
}

// --- the area ---------------------------------------------------------------

TKVParentPanel::TKVParentPanel(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(8);
    // The content is not sized by the area: UpdateContentSize sets it from the panels.
    setWidgetResizable(false);
    setToolTip(QStringLiteral("Category Area"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    setWidget(content);
    UpdateContentSize();
}

TKVParentPanel::~TKVParentPanel() = default;

int TKVParentPanel::VertPosition() const
{
    return verticalScrollBar()->value();
}

void TKVParentPanel::SetVertPosition(int y)
{
    verticalScrollBar()->setValue(y);
}

// Wheel deltas pile up until a full notch of 120. Example: 60 then 90 make 150, one notch
// scrolling 8 px up, with 30 left over; a turn the other way first drops the leftover.
void TKVParentPanel::WheelScroll(int delta)
{
    constexpr int kNotch = 120;
    // A turn back the other way starts afresh.
    if ((delta > 0 && m_wheelRest < 0) || (delta < 0 && m_wheelRest > 0))
        m_wheelRest = 0;
    m_wheelRest += delta;
    const int notches = m_wheelRest / kNotch;
    m_wheelRest %= kNotch;
    if (notches != 0)
        SetVertPosition(VertPosition() - notches * verticalScrollBar()->singleStep());
}

// The content is as wide as the viewport and reaches to the bottom of the lowest shown panel, plus
// 1 px and an estimated height for each panel still to come. Anchors are applied after a resize so
// the panels follow the width.
void TKVParentPanel::UpdateContentSize()
{
    QWidget *content = widget();
    int bottom = 0;
    for (const TKVPanel *p : panels)
        if (p && !p->isHidden())
            bottom = std::max(bottom, p->y() + p->height());
    // The panels still to come stack under the last one built.
    if (const std::vector<int> toCome = CategoriesToCome(); !toCome.empty()) {
        const int rowHeight = TKVPanel::LinkRowHeight();
        for (int c : toCome)
            bottom += 1 + TKVPanel::HeightOf(c, rowHeight);
    }
    const QSize size(viewport()->width(), bottom);
    if (content->size() != size) {
        content->resize(size);
        ApplyAnchors(content);
    }
}

void TKVParentPanel::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    UpdateContentSize();
}

// A negative m_deferredFrom means nothing is held back; otherwise each category from it on without
// a panel is still to come.
std::vector<int> TKVParentPanel::CategoriesToCome() const
{
    std::vector<int> categories;
    for (int c = std::max(m_deferredFrom, 0); m_deferredFrom >= 0 && KVOP && c < KVOP->CategoryCount(); ++c)
        if (!panels[c])
            categories.push_back(c);
    return categories;
}

int TKVParentPanel::PanelsToCome() const
{
    return static_cast<int>(CategoriesToCome().size());
}

// m_deferredFrom is cleared first, so the content size, worked out again inside CreatePanel, stops
// counting estimates for panels being made.
void TKVParentPanel::BuildDeferred()
{
    const std::vector<int> toCome = CategoriesToCome();
    m_deferredFrom = -1;
    if (toCome.empty())
        return;
    TKVGUIForm *form = PanelsForm();
    for (int c : toCome) {
        TKVPanel *panel = CreatePanel(c);
        if (form)
            form->DressPanel(panel);
    }
    // In order: each goes under the one before.
    for (int c = toCome.front(); c < KVOP->CategoryCount(); ++c)
        if (panels[c])
            panels[c]->ArrangePanel();
    UpdateContentSize();
}

// Creates the panel in the content widget and records it in its slot before growing the content
// for it.
TKVPanel *TKVParentPanel::CreatePanel(int i)
{
    auto *panel = new TKVPanel(widget(), i, KVOP->LinkCount(i), KVOP->categories[i].type);
    panels[i] = panel;
    panel->show();
    UpdateContentSize();
    return panel;
}

// Builds any held-back panels first, since the move below needs a panel in every slot. Example:
// with 4 panels, deleting 1 copies categories 2, 3 and 4 down into 1, 2 and 3, moves panels 2 and
// 3 into slots 1 and 2 and rebuilds them, and empties slot 3.
void TKVParentPanel::DeleteCategory(int d)
{
    BuildDeferred(); // every category below moves up
    if (!forms::Confirm(PanelsForm(), QStringLiteral("Do you really want to delete this category?"),
                        QStringLiteral("Delete Category")) ||
        !KVOP || d < 0 || d >= PanelCount || !panels[d])
        return; // the program may have closed while the question was open
    // Kept before its slot is overwritten, then retired once the move is done.
    TKVPanel *doomed = panels[d];
    const int count = PanelCount;
    for (int j = d; j < count; ++j) {
        if (j + 1 < kMaxCategories) {
            KVOP->CopyCategory(j, j + 1);
            KVOP->ClearCategory(j + 1);
        } else {
            KVOP->ClearCategory(j);
        }
        if (j + 1 < count) {
            panels[j] = panels[j + 1];
            panels[j]->RebuildPanel(j);
        } else {
            panels[j] = nullptr;
        }
    }
    doomed->Retire();
    UpdateContentSize();
    RefreshLayoutOfForm(true);
}
