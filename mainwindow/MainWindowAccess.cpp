// The main window for assistive technology and the keyboard: what each
// control is called, and the order Tab takes through them.

#include "KVGUIFormUnit.h"

#include "LinkFinder.h"

void TKVGUIForm::NameControls()
{
    Finder->SetTabsAfterCategories({ConfigButton, ShutDownButton, RestartButton, LogOffButton, ToggleDesktopButton,
                                    RunButton, ConnectButton});
}
