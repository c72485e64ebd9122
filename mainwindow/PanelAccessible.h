#pragma once

// The category panels to assistive technology. A panel paints its header and
// its link rows itself, without a widget for each; a screen reader finds them
// as the panel's children all the same:
//
// - the header, an item named by the category (its description the
//   category's) that is expanded while the panel shows its links, with an
//   action that opens or shuts it as a click does;
// - each link row on the screen, a button named by the link, its path the
//   description, whose press action starts it as a click does;
// - then the panel's widgets: the box of its lock check box and its add and
//   delete buttons.
//
// Nothing of this is made until an assistive technology asks for it, and
// nothing is told while none listens.

class TKVPanel;

namespace panelaccess {

// Lets assistive technology see into the panels. Runs as the application
// starts (MainWindowAccess.cpp), before any panel is shown: Qt keeps the
// interface it first made for a widget.
void Install();

// The keyboard's place in panel moved (its header or one of its rows is
// marked): a listening screen reader is told of it as a move of the focus.
void MarkMoved(TKVPanel *panel);

// The rows panel shows changed: it opened or shut, a search shows other rows
// of it, or it was rebuilt.
void RowsChanged(TKVPanel *panel);

} // namespace panelaccess
