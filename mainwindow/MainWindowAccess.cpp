// The main window for assistive technology and the keyboard: what each
// control is called, and the order Tab takes through them.

#include "KVGUIFormUnit.h"

#include <QCoreApplication>

#include "CategoryPanels.h"
#include "LinkFinder.h"
#include "PanelAccessible.h"

namespace {

// As the application starts, before the window is made: Qt keeps the
// interface it made for a panel when the panel was first shown.
void InstallPanelAccess()
{
    panelaccess::Install();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPanelAccess)

void TKVGUIForm::NameControls()
{
    // The glyph buttons, the Auto-Mode box and the transparency are named by
    // their hints; the add and exit labels are buttons, the clock's name is
    // the time (forms::TLabel).
    // The box of the categories holds the keyboard while no control has it
    // (it is the first to take it), so that nothing is marked in the window
    // at rest; Tab goes on from it to the first category.
    CategoryArea->setAccessibleName(QStringLiteral("Categories"));

    // Tab reaches every control; the mouse gives none of them the keyboard.
    for (QWidget *w : std::initializer_list<QWidget *>{ConnectButton, RunButton, ToggleDesktopButton, LogOffButton,
                                                       RestartButton, ShutDownButton, AlphaTrack, DoxBox,
                                                       ConfigButton})
        w->setFocusPolicy(Qt::TabFocus);
    for (QWidget *faint : std::initializer_list<QWidget *>{AlphaTrack, DoxBox})
        forms::ShowFocusFrame(faint);
    // After the categories, the window from top to bottom, each line from
    // left to right, and round to the title strip above the categories.
    Finder->SetTabsAfterCategories({ConnectButton, RunButton, ToggleDesktopButton, LogOffButton, RestartButton,
                                    ShutDownButton, AddLabel, TimeLabel, AlphaTrack, ExitLabel, DoxBox,
                                    ConfigButton});
}
