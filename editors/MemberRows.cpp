/*
 * Builds and drives one editor row for each link slot of the settings form's current category:
 * name and path edits with bold captions, a browse button, the member's number, a type drop-down,
 * and small up, down and delete buttons. Typing writes straight into KVOP's LinkRecord at the
 * row's LinkIndex in the form's CurrentCategory, and LoadRow copies the model back into the
 * controls and decides whether the row is shown. Moving and deleting change the model first, then
 * reload the affected rows from it and have the form refresh its counter and controls. Each child
 * control carries the row's LinkIndex, which LoadRow keeps in step with the row's own.
 */
#include "MemberRows.h"

#include <algorithm>

#include <QLabel>

#include "CategoryTypeDropDown.h"
#include "Dialogs.h"
#include "Forms.h"
#include "SettingsFormUnit.h"

using namespace forms;

namespace {

constexpr TColor kRowText = 0x1E1E1E; // red, green and blue 30

// Indexes through the form's CurrentCategory, not the row's CategoryIndex; KVOP must be non-null,
// so callers check it first.
LinkRecord &LinkOf(const TSettingsForm *form, int index)
{
    return KVOP->categories[form->CurrentCategory].links[index];
}

} // namespace

// Only ctFiles gets the all-files filter; any other type, including ones whose browse is disabled,
// gets the executables one.
QString BrowseFilterFor(int linkType)
{
    // The open-file dialog shows "Executables" as the files the user may
    // start: those with the execute bit, and desktop entries.
    return linkType == ctFiles ? QStringLiteral("All Files (*.*)|*.*")
                               : QStringLiteral("Executables (*.exe)|*.exe");
}

TKVLabeledEdit::TKVLabeledEdit(QWidget *parent, const QString &caption) : QLineEdit(parent)
{
    // The caption is made on the edit's parent, not on the edit, so the row's LayOut can place it
    // beside the edit as a sibling.
    EditLabel = new QLabel(caption, parent);
    EditLabel->setTextFormat(Qt::PlainText);
    QFont bold = EditLabel->font();
    bold.setBold(true);
    EditLabel->setFont(bold);
    EditLabel->setBuddy(this);
    SetFontColor(this, kRowText);
}

TKVNameLabeledEdit::TKVNameLabeledEdit(QWidget *parent, TSettingsForm *form)
    : TKVLabeledEdit(parent, QStringLiteral("Short Name:"))
{
    // One byte less than the field, which ends in a NUL.
    LimitToFieldBytes(this, sizeof(LinkRecord::name) - 1);
    // textEdited is emitted only for the user's own edits, not for setText, so LoadRow filling the
    // edit does not write back. LinkIndex is read when the edit happens, so after a move the edit
    // writes to its new slot.
    connect(this, &QLineEdit::textEdited, this, [this, form](const QString &text) {
        if (KVOP)
            SetModelText(LinkOf(form, LinkIndex).name, text);
    });
}

TKVURLLabeledEdit::TKVURLLabeledEdit(QWidget *parent, TSettingsForm *form)
    : TKVLabeledEdit(parent, QStringLiteral("Path/URL:"))
{
    // Same rule as the name edit, for the path field.
    LimitToFieldBytes(this, sizeof(LinkRecord::path) - 1);
    connect(this, &QLineEdit::textEdited, this, [this, form](const QString &text) {
        if (KVOP)
            SetModelText(LinkOf(form, LinkIndex).path, text);
    });
}

TKVSpecialPanelButton::TKVSpecialPanelButton(QWidget *parent, const QString &hint, int image)
    : TSpeedButton(parent)
{
    // Tab focus only, so a mouse click on a small button does not take the focus from the edit
    // being typed in.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(hint);
    resize(15, 15);
    auto *images = KVOP ? static_cast<TImageList *>(KVOP->iconImages) : nullptr;
    // Without an image list or with an index past its end, the button keeps only its tooltip.
    if (images && image < images->Count())
        setGlyph(images->Image(image));
}

