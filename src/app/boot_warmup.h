#pragma once
// Start-up work moved off the main thread: what the login window will wait for later is begun
// on a thread of its own at once, while the main thread connects to the display.

namespace jorvo::boot {

// Reads the font configuration (the fontconfig files and caches) on a thread that ends when it
// is done; the toolkit's font database, built when the login window first measures a text,
// then finds it ready instead of parsing it on the main thread.
void warm_font_configuration_in_background();

}  // namespace jorvo::boot
