#pragma once
// Makes this program's drawn widgets known to assistive technologies: the board, the glossy and
// outline buttons, the links, the banner, the player panels and the live regions that carry the
// announcements. Widgets of the toolkit (tables, entries, check boxes) keep the toolkit's own.

namespace jorvo {

// Installs the interfaces once; later calls do nothing.
void install_accessibility();

}  // namespace jorvo
