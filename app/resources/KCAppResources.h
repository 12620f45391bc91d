#pragma once

// The icons built into the program (the tray's, the status lights, the application's own),
// under :/icons in the hicolor theme's layout.
namespace KCAppResources {
// Makes sure the icon theme lookup searches the built-in icons too, after the system's (where an
// installed copy of the same icons lies), so the names resolve when the program runs from its
// build folder or a desktop's theme left the built-in folder out of its search paths.
void useBuiltInIcons();
} // namespace KCAppResources
