#include "platform/ConsoleNoise.h"

#include <QString>
#include <QtGlobal>

namespace tqc {

namespace {

QtMessageHandler qtHandler = nullptr;

bool isPlatformNoise(QtMsgType type, const QString& text) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           text.contains(QLatin1String("This plugin does not support propagateSizeHints()"));
}

void filterNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isPlatformNoise(type, text))
        qtHandler(type, context, text);
}

} // namespace

void installConsoleNoiseFilter() {
    qtHandler = qInstallMessageHandler(filterNoise);
}

} // namespace tqc
