#include "source/KeyFloor.h"

#include <QFile>

#include <cstdio>

namespace tqc {

void KeyFloor::useFile(const QString& path) {
    m_path = path;
    m_value.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool isNumber = false;
    const qint64 key = file.readLine(32).trimmed().toLongLong(&isNumber);
    if (isNumber)
        m_value = key;
}

bool KeyFloor::raise(qint64 key) {
    if (m_value && key <= *m_value)
        return true;
    m_value = key;
    if (m_path.isEmpty())
        return true;
    // Replaced whole by a rename, never seen half-written. Not forced to the disk: after a power
    // loss the older floor it may fall back to is safe.
    const QString written = m_path + QStringLiteral(".new");
    QFile file(written);
    const QByteArray text = QByteArray::number(key) + '\n';
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(written).constData(),
                       QFile::encodeName(m_path).constData()) == 0;
}

} // namespace tqc
