/*
 * Every key press in the application passes through this filter, and those aimed at a visible main
 * window either drive a search or move within the category panels. A printable key starts a
 * search: the field is placed on the title strip, and its text is run against a LinkSearchIndex
 * built on demand from the panels' rows. The panels are then told which rows to show, and the best
 * hit is marked and scrolled into view. The index is dropped whenever links or launch counts
 * change and is rebuilt on the next Run. Launch counts are read once on first need and written
 * back by a single-shot timer, or at destruction if a save is still pending.
 */
#include "LinkFinder.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "CategoryPanels.h"
#include "Dialogs.h"
#include "Forms.h"
#include "KVGUIFormUnit.h"
#include "LaunchPaths.h"

namespace {

// Height of the search field in pixels; it also centres the field vertically on the strip end's
// middle.
constexpr int kFieldHeight = 20;

// A key types into the search only with no Control, Alt or Meta held and text starting with a
// printable, non-space character; Shift passes, and Space stays free for panels to toggle.
bool Printable(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}

bool IsEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Worked examples: 0 gives "no match", 1 gives "1 match", 7 gives "7 matches"; the same text is
// shown in the label and given to screen readers.
QString CountText(int n)
{
    if (n == 0)
        return QStringLiteral("no match");
    return n == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(n);
}

} // namespace

// The field and its count label are children of window, so window frees them; the application-wide
// filter sees each key press before its target does.
LinkFinder::LinkFinder(QWidget *window, TKVParentPanel *area, QWidget *stripEnd)
    : QObject(window), m_window(window), m_area(area), m_stripEnd(stripEnd)
{
    m_field = new QLineEdit(window);
    m_field->setObjectName(QStringLiteral("FindField"));
    m_field->setAccessibleName(QStringLiteral("Find a link"));
    m_field->setPlaceholderText(QStringLiteral("Find a link"));
    m_field->setFocusPolicy(Qt::ClickFocus); // Tab goes through the categories
    m_field->setFrame(true);
    // Dark text on light, whatever the window's colours: it stands out
    // above the panels it lies over.
    QPalette light = m_field->palette();
    light.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0));
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    light.setColor(QPalette::Highlight, QColor(0x33, 0x66, 0xCC));
    light.setColor(QPalette::HighlightedText, Qt::white);
    m_field->setPalette(light);
    // The count label sits inside the field at its right end and lets mouse events through, so
    // clicks there still reach the field.
    m_count = new QLabel(m_field);
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = m_count->palette();
    grey.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    m_count->setPalette(grey);
    // A hidden field means no search is running; Searching reads exactly this.
    m_field->hide();
    // textEdited is emitted for user edits only, not for setText, which is why Start calls Run
    // itself.
    connect(m_field, &QLineEdit::textEdited, this, [this] { Run(); });
    // Keys reach the widget that has the keyboard; they are looked at once,
    // at that widget, before it sees them.
    qApp->installEventFilter(this);
    // Each launch restarts the two seconds, so a burst of launches ends in one save.
    m_countsSave.setSingleShot(true);
    m_countsSave.setInterval(2000);
    connect(&m_countsSave, &QTimer::timeout, this, [this] { SaveCounts(); });
}

// A save still waiting on the timer is done now, so a launch just before the window closes is
// kept.
LinkFinder::~LinkFinder()
{
    qApp->removeEventFilter(this);
    if (m_countsSave.isActive())
        SaveCounts();
}

bool LinkFinder::Searching() const
{
    return !m_field->isHidden();
}

QString LinkFinder::Text() const
{
    return m_field->text();
}

void LinkFinder::PlaceField()
{
    // On the title strip, over its right part up to the buttons there: the
    // panels it finds stay in full view, and nothing moves.
    const QRect area = m_area->geometry();
    const QRect end = m_stripEnd->geometry();
    // Worked example: an area at x=0 that is 600 wide and a strip end at x=500 give left=200 and
    // width=500-4-200=296. The field then spans 200 to 496. The width never drops below 80, even
    // if the field must then start left of left.
    const int left = area.left() + area.width() / 3;
    const int width = std::max(80, end.left() - 4 - left);
    m_field->setGeometry(end.left() - 4 - width, end.center().y() - kFieldHeight / 2, width, kFieldHeight);
    // Room for the count label, sized on a two-digit count; the right text margin keeps typed text
    // from running under it.
    const int countWidth = m_field->fontMetrics().horizontalAdvance(QStringLiteral("00 matches")) + 6;
    m_count->setGeometry(m_field->width() - countWidth - 4, 0, countWidth, m_field->height());
    m_field->setTextMargins(0, 0, countWidth, 0);
}

