/*
 * Filters Qt's log: installing keeps Qt's previous handler in qtHandler and sends each message
 * through filterNoise, which drops the listed remarks and passes the rest on.
 */
#include "platform/QtRemarkFilter.h"

namespace tqc {

namespace {

QtMessageHandler qtHandler = nullptr;

void filterNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isIgnorableQtRemark(type, text))
        qtHandler(type, context, text);
}

} // namespace

bool isIgnorableQtRemark(QtMsgType type, const QString& text) {
    // Critical and fatal messages always pass, whatever their text.
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           text.contains(QLatin1String("This plugin does not support propagateSizeHints()")) ||
           text.startsWith(QLatin1String("Unable to free statement: "));
}

void installQtRemarkFilter() {
    qtHandler = qInstallMessageHandler(filterNoise);
}

} // namespace tqc
