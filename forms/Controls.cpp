#include "Controls.h"

#include "Forms.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBitmap>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace forms {

namespace {

// Where the keyboard is, on a small control: a light frame with a dark
// dotted one over it, which shows on any background.
void DrawFocusFrame(QPainter &p, const QRect &area)
{
    const QRect frame = area.adjusted(0, 0, -1, -1);
    p.setOpacity(1.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(frame);
}

// Space, Return or Enter (on the keypad too), alone.
bool ClickKey(const QKeyEvent *e)
{
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// A label to assistive technology: its text is its name, and a clickable one
// is a button whose press action clicks it.
class LabelAccess : public QAccessibleWidget {
  public:
    explicit LabelAccess(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override
    {
        return Label()->clickable() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Label()->text();
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled)
            if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(Label()->buddy()))
                found.append({buddy, QAccessible::Labelled});
        return found;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (Label()->clickable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name != pressAction() || !Label()->clickable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // After the request is answered: the click may open a modal form,
        // and the assistive technology would wait for it to close.
        QMetaObject::invokeMethod(Label(), &TLabel::clicked, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

  private:
    TLabel *Label() const { return static_cast<TLabel *>(widget()); }
};

QAccessibleInterface *ControlAccess(const QString &className, QObject *object)
{
    if (className == QLatin1String("forms::TLabel"))
        return new LabelAccess(static_cast<TLabel *>(object));
    return nullptr;
}

// Paints the focus frame over its widget, after the widget's own painting.
class FocusFramePainter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (e->type() != QEvent::Paint || !w->hasFocus())
            return false;
        watched->event(e); // the widget's own painting, as if unwatched
        QPainter p(w);
        DrawFocusFrame(p, w->rect());
        return true;
    }
};

// Tab into a group of radio buttons moves on to its checked button.
class CheckedEntry : public QObject {
  public:
    explicit CheckedEntry(QButtonGroup *group) : QObject(group), m_group(group) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        // Once Qt is done with this move of the focus: it tells assistive
        // technology of the button it moved to after this event, and would
        // name the wrong one last.
        QPointer<QWidget> entered = static_cast<QWidget *>(watched);
        QMetaObject::invokeMethod(
            m_group,
            [group = m_group, entered, reason] {
                QAbstractButton *checked = group->checkedButton();
                if (entered && entered->hasFocus() && checked && checked != entered && checked->isEnabled() &&
                    checked->isVisible())
                    checked->setFocus(reason);
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    QButtonGroup *m_group;
};

} // namespace

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    fit();
}

void TLabel::setCaption(const QString &text)
{
    setText(text);
    fit();
}

void TLabel::fit()
{
    if (m_autoSize) {
        const QSize hint = sizeHint();
        SetBounds(this, x(), y(), hint.width(), hint.height());
    }
}

void TLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fit();
}

QLabel *PlainLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->adjustSize();
    l->move(left, top);
    return l;
}

QLabel *CaptionAbove(QWidget *control, const QString &text, int gap)
{
    QLabel *l = PlainLabel(control->parentWidget(), text, control->x(), 0);
    l->move(control->x(), control->y() - l->height() - gap);
    l->setBuddy(control);
    return l;
}

void SetTabOrder(const std::vector<QWidget *> &widgets)
{
    // Qt leaves the order alone where either widget takes no focus.
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void ShowFocusFrame(QWidget *w)
{
    w->installEventFilter(new FocusFramePainter(w));
}

void TabToChecked(QButtonGroup *group)
{
    auto *entry = new CheckedEntry(group);
    for (QAbstractButton *b : group->buttons())
        b->installEventFilter(entry);
}

void MakeClickable(TLabel *label)
{
    label->m_clickable = true;
    label->setCursor(Qt::PointingHandCursor);
    label->setFocusPolicy(Qt::TabFocus);
}

void TLabel::keyPressEvent(QKeyEvent *e)
{
    if (m_clickable && ClickKey(e)) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

void TLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    if (hasFocus()) {
        QPainter p(this);
        DrawFocusFrame(p, rect());
    }
}

void TLabel::mousePressEvent(QMouseEvent *e)
{
    if (!m_clickable) {
        e->ignore(); // the parent drags the window
        return;
    }
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
}

void TLabel::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_clickable) {
        e->ignore();
        return;
    }
    bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click is one click, as with the form library's labels: the
    // second press starts nothing.
    if (m_clickable)
        e->accept();
    else
        e->ignore();
}

void TLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    emit mouseEntered();
}

void TLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    emit mouseLeft();
}

QPixmap OwnPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {
#include "GlyphImages.inc"
static_assert(std::size(kGlyphs) == TImageList::kGlyphCount && std::size(kGlyphsDouble) == TImageList::kGlyphCount);
} // namespace

QImage TImageList::Glyph(int n, bool dense)
{
    if (n < 0 || n >= kGlyphCount)
        return {};
    return QImage(dense ? kGlyphsDouble[n] : kGlyphs[n]);
}

void TImageList::LoadResourceGlyphs(int count)
{
    m_images.clear();
    const bool dense = qApp && qApp->devicePixelRatio() > 1.0;
    for (int n = 0; n < count; ++n) {
        QPixmap image = QPixmap::fromImage(Glyph(n, dense));
        if (dense)
            image.setDevicePixelRatio(2.0);
        if (!image.isNull())
            image.setMask(image.createMaskFromColor(QColor(255, 0, 255)));
        m_images.push_back(image);
    }
}

QPixmap TImageList::Image(int n) const
{
    return n >= 0 && n < Count() ? m_images[static_cast<std::size_t>(n)] : QPixmap();
}

TSpeedButton::TSpeedButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(15, 15);
}

void TSpeedButton::setGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    update();
}

void TSpeedButton::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TSpeedButton::leaveEvent(QEvent *e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_glyph.isNull()) {
        QSizeF size = m_glyph.deviceIndependentSize();
        QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
        if (isDown())
            at += QPointF(1, 1);
        if (m_hover && !isDown())
            p.setOpacity(0.85);
        p.drawPixmap(at, m_glyph);
    }
    if (hasFocus())
        DrawFocusFrame(p, rect());
}

void TSpeedButton::keyPressEvent(QKeyEvent *e)
{
    // Space is the button's own (pressed down, clicked as it comes up).
    if (ClickKey(e) && e->key() != Qt::Key_Space) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

namespace {

class ThumbStyle : public QProxyStyle {
  public:
    ThumbStyle(int length, QObject *owner) : m_length(length) { setParent(owner); }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_SliderThickness:
            return m_length;
        case PM_SliderTickmarkOffset:
            // The handle starts at the top; the ticks take the rest below.
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

  private:
    int m_length;
};

} // namespace

void SetThumbLength(QSlider *track, int length)
{
    track->setStyle(new ThumbStyle(length, track));
}

TShape::TShape(QWidget *parent) : QWidget(parent)
{
}

void TShape::setBrushColor(TColor colour)
{
    if (colour == m_brush)
        return;
    m_brush = colour;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_brush));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace forms

namespace {

// Before any window: Qt asks for a widget's interface when it is first shown
// (or named) and keeps the one it gets.
void InstallControlAccess()
{
    QAccessible::installFactory(forms::ControlAccess);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallControlAccess)