void LinkFinder::Start(const QString &text)
{
    // The widget that had the keyboard is saved only when the search begins, so later calls during
    // a search keep it.
    if (!Searching()) {
        m_focusBefore = QApplication::focusWidget();
        PlaceField();
        m_field->show();
        m_field->raise();
    }
    // setText replaces anything typed and emits no textEdited, so Run is called directly.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->setText(text);
    Run();
}

void LinkFinder::Clear()
{
    if (!Searching())
        return;
    // Read before hiding, since hiding the field takes the keyboard from it.
    const bool hadFocus = m_field->hasFocus();
    m_hits.clear();
    m_field->clear();
    m_field->hide();
    for (TKVPanel *panel : m_area->panels)
        if (panel)
            panel->EndFound();
    Arrange();
    // Focus is handed back only if the search had it: to the earlier widget if it still exists in
    // this window, or else cleared, so nothing in the window stays marked.
    if (hadFocus) {
        if (m_focusBefore && m_focusBefore->window() == m_window)
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else if (QWidget *focus = m_window->focusWidget())
            focus->clearFocus();
    }
    // The next search reads the rows afresh.
    m_index.reset();
}

void LinkFinder::AfterLayout(bool linksMayHaveChanged)
{
    // Both the tab chain and the index are built from the panels' rows, so both are renewed; a
    // running search reruns so its hits name the new rows.
    if (linksMayHaveChanged) {
        OrderTabs();
        m_index.reset();
        if (Searching())
            Run();
    }
    if (Searching())
        PlaceField();
}

void LinkFinder::SetTabsAfterCategories(std::vector<QWidget *> widgets)
{
    // Kept as QPointer, so widgets deleted later are skipped by OrderTabs instead of used.
    m_tabsAfter.assign(widgets.begin(), widgets.end());
    OrderTabs();
}

