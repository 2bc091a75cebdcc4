/*
 * Filters Qt's log: installing saves Qt's previous handler in qtHandler and routes every message
 * through filterNoise, which drops the known startup remarks and forwards the rest to that saved
 * handler.
 */
#include "platform/ConsoleNoise.h"

namespace tqc {

namespace {

QtMessageHandler qtHandler = nullptr;

void filterNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isConsoleNoise(type, text))
        qtHandler(type, context, text);
}

} // namespace

bool isConsoleNoise(QtMsgType type, const QString& text) {
    // Critical and fatal messages always pass, whatever their text.
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           text.contains(QLatin1String("This plugin does not support propagateSizeHints()")) ||
           text.startsWith(QLatin1String("Unable to free statement: "));
}

void installConsoleNoiseFilter() {
    qtHandler = qInstallMessageHandler(filterNoise);
}

} // namespace tqc
