/*
 * A modal dialog that gathers one new link: the section it goes in, a short name, a link type and
 * a target. Prepare, Prefill and the first show build the controls once through EnsureBuilt, so a
 * caller runs Prepare (sections from KVOP, the clicked one selected, edits cleared), may then run
 * Prefill, and shows the dialog. Every edit, choice and browse ends in UpdateAddEntryState, which
 * hands a snapshot of the inputs to the free function ::UpdateAddEntryState and applies its result
 * to OK, the type drop-down and Browse. SectionTypes holds the categories' types as copied at
 * Prepare, and the link's type is derived from it together with the type drop-down.
 */
#include "AddEntryFormUnit.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "AddEntryState.h"
#include "CategoryTypeDropDown.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "MemberRows.h"

using namespace forms;

// Cleared by the destructor when it still points at the dialog being destroyed, so it is not left
// pointing at a deleted form.
TAddEntryForm *AddEntryForm = nullptr;

namespace {

// EnsureBuilt resizes to this before placing anything, and setFixedSize keeps it, so the designed
// x positions below are measured against it.
constexpr int kClientWidth = 306;
// The model's fields end in a NUL: 49 and 1999 bytes of text.
constexpr int kShortNameChars = 49;
// Passed both to LimitToFieldBytes for typing and to EncodeModelText in Prefill, so text set from
// either side meets the same byte limit.
constexpr int kTargetChars = 1999;
// The least room between a caption and the control it names.
constexpr int kCaptionGap = 6;

// UpdateAddEntryState appends the current section's text; with no section selected the combo's
// current text is empty and the title is this prefix alone.
const QString kCaption = QStringLiteral("Add link to section: ");

// Only the position is set here, with a zero size; the size is left to the label's auto-size,
// which the caption-shift step in EnsureBuilt then reads.
TLabel *MakeLabel(QWidget *parent, const QString &caption, int left, int top)
{
    auto *label = new TLabel(parent);
    label->setCaption(caption);
    SetBounds(label, left, top, 0, 0);
    label->setAutoSize(true);
    return label;
}

// Every button is 25 pixels high; only position and width vary.
QPushButton *MakeButton(QWidget *parent, const QString &caption, int left, int top, int width)
{
    auto *button = new QPushButton(caption, parent);
    SetBounds(button, left, top, width, 25);
    return button;
}

// A label beside its control sits on the control's middle line.
void CentreOn(QWidget *label, const QWidget *control)
{
    // Integer halves: a control at y 33 and 21 high with a label 15 high gives 33 + 10 - 7 = 36.
    SetTop(label, control->y() + control->height() / 2 - label->height() / 2);
}

} // namespace

// Every SectionTypes slot starts as ctUnused, so LinkType and the state logic see no type until
// Prepare copies the model's; no controls are made here.
TAddEntryForm::TAddEntryForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    for (int &type : SectionTypes)
        type = ctUnused;
    setWindowTitle(kCaption);
}

TAddEntryForm::~TAddEntryForm()
{
    if (AddEntryForm == this)
        AddEntryForm = nullptr;
}

