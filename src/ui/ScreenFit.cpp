#include "ui/ScreenFit.h"

#include <QtGlobal>

namespace tqc {

QSize fittedDialogSize(const QSize& full, const QSize& available, const QSize& minimum,
                       int scrollBarExtent) {
    const QSize room = available - WindowFrameRoom;
    QSize size = full.boundedTo(room);
    // A vertical scroll bar narrows the frames, a horizontal one shortens them.
    if (size.height() < full.height())
        size.setWidth(qMin(room.width(), size.width() + scrollBarExtent));
    if (size.width() < full.width())
        size.setHeight(qMin(room.height(), size.height() + scrollBarExtent));
    return size.expandedTo(minimum);
}

} // namespace tqc
