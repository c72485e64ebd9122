/*
 * A modal dialog listing proposed categories of installed applications as checkable items, each
 * reading "name (link count)", with notes on how many will fit. Prepare builds the controls once,
 * fills the list from the proposals and their initial checks, and records how many category slots
 * are free. Each check change runs UpdateImportState, which enables OK only while something is
 * checked and rewrites the notes. Chosen returns the checked rows, whose indices are those of the
 * proposals given to Prepare. Accepted becomes true only through OK with at least one item
 * checked.
 */
#include "ImportFormUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "Controls.h"
#include "Forms.h"

using namespace forms;

// The destructor clears it when it points at the dialog being destroyed.
TImportForm *ImportForm = nullptr;

namespace {

constexpr int kImportWidth = 300; // the client area's width
constexpr int kMargin = 7;
constexpr int kListHeight = 180;
// Set on a list item: how many applications its category leaves out.
constexpr int kLeftOutRole = Qt::UserRole;

// Plural(1, "application", "applications") gives "1 application"; 0 or 3 take the plural form, as
// in "3 applications".
QString Plural(int n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

TImportForm::TImportForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Import Applications"));
}

TImportForm::~TImportForm()
{
    if (ImportForm == this)
        ImportForm = nullptr;
}

void TImportForm::EnsureBuilt()
{
    if (ProposalList)
        return;
    setFont(DialogFont());
    // With the width of 300 and margins of 7 this is 286, the width of the prompt, list and notes.
    const int inner = kImportWidth - 2 * kMargin;

    PromptLabel = new QLabel(QStringLiteral("Categories to add from the installed applications:"), this);
    PromptLabel->setTextFormat(Qt::PlainText);
    PromptLabel->setWordWrap(true);
    PromptLabel->setFixedWidth(inner);
    // The wrapped prompt is measured at its fixed width first, so the list can start 4 pixels
    // below its real height.
    PromptLabel->adjustSize();
    SetBounds(PromptLabel, kMargin, kMargin, inner, PromptLabel->height());

    ProposalList = new QListWidget(this);
    ProposalList->setSelectionMode(QAbstractItemView::SingleSelection);
    SetBounds(ProposalList, kMargin, PromptLabel->y() + PromptLabel->height() + 4, inner, kListHeight);

    NoteLabel = new QLabel(this);
    NoteLabel->setTextFormat(Qt::PlainText);
    NoteLabel->setWordWrap(true);
    // Room for three lines of notes, whichever are shown.
    const int noteHeight = 3 * NoteLabel->fontMetrics().lineSpacing() + 2;
    SetBounds(NoteLabel, kMargin, ProposalList->y() + ProposalList->height() + 6, inner, noteHeight);
    NoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const int buttonsTop = NoteLabel->y() + NoteLabel->height() + 6;
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Cancel starts at 300 - 7 - 75 - 6 - 75 = 137 and OK at 218, so OK ends at the right margin,
    // 293.
    SetBounds(CancelButton, kImportWidth - kMargin - 75 - 6 - 75, buttonsTop, 75, 25);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    SetBounds(OKButton, kImportWidth - kMargin - 75, buttonsTop, 75, 25);
    OKButton->setDefault(true);
    setFixedSize(kImportWidth, buttonsTop + 25 + kMargin);

    // The prompt names the list (a list takes no name from its caption),
    // and the notes under it describe it.
    PromptLabel->setBuddy(ProposalList);
    ProposalList->setAccessibleName(PromptLabel->text());
    SetTabOrder({ProposalList, CancelButton, OKButton});

    // itemChanged fires on every check toggle; Prepare blocks it while adding items, whose setup
    // would fire it too.
    connect(ProposalList, &QListWidget::itemChanged, this, [this] { UpdateImportState(); });
    connect(CancelButton, &QPushButton::clicked, this, &TImportForm::CancelButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TImportForm::OKButtonClick);
}

void TImportForm::Prepare(const std::vector<ImportProposal> &proposals, const std::vector<bool> &checked,
                          int freeSlots)
{
    EnsureBuilt();
    {
        const QSignalBlocker blocker(ProposalList);
        ProposalList->clear();
        for (std::size_t i = 0; i < proposals.size(); ++i) {
            const ImportProposal &p = proposals[i];
            // List items show their text as it is, never as markup.
            auto *item = new QListWidgetItem(QString::fromStdString(p.name) + QStringLiteral(" (") +
                                                 QString::number(p.links.size()) + u')',
                                             ProposalList);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Proposals past the end of checked start checked; within it the given flag decides.
            item->setCheckState(i >= checked.size() || checked[i] ? Qt::Checked : Qt::Unchecked);
            // Stored on the item so the notes can total what checked categories leave out without
            // keeping the proposals.
            item->setData(kLeftOutRole, p.leftOut);
        }
        // A current row gives the keyboard focus an item to act on when the list receives it.
        if (ProposalList->count() > 0)
            ProposalList->setCurrentRow(0);
    }
    // Recorded before UpdateImportState, which reads it for the notes.
    m_freeSlots = freeSlots;
    ProposalList->setFocus();
    UpdateImportState();
}

std::vector<int> TImportForm::Chosen() const
{
    std::vector<int> chosen;
    // Before the dialog is built nothing can be chosen, and UpdateImportState relies on this guard
    // too.
    if (!ProposalList)
        return chosen;
    for (int i = 0; i < ProposalList->count(); ++i)
        if (ProposalList->item(i)->checkState() == Qt::Checked)
            chosen.push_back(i);
    return chosen;
}

void TImportForm::UpdateImportState()
{
    if (!ProposalList)
        return;
    // For example, with 2 free slots and 3 items checked whose left-out counts total 5, the notes
    // read "Room for 2 more categories. Only the first 2 checked will be added." followed by the
    // note that 5 applications are left out.
    const int checked = static_cast<int>(Chosen().size());
    OKButton->setEnabled(checked > 0);

    QStringList notes;
    notes << (m_freeSlots == 1 ? QStringLiteral("Room for 1 more category.")
                               : QStringLiteral("Room for %1 more categories.").arg(m_freeSlots));
    if (checked > m_freeSlots)
        notes << QStringLiteral("Only the first %1 checked will be added.").arg(m_freeSlots);
    int leftOut = 0;
    for (int i = 0; i < ProposalList->count(); ++i)
        if (ProposalList->item(i)->checkState() == Qt::Checked)
            leftOut += ProposalList->item(i)->data(kLeftOutRole).toInt();
    if (leftOut > 0)
        notes << QStringLiteral("A category holds at most %1 links: %2 left out.")
                     .arg(kMaxLinks)
                     .arg(Plural(leftOut, "application", "applications"));
    NoteLabel->setText(notes.join(u' '));
    // The notes also become the list's accessible description, so a screen reader hears them with
    // the list.
    ProposalList->setAccessibleDescription(NoteLabel->text());
}

void TImportForm::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        EnsureBuilt();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }
    QDialog::setVisible(visible);
}

void TImportForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Each show starts unaccepted, so an earlier result does not carry over.
    Accepted = false;
}

void TImportForm::OKButtonClick()
{
    // Reaching OK with nothing checked closes the dialog as rejected.
    Accepted = !Chosen().empty();
    done(Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TImportForm::CancelButtonClick()
{
    Accepted = false;
    reject();
}
