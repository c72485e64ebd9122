/*
 * Presents each category panel to assistive technology as a tree of parts that have no widgets.
 * The panel is a grouping whose children are its header, its shown link rows and then its real
 * child widgets. PanelAccess builds that tree from the panel's current state on each query, so
 * nothing about which rows are shown is cached. It hands out one lasting PartAccess per place,
 * registered on first use and deleted with the panel's interface. Install must run first;
 * MarkMoved and RowsChanged then send focus, reorder and expansion events, but only while an
 * assistive technology is active.
 */
#include "PanelAccessible.h"

#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include "CategoryPanels.h"

namespace {

// Part stores this place at slot row + 1, so the header takes slot 0 and link row k takes slot k +
// 1.
constexpr int kHeader = -1; // the part that is the panel's header, not a row

// The label of a panel's part (its header, or link row k) while it is on the
// screen; null otherwise.
TKVClickableLabel *ShownLabel(const TKVPanel *panel, int row)
{
    if (!panel)
        return nullptr;
    if (row == kHeader)
        return panel->header;
    return panel->RowShown(row) ? panel->linkLabels[row] : nullptr;
}

bool Expanded(const TKVPanel *panel)
{
    // A panel with no links never counts as expanded; otherwise it is expanded if it is open, its
    // check box is ticked, or a search is showing its rows.
    return panel->linkCount > 0 && (panel->open || panel->checkBox->isChecked() || panel->Finding());
}

// The header or one link row of a panel. It stands for a place in the panel,
// not for a label: a rebuilt panel makes new labels, and the part stays.
class PartAccess : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    PartAccess(TKVPanel *panel, int row) : m_panel(panel), m_row(row) {}

    // The part outlives its label, so validity is checked on every call: the part is invalid while
    // its row is hidden, and also once the panel has been deleted, since m_panel is a QPointer.
    bool isValid() const override { return ShownLabel(m_panel, m_row) != nullptr; }
    // A part has no QObject of its own; MarkedIndex relies on this to tell a part apart from the
    // panel itself.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_panel ? m_panel->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_panel.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::Role role() const override { return m_row == kHeader ? QAccessible::ButtonDropDown : QAccessible::Button; }