TKVPanelUpButton::TKVPanelUpButton(QWidget *parent)
    : TKVSpecialPanelButton(parent, QStringLiteral("Click to move this link upwards."), 0)
{
}

TKVPanelDownButton::TKVPanelDownButton(QWidget *parent)
    : TKVSpecialPanelButton(parent, QStringLiteral("Click to move this link downwards."), 1)
{
}

TKVPanelDeleteButton::TKVPanelDeleteButton(QWidget *parent)
    : TKVSpecialPanelButton(parent, QStringLiteral("Click to delete this link."), 4)
{
}

// The row takes the link colour; its captions and number keep their
// designed dark text where that reads on it, and turn light on a dark one.
void TKVCategoryPanel::ApplyRowColour(TColor colour)
{
    SetPanelColor(this, colour);
    const TColor text = ReadableTextColor(kRowText, colour);
    for (QWidget *caption : {static_cast<QWidget *>(NameEdit->EditLabel), static_cast<QWidget *>(PathEdit->EditLabel),
                             static_cast<QWidget *>(TypeLabel), static_cast<QWidget *>(NumberLabel)})
        SetFontColor(caption, text);
}

TKVCategoryPanel::TKVCategoryPanel(int linkIndex, QWidget *parent, TSettingsForm *form, int category)
    : QWidget(parent), LinkIndex(linkIndex), CategoryIndex(category), m_form(form)
{
    // Stays hidden until LoadRow or AddLinkButtonClick decides it should show.
    hide();

    NameEdit = new TKVNameLabeledEdit(this, form);
    NameEdit->LinkIndex = linkIndex;
    PathBrowseButton = new TKVCategoryPanelButton(QStringLiteral("Browse"), this);
    PathBrowseButton->LinkIndex = linkIndex;
    PathBrowseButton->setFont(DialogFont());
    SetFontColor(PathBrowseButton, kRowText);
    PathEdit = new TKVURLLabeledEdit(this, form);
    PathEdit->LinkIndex = linkIndex;

    NumberLabel = new QLabel(QString::number(linkIndex + 1), this);
    // The number font is shared by every row and fitted once by the form, so all numbers keep one
    // size.
    NumberLabel->setFont(form->MemberNumberFont());
    SetFontColor(NumberLabel, kRowText);

    DeleteButton = new TKVPanelDeleteButton(this);
    DownButton = new TKVPanelDownButton(this);
    UpButton = new TKVPanelUpButton(this);
    for (TKVSpecialPanelButton *b :
         {static_cast<TKVSpecialPanelButton *>(DeleteButton),
          static_cast<TKVSpecialPanelButton *>(DownButton), static_cast<TKVSpecialPanelButton *>(UpButton)})
        b->LinkIndex = linkIndex;

    TypeDropDown = new TKVCategoryTypeDropDown(this);
    TypeDropDown->RemoveMultiple();
    TypeLabel = new QLabel(QStringLiteral("Link Type:"), this);
    // Takes the bold font of the name caption so that all three captions match.
    TypeLabel->setFont(NameEdit->EditLabel->font());
    TypeLabel->setBuddy(TypeDropDown);
    // The names are set before the first layout and again by LoadRow whenever the number changes.
    NameControls();
    ApplyRowColour(TColorFromColour(KVOP->categories[form->CurrentCategory].linkColour));

    connect(PathBrowseButton, &QPushButton::clicked, this, [this] { PathBrowseButtonClick(); });
    connect(UpButton, &QAbstractButton::clicked, this, [this] { UpButtonClick(); });
    connect(DownButton, &QAbstractButton::clicked, this, [this] { DownButtonClick(); });
    connect(DeleteButton, &QAbstractButton::clicked, this, [this] { DeleteButtonClick(); });
    // A row's type choice refreshes the form's category controls, such as whether this row's
    // browse is enabled.
    connect(TypeDropDown, &QComboBox::currentIndexChanged, form, [form] { form->CatTypeComboChange(); });

    // Anchors are set after the first placement, so the row stretches from the width it was placed
    // at.
    PlaceAt(parent->width());
    SetAnchors(this, akLeft | akTop | akRight);
    form->ShowCounter();
}

