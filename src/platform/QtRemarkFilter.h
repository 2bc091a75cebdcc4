#pragma once

#include <QString>
#include <QtGlobal>

namespace tqc {

// Installs a Qt message handler that keeps the console for the relay's own lines: the remarks
// below are dropped; every other message goes to Qt's own handler.
void installQtRemarkFilter();

// The remarks Qt makes on every headless start (no runtime folder, a window manager feature the
// offscreen platform lacks), and the PostgreSQL driver's complaint that it cannot release a
// prepared statement on a connection that is gone (many times a minute during an outage, which
// the relay reports itself).
bool isIgnorableQtRemark(QtMsgType type, const QString& text);

} // namespace tqc
