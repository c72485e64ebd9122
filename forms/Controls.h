#pragma once

// The few controls the program's forms are built from, with the habits of the
// form library they were designed in.

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QWidget>

#include <vector>

#include "Kvguiglobals.h"

class QButtonGroup;

namespace forms {

// A label draws on its parent and lets mouse presses it does not use reach
// the parent, like the form library's window-less labels.
//
// A clickable label is a button to the keyboard and to assistive technology:
// Tab reaches it (a click of the mouse does not take the keyboard), Space or
// Enter clicks it, and a screen reader finds a button with a press action.
class TLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLabel(QWidget *parent);
    // Label sized to its text, as with AutoSize on.
    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }
    void setCaption(const QString &text);
    bool clickable() const { return m_clickable; }

  signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();

  protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void fit();
    bool m_autoSize = false;
    bool m_pressed = false;
    bool m_clickable = false;
    friend void MakeClickable(TLabel *label);
};

// Labels that react to clicks take the press themselves.
void MakeClickable(TLabel *label);

// A plain-text label of its text's size at (left, top).
QLabel *PlainLabel(QWidget *parent, const QString &text, int left, int top);
// A plain-text label over control, gap pixels above it, as captions of
// edits and lists sit. The caption is the control's buddy, and so its name to
// assistive technology.
QLabel *CaptionAbove(QWidget *control, const QString &text, int gap);

// Tab goes through widgets in this order (those that take no focus, or are
// hidden, are passed over when Tab is pressed). A form whose controls were
// made in another order than they are drawn in names its order here.
void SetTabOrder(const std::vector<QWidget *> &widgets);

// The program's focus frame over w while it has the keyboard, for a control
// whose own look shows the keyboard too faintly (a bare check box or radio
// button, a slider).
void ShowFocusFrame(QWidget *w);

// Tab comes into an exclusive group of radio buttons at the checked one (and
// leaves it with the next Tab; the arrow keys move within it), as desktops
// do; Qt would come in at the group's first button.
void TabToChecked(QButtonGroup *group);

// A PNG of the program's own, read as PNG: left to guess, Qt's image reader
// loads every image plugin (GIF, ICO, JPEG and their libraries) to ask each
// whether it knows the bytes.
QPixmap OwnPng(const QString &path);

// The image list: 15 x 15 glyphs with magenta as the transparent colour.
class TImageList {
  public:
    // The program's glyphs 0 to count - 1 (resources/glyphs/glyph<n>.png, and
    // its @2x form on a screen of twice the density), built from the XPM
    // copies compiled in (forms/GlyphImages.inc): even for a named format,
    // Qt's image reader reads the metadata of every image plugin on the disk
    // first, which a start from cold disks feels.
    void LoadResourceGlyphs(int count);
    static constexpr int kGlyphCount = 13;
    // Glyph n as drawn, of the single or the double density; null past the
    // last glyph.
    static QImage Glyph(int n, bool dense);
    int Count() const { return static_cast<int>(m_images.size()); }
    QPixmap Image(int n) const;

  private:
    std::vector<QPixmap> m_images;
};

// A small speed button that shows only its glyph; its hint is its name to
// assistive technology (see InstallPlainHints). The mouse never gives it the
// keyboard. Given Qt::TabFocus, Tab reaches it: it then shows a frame, and
// Space or Enter presses it.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TSpeedButton(QWidget *parent);
    void setGlyph(const QPixmap &glyph);
    QSize sizeHint() const override { return {15, 15}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

  private:
    QPixmap m_glyph;
    bool m_hover = false;
};

// Gives a horizontal track bar's handle the form library's thumb length: the
// handle is that many pixels across the groove and lies inside the track
// bar, with the ticks below it. The toolkit's own handle is taller than the
// designed 13 pixels of a track bar with ticks, and is drawn partly above it.
void SetThumbLength(QSlider *track, int length);

// A rectangle filled with a brush colour and outlined in black.
class TShape : public QWidget {
    Q_OBJECT
  public:
    explicit TShape(QWidget *parent);
    void setBrushColor(TColor colour);
    TColor brushColor() const { return m_brush; }

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    TColor m_brush = 0xFFFFFF;
};

} // namespace forms