    QString text(QAccessible::Text t) const override
    {
        const TKVClickableLabel *label = ShownLabel(m_panel, m_row);
        if (!label)
            return {};
        switch (t) {
        case QAccessible::Name:
            return label->text();
        case QAccessible::Description:
            // The category's description; the link's path.
            return m_row == kHeader ? label->toolTip() : static_cast<const TKVLabel *>(label)->linkTarget;
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const TKVClickableLabel *label = ShownLabel(m_panel, m_row);
        if (!label)
            return {};
        const QRect area = label->geometry();
        // The label's geometry is in panel coordinates, and assistive technology expects screen
        // coordinates.
        return {m_panel->mapToGlobal(area.topLeft()), area.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const TKVClickableLabel *label = ShownLabel(m_panel, m_row);
        if (!label) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = m_panel->hasFocus() &&
                    (m_row == kHeader ? m_panel->HeaderMarked() : m_panel->Marked() == m_row);
        s.invisible = !m_panel->isVisible();
        // A label that is scrolled or clipped out of the panel's visible region is reported as
        // offscreen even while the panel is shown.
        s.offscreen = s.invisible || !m_panel->visibleRegion().intersects(label->geometry());
        if (m_row == kHeader) {
            // Only the header carries expansion state, and collapsed is set only when there are
            // links to show.
            s.expandable = m_panel->linkCount > 0;
            s.expanded = Expanded(m_panel);
            s.collapsed = s.expandable && !s.expanded;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        return {m_row == kHeader ? toggleAction() : pressAction()};
    }

    void doAction(const QString &name) override
    {
        if (!actionNames().contains(name))
            return;
        // After the request is answered: a link may show a message box,
        // and the assistive technology would wait for it to be closed.
        QPointer<TKVPanel> panel = m_panel;
        const int row = m_row;
        QMetaObject::invokeMethod(
            m_panel,
            [panel, row] {
                if (TKVClickableLabel *label = ShownLabel(panel, row))
                    label->Click(); // may rebuild the panel
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const TKVPanel *Panel() const { return m_panel; }
    int Row() const { return m_row; }

  private:
    QPointer<TKVPanel> m_panel;
    int m_row;
};

class PanelAccess : public QAccessibleWidget {
  public:
    // Its role is Grouping, so a screen reader announces the panel as a group that holds its
    // parts.
    explicit PanelAccess(TKVPanel *panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}

    ~PanelAccess() override
    {
        // These ids were registered by Part, so deleting them here ends the parts together with
        // the panel's interface.
        for (QAccessible::Id id : m_parts)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        // With no accessible name set, the panel is named by its header's text.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Panel()->header ? Panel()->header->text() : QString();
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return {}; // the panel's hint is the category's name
        return QAccessibleWidget::text(t);
    }

    int childCount() const override
    {
        // Counts the header, then each shown row, then the widget children; for example, 3 shown
        // rows and 3 widgets give 7.
        return 1 + static_cast<int>(Panel()->ShownRows().size()) + QAccessibleWidget::childCount();
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index == 0)
            return Part(kHeader);
        const std::vector<int> rows = Panel()->ShownRows();
        const auto shown = static_cast<int>(rows.size());
        // Index i from 1 to shown maps to the (i-1)th shown row. With 3 shown rows, index 4 is
        // widget child 0.
        if (index <= shown)
            return Part(rows[static_cast<std::size_t>(index - 1)]);
        return QAccessibleWidget::child(index - 1 - shown);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<int> rows = Panel()->ShownRows();
        if (const auto *part = dynamic_cast<const PartAccess *>(child)) {
            // A part from another panel, or one whose row is now hidden, is not a current child of
            // this panel.
            if (part->Panel() != Panel() || !part->isValid())
                return -1;
            if (part->Row() == kHeader)
                return 0;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i] == part->Row())
                    return static_cast<int>(i) + 1;
            return -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        // This is the inverse of child: a widget child's own index is shifted past the header and
        // the shown rows.
        return index < 0 ? -1 : index + 1 + static_cast<int>(rows.size());
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The screen point is mapped into the panel. A label that is neither the header nor a
        // shown row falls through to the widget children.
        if (const TKVClickableLabel *label = Panel()->LabelAt(Panel()->mapFromGlobal(QPoint(x, y)))) {
            if (label == Panel()->header)
                return Part(kHeader);
            for (int k : Panel()->ShownRows())
                if (label == Panel()->linkLabels[k])
                    return Part(k);
        }
        return QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface *focusChild() const override
    {
        const TKVPanel *panel = Panel();
        if (!panel->hasFocus())
            return QAccessibleWidget::focusChild();
        // A marked row takes precedence over a marked header, but only while that row is still
        // shown, for example not folded away or hidden by a search.
        if (panel->Marked() >= 0 && panel->RowShown(panel->Marked()))
            return Part(panel->Marked());
        if (panel->HeaderMarked())
            return Part(kHeader);
        return QAccessibleWidget::focusChild();
    }

    // The index of the child where the keyboard is, or -1.
    int MarkedIndex() const
    {
        const QAccessibleInterface *focus = focusChild();
        // If focus is on the panel itself rather than on one of its parts, the result is -1.
        return focus && focus->object() != object() ? indexOfChild(focus) : -1;
    }

  private:
    TKVPanel *Panel() const { return static_cast<TKVPanel *>(widget()); }

    // Made when first asked for, and kept for the panel's life under one
    // identity, however often the row comes and goes.
    QAccessibleInterface *Part(int row) const
    {
        // The reference into m_parts lets the first call store the new id, so later calls return
        // the same interface.
        QAccessible::Id &id = m_parts[static_cast<std::size_t>(row + 1)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new PartAccess(Panel(), row));
        return QAccessible::accessibleInterface(id);
    }

    // The array is mutable because parts are created lazily from const accessors. It has one slot
    // for the header plus kMaxRows row slots.
    mutable QAccessible::Id m_parts[kMaxRows + 1] = {};
};

QAccessibleInterface *PanelFactory(const QString &className, QObject *object)
{
    // Qt offers the factory each class name of the object, so any other class gets null and keeps
    // Qt's default interface.
    if (className == QLatin1String("TKVPanel"))
        return new PanelAccess(static_cast<TKVPanel *>(object));
    return nullptr;
}

PanelAccess *AccessOf(TKVPanel *panel)
{
    // The result is null if the panel's interface is not a PanelAccess, for example one Qt made
    // before Install ran.
    return dynamic_cast<PanelAccess *>(QAccessible::queryAccessibleInterface(panel));
}

} // namespace

namespace panelaccess {

void Install()
{
    QAccessible::installFactory(PanelFactory);
}

void MarkMoved(TKVPanel *panel)
{
    if (!QAccessible::isActive() || !panel || !panel->hasFocus())
        return;
    PanelAccess *access = AccessOf(panel);
    if (!access)
        return;
    QAccessibleEvent event(panel, QAccessible::Focus);
    // The event names the marked part's index. An index of -1 makes it a focus event on the panel
    // itself.
    event.setChild(access->MarkedIndex());
    QAccessible::updateAccessibility(&event);
}

void RowsChanged(TKVPanel *panel)
{
    if (!QAccessible::isActive() || !panel || !AccessOf(panel))
        return;
    // A reorder event makes listeners fetch the children again, because the set of shown rows has
    // changed.
    QAccessibleEvent reorder(panel, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    QAccessible::State expansion;
    expansion.expanded = true;
    // Both flags go into the change mask, since either one of them may have flipped; the header at
    // child 0 is the part whose expansion state changed.
    expansion.collapsed = true;
    QAccessibleStateChangeEvent header(panel, expansion);
    header.setChild(0);
    QAccessible::updateAccessibility(&header);
}

} // namespace panelaccess
