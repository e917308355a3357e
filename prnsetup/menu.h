// The screen: the line feeds that scroll the old screen away, the title, the menu and the prompt.
#pragma once

namespace prnsetup {

void show_menu();

}  // namespace prnsetup