void TAddEntryForm::EnsureBuilt()
{
    // SectionChoice doubles as the "built" marker, so repeated calls from Prepare, Prefill and
    // setVisible build only once.
    if (SectionChoice)
        return;
    // Set before any child exists, so the children inherit it and the auto-sized captions are
    // measured in this font by the shift step below.
    setFont(DialogFont());
    // The width first: anchored controls measure their distance from the
    // right edge of the finished dialog.
    resize(kClientWidth, height());

    LinkSectionLabel = MakeLabel(this, QStringLiteral("Section:"), 7, 10);
    SectionChoice = new QComboBox(this);
    SetBounds(SectionChoice, 73, 7, 127, 21);
    LinkNameLabel = MakeLabel(this, QStringLiteral("Short name:"), 7, 36);
    ShortNameEdit = new QLineEdit(this);
    LimitToFieldBytes(ShortNameEdit, kShortNameChars);
    SetBounds(ShortNameEdit, 73, 33, 225, 21);
    LinkTypeLabel = MakeLabel(this, QStringLiteral("Type:"), 7, 64);
    LinkURLLabel = MakeLabel(this, QStringLiteral("Target/URL:"), 7, 89);
    URLEdit = new QLineEdit(this);
    LimitToFieldBytes(URLEdit, kTargetChars);
    SetBounds(URLEdit, 7, 109, 291, 21);
    BrowseButton = MakeButton(this, QStringLiteral("Browse"), 6, 140, 74);
    CancelButton = MakeButton(this, QStringLiteral("Cancel"), 143, 140, 75);
    AddEntryOK = MakeButton(this, QStringLiteral("OK"), 224, 140, 75);
    // Enter presses OK while it is enabled.
    AddEntryOK->setDefault(true);

    // The dialog was drawn for a narrower font than the one standing in for
    // it here. Rather than run under their controls, they push the
    // column of controls right; the name edit keeps its right edge.
    int captionsRight = 0;
    // Only the three captions that sit beside a control are measured; the URL caption sits above
    // its edit and takes no part.
    for (const QWidget *label : {LinkSectionLabel, LinkNameLabel, LinkTypeLabel})
        captionsRight = std::max(captionsRight, label->x() + label->width());
    // For example, if the widest caption ends at 70, 70 + 6 - 73 = 3: the section combo moves to
    // 76 and the name edit to 76 with width 222, keeping its right edge at 298. A caption ending
    // at 60 gives a negative value, clamped to 0, so nothing moves left.
    const int shift = std::max(0, captionsRight + kCaptionGap - SectionChoice->x());
    SetLeft(SectionChoice, SectionChoice->x() + shift);
    SetBounds(ShortNameEdit, ShortNameEdit->x() + shift, ShortNameEdit->y(), ShortNameEdit->width() - shift,
              ShortNameEdit->height());

    // Made after the shift so it copies the section combo's final left and width; its top of 0 is
    // replaced by the row loop below.
    TypeChoice = new TKVCategoryTypeDropDown(this);
    TypeChoice->RemoveMultiple();
    TypeChoice->setCurrentIndex(0);
    SetBounds(TypeChoice, SectionChoice->x(), 0, SectionChoice->width(), 21);

    // The designed gap between the first two rows spaces every row, so the
    // dialog keeps its proportions whatever height the labels' font gives.
    const int g = ShortNameEdit->y() - (SectionChoice->y() + SectionChoice->height());
    SetTop(SectionChoice, g);
    QWidget *previous = SectionChoice;
    // Each top is taken from the previous control's new position, so this list must stay in the
    // order the rows appear on screen.
    for (QWidget *w :
         std::initializer_list<QWidget *>{ShortNameEdit, TypeChoice, LinkURLLabel, URLEdit, BrowseButton}) {
        SetTop(w, previous->y() + previous->height() + g);
        previous = w;
    }
    // OK and Cancel share Browse's row.
    SetTop(AddEntryOK, BrowseButton->y());
    SetTop(CancelButton, BrowseButton->y());
    // Captions are centred only after every control has its final top, since CentreOn reads the
    // control's y.
    CentreOn(LinkSectionLabel, SectionChoice);
    CentreOn(LinkNameLabel, ShortNameEdit);
    CentreOn(LinkTypeLabel, TypeChoice);
    SetAnchors(LinkURLLabel, akLeft | akTop | akRight);
    SetAnchors(URLEdit, akLeft | akTop | akRight);
    // The bottom margin equals one row gap, so the height follows the font's label heights.
    setFixedSize(kClientWidth, CancelButton->y() + CancelButton->height() + g);

    // Each caption names its control; Tab follows the rows, not the order
    // the controls were made in.
    const std::pair<TLabel *, QWidget *> captions[] = {{LinkSectionLabel, SectionChoice},
                                                       {LinkNameLabel, ShortNameEdit},
                                                       {LinkTypeLabel, TypeChoice},
                                                       {LinkURLLabel, URLEdit}};
    for (auto [caption, control] : captions)
        caption->setBuddy(control);
    SetTabOrder({SectionChoice, ShortNameEdit, TypeChoice, URLEdit, BrowseButton, CancelButton, AddEntryOK});

    connect(SectionChoice, &QComboBox::currentIndexChanged, this, &TAddEntryForm::SectionChoiceChange);
    connect(ShortNameEdit, &QLineEdit::textChanged, this, &TAddEntryForm::ShortNameEditChange);
    connect(URLEdit, &QLineEdit::textChanged, this, &TAddEntryForm::URLEditChange);
    // The type drop-down reuses the name handler, which like the other handlers only calls
    // UpdateAddEntryState.
    connect(TypeChoice, &QComboBox::currentIndexChanged, this, &TAddEntryForm::ShortNameEditChange);
    connect(BrowseButton, &QPushButton::clicked, this, &TAddEntryForm::BrowseButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TAddEntryForm::CancelButtonClick);
    connect(AddEntryOK, &QPushButton::clicked, this, &TAddEntryForm::AddEntryOKClick);
}

// A clickedCategory below 0 or at or past the model's count selects nothing (index -1), which
// InputComplete treats as incomplete; with no KVOP the count is 0 and the list stays empty.
void TAddEntryForm::Prepare(int clickedCategory)
{
    EnsureBuilt();
    const int count = KVOP ? KVOP->CategoryCount() : 0;
    {
        // One update once the list is whole, not one per entry on the way.
        const QSignalBlocker blocker(SectionChoice);
        SectionChoice->clear();
        for (int c = 0; c < kMaxCategories; ++c) {
            // Every slot is rewritten, those past count as ctUnused, and items are added for each
            // c below count with none skipped, so a combo index equals its category index in the
            // model.
            SectionTypes[c] = c < count ? KVOP->categories[c].type : ctUnused;
            if (c < count)
                SectionChoice->addItem(ModelText(KVOP->categories[c].name));
        }
        SectionChoice->setCurrentIndex(clickedCategory >= 0 && clickedCategory < count ? clickedCategory
                                                                                       : -1);
    }
    ShortNameEdit->clear();
    URLEdit->clear();
    // The section is chosen by the click that opened the dialog: typing
    // starts with the name.
    ShortNameEdit->setFocus();
    // Signals were blocked while filling, so the state is brought up to date once here.
    UpdateAddEntryState();
}