void TKVCategoryPanel::NameControls()
{
    const QString n = QString::number(LinkIndex + 1);
    // For slot 0 this gives "Member 1 short name", matching the number drawn on the row.
    NameEdit->setAccessibleName(QStringLiteral("Member %1 short name").arg(n));
    TypeDropDown->setAccessibleName(QStringLiteral("Member %1 link type").arg(n));
    PathEdit->setAccessibleName(QStringLiteral("Member %1 path or URL").arg(n));
    PathBrowseButton->setAccessibleName(QStringLiteral("Browse for member %1").arg(n));
    UpButton->setAccessibleName(QStringLiteral("Move member %1 up").arg(n));
    DownButton->setAccessibleName(QStringLiteral("Move member %1 down").arg(n));
    DeleteButton->setAccessibleName(QStringLiteral("Delete member %1").arg(n));
}

void TKVCategoryPanel::AppendTabs(std::vector<QWidget *> &order) const
{
    order.insert(order.end(), {NameEdit, TypeDropDown, PathEdit, PathBrowseButton, UpButton, DownButton, DeleteButton});
}

void TKVCategoryPanel::PlaceAt(int width)
{
    // The top depends only on the slot and the row height, so a row keeps its place whichever
    // other rows are shown.
    const int height = LayoutMemberRow(m_form->RowMetrics()).height;
    SetBounds(this, 0, MemberRowTop(LinkIndex, height), width, height);
    LayOut();
}

void TKVCategoryPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    LayOut(); // the box's scroll bar came or went
}

void TKVCategoryPanel::LayOut()
{
    MemberRowMetrics m = m_form->RowMetrics();
    m.rowWidth = width();
    const QSize number = NumberLabel->sizeHint();
    // The number's measured size goes into the layout, which is why LoadRow lays the row out again
    // when the number's digits change.
    m.numberWidth = number.width();
    m.numberHeight = number.height();
    const MemberRowLayout r = LayoutMemberRow(m);
    const auto place = [](QWidget *w, const EditorRect &g) {
        w->setGeometry(g.left, g.top, g.width, g.height);
    };
    place(NameEdit, r.nameEdit);
    place(NameEdit->EditLabel, r.nameLabel);
    place(PathEdit, r.pathEdit);
    place(PathEdit->EditLabel, r.pathLabel);
    place(PathBrowseButton, r.browse);
    place(NumberLabel, r.number);
    place(DeleteButton, r.deleteButton);
    place(DownButton, r.downButton);
    place(UpButton, r.upButton);
    place(TypeDropDown, r.typeDropDown);
    place(TypeLabel, r.typeLabel);
}

