#pragma once

#include <QSize>

namespace tqc {

// Room a window's frame and title bar take beyond its own size.
inline constexpr QSize WindowFrameRoom(16, 48);

// The size a scrolling dialog opens at on a screen whose free area is `available`: its full size
// (every control in sight) when that fits beside the window frame, otherwise as much as fits,
// with room for the scroll bar that then appears across the other direction; never below
// `minimum`.
QSize fittedDialogSize(const QSize& full, const QSize& available, const QSize& minimum,
                       int scrollBarExtent);

} // namespace tqc