int TAddEntryForm::LinkType() const
{
    // Before the dialog is built there is no section to read, so there is no type either.
    if (!SectionChoice)
        return ctUnused;
    return EffectiveLinkType(SectionChoice->currentIndex(), SectionTypes, TypeChoice->currentIndex());
}

void TAddEntryForm::setVisible(bool visible)
{
    // Centring happens only on the change from hidden to shown, after building so rect() already
    // has the fixed size; without a primary screen the position is left as it is.
    if (visible && !isVisible()) {
        EnsureBuilt();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }
    QDialog::setVisible(visible);
}

void TAddEntryForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Each show starts with Accepted false, so a result from an earlier use does not carry over.
    FormShow();
}

void TAddEntryForm::FormShow()
{
    Accepted = false;
    UpdateAddEntryState();
}

bool TAddEntryForm::InputComplete() const
{
    const int s = SectionChoice->currentIndex();
    // Name and target must be non-empty and a section selected; the index is checked against
    // kMaxCategories, the size of SectionTypes.
    return !ShortNameEdit->text().isEmpty() && !URLEdit->text().isEmpty() && s >= 0 && s < kMaxCategories;
}

void TAddEntryForm::AddEntryOKClick()
{
    // Input is checked again at the click; incomplete input closes the dialog as rejected rather
    // than leaving it open.
    Accepted = InputComplete();
    done(Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TAddEntryForm::CancelButtonClick()
{
    Accepted = false;
    reject();
}

void TAddEntryForm::BrowseButtonClick()
{
    const int s = SectionChoice->currentIndex();
    if (s < 0 || s >= kMaxCategories)
        return;
    const int type = EffectiveLinkType(s, SectionTypes, TypeChoice->currentIndex());
    // Website and directory links have no file to pick, so no dialog opens; a cancelled file
    // dialog leaves the target unchanged.
    if (type == ctWebsites || type == ctDirectories)
        return;
    const QString filter = BrowseFilterFor(type);
    QString fileName;
    if (!OpenFileName(this, filter, &fileName))
        return;
    URLEdit->setText(fileName);
    UpdateAddEntryState();
}

void TAddEntryForm::SectionChoiceChange()
{
    UpdateAddEntryState();
}

void TAddEntryForm::ShortNameEditChange()
{
    UpdateAddEntryState();
}

void TAddEntryForm::URLEditChange()
{
    UpdateAddEntryState();
}

void TAddEntryForm::UpdateAddEntryState()
{
    if (!SectionChoice)
        return;
    setWindowTitle(kCaption + SectionChoice->currentText());
    AddEntryInput in;
    in.section = SectionChoice->currentIndex();
    in.sectionTypes = SectionTypes;
    in.typeIndex = TypeChoice->currentIndex();
    in.hasShortName = !ShortNameEdit->text().isEmpty();
    in.hasTarget = !URLEdit->text().isEmpty();
    const AddEntryState state = ::UpdateAddEntryState(in);
    AddEntryOK->setEnabled(state.okEnabled);
    TypeChoice->setEnabled(state.typeEnabled);
    {
        // What is applied here already follows from the new index.
        const QSignalBlocker blocker(TypeChoice);
        TypeChoice->setCurrentIndex(state.typeIndex);
    }
    BrowseButton->setEnabled(state.browseEnabled);
}

void TAddEntryForm::Prefill(const QString &name, const QString &target, int linkType)
{
    EnsureBuilt();
    const int s = SectionChoice->currentIndex();
    // The suggested type is applied only in a section of type ctMultiple and only when it lies
    // from ctApplications to ctGames; otherwise the type drop-down is left to the state logic. It
    // reads the current section, so Prepare must run first.
    if (linkType >= ctApplications && linkType <= ctGames && s >= 0 && s < kMaxCategories &&
        SectionTypes[s] == ctMultiple)
        TypeChoice->setCurrentIndex(linkType);
    // The edits' limits apply to what is set from code too.
    ShortNameEdit->setText(QString::fromStdString(EncodeModelText(name, kShortNameChars)));
    URLEdit->setText(QString::fromStdString(EncodeModelText(target, kTargetChars)));
    // The name is selected so that typing replaces the suggestion.
    ShortNameEdit->selectAll();
    UpdateAddEntryState();
}