void TKVCategoryPanel::LoadRow(int category, int index, bool applyColour, bool loadText)
{
    // LoadRow(-1, -1, false, true), as used after a move, keeps the row's slot and category and
    // reloads only the text.
    if (index != -1)
        LinkIndex = index;
    if (category != -1)
        CategoryIndex = category;
    const CategoryRecord &cat = KVOP->categories[CategoryIndex];
    const LinkRecord &link = cat.links[LinkIndex];
    if (loadText) {
        NameEdit->setText(ModelText(link.name));
        PathEdit->setText(ModelText(link.path));
        // The start of long names and paths is shown rather than their end.
        NameEdit->setCursorPosition(0);
        PathEdit->setCursorPosition(0);
    }
    if (applyColour)
        ApplyRowColour(TColorFromColour(cat.linkColour));
    NameEdit->LinkIndex = PathEdit->LinkIndex = LinkIndex;
    PathBrowseButton->LinkIndex = LinkIndex;
    DeleteButton->LinkIndex = DownButton->LinkIndex = UpButton->LinkIndex = LinkIndex;
    const QString number = QString::number(LinkIndex + 1);
    if (NumberLabel->text() != number) {
        NumberLabel->setText(number);
        NameControls();
        LayOut();
    }
    {
        const QSignalBlocker quiet(TypeDropDown);
        const int categoryType = m_form->CatTypeDropDown->currentIndex();
        // The type shown follows the category type on the form's drop-down, not the model: a
        // ctMultiple category shows the link's own type, any other shows the category's type.
        // Blocking signals keeps loading from running the form's CatTypeComboChange.
        TypeDropDown->setCurrentIndex(categoryType == ctMultiple ? link.type : categoryType);
    }
    // Members counted by the form stay in view: one added since the category
    // was last stored is not marked used in the model yet.
    const int n =
        std::max(KVOP->LinkCount(m_form->CurrentCategory), m_form->MemberCount[m_form->CurrentCategory]);
    // An empty category offers one empty row; one that shows a folder none.
    const bool showsFolder = !KVOP->folderOf[m_form->CurrentCategory].empty();
    // With n = 3, slots 0 to 2 show and the rest hide; with n = 0 and no folder, slot 0 shows as
    // one empty row.
    setVisible(n > LinkIndex || (LinkIndex == 0 && n == 0 && !showsFolder));
}

void TKVCategoryPanel::MoveTo(int otherIndex)
{
    const int c = m_form->CurrentCategory;
    // Only the member-slot range is checked, so Up on slot 0 gives -1 and returns at once.
    if (otherIndex < 0 || otherIndex >= kMaxLinks)
        return;
    KVUIOperationClass::SwapLinks(KVOP->categories[c].links[LinkIndex],
                                  KVOP->categories[c].links[otherIndex]);
    // Each row reloads from the model at its own slot, so after the swap this row shows what was
    // at otherIndex; the colour is left as it is.
    LoadRow(-1, -1, false, true);
    // The other slot may never have had a row made; then only this one reloads.
    if (TKVCategoryPanel *other = m_form->Rows[otherIndex])
        other->LoadRow(-1, -1, false, true);
    // Refreshed because the up and down buttons' visibility depends on each row's position in the
    // count.
    m_form->UpdateCategoryControls();
}

void TKVCategoryPanel::UpButtonClick()
{
    MoveTo(LinkIndex - 1);
}

void TKVCategoryPanel::DownButtonClick()
{
    MoveTo(LinkIndex + 1);
}

void TKVCategoryPanel::DeleteButtonClick()
{
    const int c = m_form->CurrentCategory;
    KVOP->DeleteLink(c, LinkIndex);
    // The form's count is taken from the model after the delete, so it matches the model's links
    // from then on.
    m_form->MemberCount[c] = KVOP->LinkCount(c);
    for (int slot = 0; slot < kMaxLinks; ++slot)
        m_form->RowAt(slot)->LoadRow(-1, -1, false, true);
    m_form->ShowCounter();
    m_form->FitRowWidths();
    m_form->UpdateCategoryControls();
}

void TKVCategoryPanel::PathBrowseButtonClick()
{
    // The form's EffectiveRowType decides the filter, so a ctMultiple category browses by this
    // row's own type.
    const int type = m_form->EffectiveRowType(LinkIndex);
    QString file;
    // KVOP is checked after the dialog closes, since it is read only once the user has picked a
    // file.
    if (!OpenFileName(m_form, BrowseFilterFor(type), &file) || !KVOP)
        return;
    SetModelText(LinkOf(m_form, LinkIndex).path, file);
    // Read back from the model, so the edit shows the path as the field holds it; setText does not
    // emit textEdited, so it is not written a second time.
    PathEdit->setText(ModelText(LinkOf(m_form, LinkIndex).path));
}
