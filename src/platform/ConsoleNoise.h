#pragma once

namespace tqc {

// Installs a Qt message handler that keeps the console for the relay's own lines: the platform
// remarks Qt makes on every headless start (no runtime folder, a window manager feature the
// offscreen platform lacks) are dropped; every other message goes to Qt's own handler.
void installConsoleNoiseFilter();

} // namespace tqc
