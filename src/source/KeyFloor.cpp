#include "source/KeyFloor.h"

#include "log/ControlEscape.h"
#include "platform/StateFile.h"
#include "settings/Settings.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace tqc {

namespace {

// The file: "source <the source>", "floor <key>", then "putoff <key> <time stamp>" per sample.
const QByteArray SourceTag = "source ";
const QByteArray FloorTag = "floor ";
const QByteArray PutOffTag = "putoff ";

// Far beyond the source line, the floor and MaxPutOff put-off lines.
constexpr qint64 MaxFileBytes = 1024 * 1024;

std::optional<qint64> keyIn(const QByteArray& text) {
    bool isNumber = false;
    const qint64 key = text.trimmed().toLongLong(&isNumber);
    return isNumber ? std::optional(key) : std::nullopt;
}

QString writeFailure(const QString& path, const QString& reason) {
    return QStringLiteral("The source key floor file \"%1\" could not be written (%2): after a "
                          "restart the scan would go on from what it last kept")
        .arg(path, reason);
}

} // namespace

std::optional<QString> KeyFloor::useFile(const QString& path, const QString& source) {
    m_path = path;
    m_source = source;
    m_value.reset();
    m_putOff.clear();
    m_changed = false;
    const StateFileRead file = readStateFile(path, MaxFileBytes);
    if (file.outcome == StateFileRead::Outcome::Read)
        read(file.content.split('\n'));
    if (file.outcome == StateFileRead::Outcome::Refused)
        return file.refusal;
    return std::nullopt;
}

void KeyFloor::read(const QList<QByteArray>& lines) {
    const QByteArray& first = lines.first();
    // Older versions kept the floor alone, for the source they served: taken as this one's, and
    // written back with the source named.
    if (!first.startsWith(SourceTag)) {
        m_value = keyIn(first);
        m_changed = m_value.has_value();
        return;
    }
    if (QString::fromUtf8(first.mid(SourceTag.size())) != m_source)
        return; // another source's: started over as without a file
    for (const QByteArray& line : lines) {
        if (line.startsWith(FloorTag)) {
            m_value = keyIn(line.mid(FloorTag.size()));
        } else if (line.startsWith(PutOffTag)) {
            const QList<QByteArray> fields = line.mid(PutOffTag.size()).split(' ');
            const std::optional<qint64> key = keyIn(fields.first());
            const QDateTime time =
                QDateTime::fromString(QString::fromLatin1(fields.last()), Qt::ISODateWithMs);
            if (key && fields.size() == 2 && time.isValid())
                m_putOff.insert(*key, time);
        }
    }
    // A file grown past the cap (edited, or broken) would make every scan read that many keys:
    // the newest are kept, as putOff() does.
    if (m_putOff.size() > MaxPutOff) {
        QList<std::pair<QDateTime, qint64>> byTime;
        for (auto sample = m_putOff.cbegin(); sample != m_putOff.cend(); ++sample)
            byTime.append({sample.value(), sample.key()});
        std::sort(byTime.begin(), byTime.end(), std::greater<>());
        byTime.resize(MaxPutOff);
        m_putOff.clear();
        for (const auto& [time, key] : byTime)
            m_putOff.insert(key, time);
    }
}

void KeyFloor::raise(qint64 key) {
    if (m_value && key <= *m_value)
        return;
    m_value = key;
    m_changed = true;
}

void KeyFloor::drop() {
    m_value.reset();
    m_putOff.clear();
    m_changed = true;
}

std::optional<qint64> KeyFloor::putOff(qint64 key, const QDateTime& time) {
    if (m_putOff.value(key) == time)
        return std::nullopt;
    m_putOff.insert(key, time);
    m_changed = true;
    if (m_putOff.size() <= MaxPutOff)
        return std::nullopt;
    const auto oldest = std::min_element(m_putOff.cbegin(), m_putOff.cend());
    const qint64 letGo = oldest.key();
    m_putOff.erase(oldest);
    return letGo;
}

void KeyFloor::settle(qint64 key) {
    if (m_putOff.remove(key) > 0)
        m_changed = true;
}

std::optional<QString> KeyFloor::save() {
    if (!m_changed || m_path.isEmpty())
        return std::nullopt;
    QByteArray text = SourceTag + m_source.toUtf8() + '\n';
    if (m_value)
        text += FloorTag + QByteArray::number(*m_value) + '\n';
    for (auto sample = m_putOff.cbegin(); sample != m_putOff.cend(); ++sample)
        text += PutOffTag + QByteArray::number(sample.key()) + ' ' +
                sample.value().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    // Replaced whole by a rename, never seen half-written. Not forced to the disk: after a power
    // loss the older floor it may fall back to is safe.
    const QString failure = replaceStateFile(m_path, text, false);
    if (failure.isEmpty()) {
        m_changed = false;
        m_writeFailed = false;
        return std::nullopt;
    }
    if (m_writeFailed)
        return std::nullopt;
    m_writeFailed = true;
    return writeFailure(m_path, failure);
}

QString keyFloorSource(const Settings& settings) {
    const ConnectionSettings& connections = settings.connections;
    QStringList parts{settings.mapping.dbSourceType};
    if (connections.dbSourceConnOption == DatabaseServerOption)
        parts << connections.dbSourceServerKind << connections.dbSourceServer
              << connections.dbSourceDatabase;
    else
        parts << QStringLiteral("file") << connections.dbSourceFile;
    // One line in the file, whatever the names hold.
    return escapeControls(parts.join(u' '));
}

} // namespace tqc