void LinkFinder::OrderTabs()
{
    // The chain lists each panel followed by its check box, add and delete buttons, then the
    // widgets set after the categories. Each neighbouring pair is linked, so Tab walks the list in
    // this order.
    std::vector<QWidget *> chain;
    for (TKVPanel *panel : m_area->panels)
        if (panel)
            chain.insert(chain.end(), {panel, panel->checkBox, panel->addButton, panel->deleteButton});
    for (const QPointer<QWidget> &w : m_tabsAfter)
        if (w)
            chain.push_back(w);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void LinkFinder::Run()
{
    // With KVOP null, the call changes nothing.
    if (!KVOP)
        return;
    m_area->BuildDeferred(); // all categories are searched
    // Counts are loaded first because each entry carries its launch count for ranking. Each
    // entry's place is the category slot plus the row's index in RowsOf, which is what ShowFound
    // and SetMarked take.
    if (!m_index) {
        LoadCounts();
        m_index = std::make_unique<LinkSearchIndex>();
        // What the panels show: the links, and the entries of folder
        // categories as listed.
        for (int c = 0; c < PanelCount && c < kMaxCategories; ++c) {
            const QString category = ModelText(KVOP->categories[c].name);
            const std::vector<TKVPanel::Row> rows = TKVPanel::RowsOf(c);
            for (std::size_t k = 0; k < rows.size(); ++k)
                if (rows[k].searchable)
                    m_index->Add({rows[k].name, rows[k].target, category,
                                  m_counts.Count(LaunchCounts::KeyOf(rows[k].type, rows[k].target.toStdString())),
                                  {c, static_cast<int>(k)}});
        }
    }
    const QString text = m_field->text();
    // Find returns nothing for blank text; the branch below then gives the panels back their
    // earlier look.
    m_hits = m_index->Find(text);
    if (text.trimmed().isEmpty()) {
        // Nothing typed (yet, or any more): everything shows as before.
        for (TKVPanel *panel : m_area->panels)
            if (panel)
                panel->EndFound();
        m_count->clear();
        Arrange();
        Announce();
        return;
    }
    // Hits are grouped per category slot; a slot outside 0..kMaxCategories-1 is dropped.
    std::vector<int> rows[kMaxCategories];
    for (const LinkHit &hit : m_hits)
        if (hit.place.category >= 0 && hit.place.category < kMaxCategories)
            rows[hit.place.category].push_back(hit.place.row);
    for (int c = 0; c < kMaxCategories; ++c)
        if (TKVPanel *panel = m_area->panels[c]) {
            std::sort(rows[c].begin(), rows[c].end()); // the panel's own order
            // Every existing panel gets its list, empty when nothing in it was found, and loses
            // its mark, so that only the best hit ends up marked.
            panel->ShowFound(rows[c]);
            panel->SetMarked(-1);
        }
    // Panels are laid out before the mark is set, so ShowMarked scrolls to the rows' new
    // positions.
    Arrange();
    if (!m_hits.empty()) {
        // Hits come best first, so the front one is marked; with no hit the area scrolls back to
        // the top.
        TKVPanel *best = m_area->panels[m_hits.front().place.category];
        best->SetMarked(m_hits.front().place.row);
        ShowMarked(best);
    } else {
        m_area->SetVertPosition(0);
    }
    m_count->setText(CountText(FoundCount()));
    Announce();
}

void LinkFinder::Arrange()
{
    // Each panel re-lays itself out, then the area's content size is updated so the scroll range
    // fits the new heights, and the content is repainted.
    for (TKVPanel *panel : m_area->panels)
        if (panel)
            panel->ArrangePanel();
    m_area->UpdateContentSize();
    m_area->Content()->update();
}

// The field's description tells a screen reader what the search found and
// which link Enter would start; the field keeps the keyboard all along.
void LinkFinder::Announce()
{
    QString description;
    // With blank text the description is empty; otherwise it is the count, plus the marked link's
    // label text.
    if (!Text().trimmed().isEmpty()) {
        description = CountText(FoundCount());
        if (const TKVPanel *panel = MarkedPanel())
            description += QStringLiteral(", %1 marked").arg(panel->linkLabels[panel->Marked()]->text());
    }
    // An unchanged description is not sent again, so a screen reader is not told the same thing
    // twice.
    if (m_field->accessibleDescription() == description)
        return;
    m_field->setAccessibleDescription(description);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_field, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

TKVPanel *LinkFinder::MarkedPanel() const
{
    // The first visible panel with a marked row, in the area's panel order; MoveMark and Run leave
    // at most one row marked among the panels.
    for (TKVPanel *panel : m_area->panels)
        if (panel && !panel->isHidden() && panel->Marked() >= 0)
            return panel;
    return nullptr;
}

void LinkFinder::MoveMark(int step, TKVPanel *only)
{
    // Every shown row, top to bottom: the panels in their order.
    struct Row {
        TKVPanel *panel;
        int row;
    };
    std::vector<Row> rows;
    // Flat index of the current mark in rows, or -1 when no shown row is marked.
    int at = -1;
    for (TKVPanel *panel : m_area->panels) {
        if (!panel || panel->isHidden() || (only && panel != only))
            continue;
        for (int k : panel->ShownRows()) {
            if (panel->Marked() == k)
                at = static_cast<int>(rows.size());
            rows.push_back({panel, k});
        }
    }
    if (rows.empty())
        return;
    // Worked example: with 5 shown rows and no mark, step 1 marks index 0 and step -1 marks index
    // 4. With the mark at index 4, step 1 gives 5, which is clamped to 4, so the mark stays on the
    // last row.
    int next = at < 0 ? (step > 0 ? 0 : static_cast<int>(rows.size()) - 1) : at + step;
    next = std::clamp(next, 0, static_cast<int>(rows.size()) - 1);
    // The old mark is cleared before the new one is set, so if next equals at the same row is
    // marked again.
    if (at >= 0)
        rows[static_cast<std::size_t>(at)].panel->SetMarked(-1);
    const Row &to = rows[static_cast<std::size_t>(next)];
    to.panel->SetMarked(to.row);
    ShowMarked(to.panel);
    if (Searching())
        Announce();
}

void LinkFinder::ShowMarked(TKVPanel *panel)
{
    const int k = panel->Marked();
    // With no row marked, the panel's header is scrolled into view instead.
    const TKVClickableLabel *label = k >= 0 ? static_cast<TKVClickableLabel *>(panel->linkLabels[k]) : panel->header;
    if (!label)
        return;
    // The point given is the label's vertical centre, with a margin of one label height, so the
    // label does not end up flush against the area's edge.
    m_area->ensureVisible(panel->x() + label->x(), panel->y() + label->y() + label->height() / 2, 0,
                          label->height());
}

void LinkFinder::StartMarked()
{
    TKVPanel *panel = MarkedPanel();
    if (!panel)
        return;
    TKVLabel *label = panel->linkLabels[panel->Marked()];
    if (!label)
        return;
    // What the click would start, taken before the search ends; the start
    // may show a message box, and the panels may change under it.
    const int category = label->categoryIndex;
    const int row = label->linkIndex;
    // The search ends before the click, so the panels look as they did before when the link
    // starts.
    if (Searching())
        Clear();
    // The panel is fetched again and the row checked against its link count, since Clear re-lays
    // out the panels.
    if (TKVPanel *now = m_area->panels[category]; now && now->linkLabels[row] && row < now->linkCount)
        now->linkLabels[row]->Click();
}

void LinkFinder::CountLaunch(int type, const QString &target)
{
    // Loading first keeps this increment from replacing the counts on disk at the next save.
    LoadCounts();
    m_counts.Add(LaunchCounts::KeyOf(type, target.toStdString()));
    // Links that are gone keep no count: the file stays as small as the
    // configuration is.
    if (KVOP && m_counts.Size() > static_cast<std::size_t>(kMaxLinks)) {
        std::vector<std::uint64_t> keys;
        for (int c = 0; c < PanelCount && c < kMaxCategories; ++c)
            for (const TKVPanel::Row &row : TKVPanel::RowsOf(c))
                if (row.searchable)
                    keys.push_back(LaunchCounts::KeyOf(row.type, row.target.toStdString()));
        std::sort(keys.begin(), keys.end());
        m_counts.KeepOnly([&keys](std::uint64_t key) { return std::binary_search(keys.begin(), keys.end(), key); });
    }
    m_countsSave.start();
    m_index.reset(); // the ranks changed
}

void LinkFinder::SaveCounts()
{
    // Stopping the timer makes a direct call, as from the destructor, cancel the pending timed
    // save.
    m_countsSave.stop();
    std::string error;
    // A failed save only writes a debug line; the counts stay in memory and the next launch tries
    // again.
    if (!m_counts.Save(CountsPath(), error))
        WriteDebugLine(QStringLiteral("The launch counts were not saved: %1").arg(QString::fromStdString(error)));
}

int LinkFinder::LaunchCount(int type, const QString &target)
{
    LoadCounts();
    return m_counts.Count(LaunchCounts::KeyOf(type, target.toStdString()));
}

std::string LinkFinder::CountsPath() const
{
    return ConfigurationFolder() + "/" + kCountsFile;
}

void LinkFinder::LoadCounts()
{
    if (m_countsLoaded)
        return;
    // The flag is set before reading, so a failed read is not retried; the counts then start from
    // what m_counts already holds.
    m_countsLoaded = true;
    std::string error;
    if (!m_counts.Load(CountsPath(), error))
        WriteDebugLine(QStringLiteral("The launch counts were not read: %1").arg(QString::fromStdString(error)));
}

// --- keys -------------------------------------------------------------------

bool LinkFinder::eventFilter(QObject *watched, QEvent *e)
{
    // Only key presses on widgets go further; every other event passes on untouched.
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Keys for other windows, or for this one while it is hidden, are left alone.
    if (widget->window() != m_window || !m_window->isVisible())
        return false;
    return WindowKey(watched, static_cast<QKeyEvent *>(e));
}

bool LinkFinder::WindowKey(QObject *receiver, QKeyEvent *key)
{
    // During a search every key is judged by SearchKey first.
    if (Searching())
        return SearchKey(receiver, key);
    if (auto *panel = qobject_cast<TKVPanel *>(receiver); panel && PanelKey(panel, key))
        return true;
    // A printable key starts the search with its text; returning true keeps the key from reaching
    // its target.
    if (Printable(key)) {
        Start(key->text());
        return true;
    }
    return false;
}

bool LinkFinder::SearchKey(QObject *receiver, QKeyEvent *key)
{
    // These keys act wherever they were aimed, the field included.
    switch (key->key()) {
    case Qt::Key_Escape:
        Clear();
        return true;
    case Qt::Key_Up:
        MoveMark(-1);
        return true;
    case Qt::Key_Down:
        MoveMark(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        StartMarked();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true; // the search keeps the keyboard
    default:
        break;
    }
    // Inside the field, all other keys are left for the field to edit its text.
    if (receiver == m_field)
        return false;
    // The field edits the text wherever the key went in the window.
    if (Printable(key) || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        m_field->setFocus(Qt::OtherFocusReason);
        // A copy goes to the field, which edits the text as if typed there; the original key is
        // consumed.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(m_field, &copy);
        return true;
    }
    return false;
}

bool LinkFinder::PanelKey(TKVPanel *panel, QKeyEvent *key)
{
    // A mark below zero means the header is the current place in the panel.
    const bool onHeader = panel->Marked() < 0;
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a marked link starts it; Space, or Enter on the header, marks the header and
        // opens or shuts the panel.
        if (!onHeader && IsEnter(key)) {
            StartMarked();
            return true;
        }
        panel->SetMarked(-1);
        panel->SetHeaderMarked(true);
        panel->ToggleOpen();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // A panel showing no rows still takes the key, so it goes no further.
        if (panel->ShownRows().empty())
            return true;
        if (onHeader && key->key() == Qt::Key_Up)
            return true;
        if (!onHeader && key->key() == Qt::Key_Up && panel->ShownRows().front() == panel->Marked()) {
            panel->SetMarked(-1); // back up to the header
            panel->SetHeaderMarked(true);
            ShowMarked(panel);
            return true;
        }
        // Down from the header reaches the first shown row, since MoveMark with no mark and step 1
        // picks index 0; moves stay within this panel.
        panel->SetHeaderMarked(false);
        MoveMark(key->key() == Qt::Key_Down ? 1 : -1, panel);
        return true;
    default:
        return false;
    }
}
