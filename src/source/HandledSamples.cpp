#include "source/HandledSamples.h"

#include "db/Database.h"
#include "source/SampleReader.h"

#include "platform/StateFile.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace tqc {

namespace {

using Stamp = HandledSamples::Stamp;

// One sample a line: the second of its time stamp (since the epoch: independent of the zone and
// the locale), its key, and for a pending one "batch" and the key of the batch whose deletion it
// waits for: "1709648530 key 167", "1709648530 key 167 batch 5012". Earlier versions wrote the
// second alone, and a pending second followed by its batch key.
const QByteArray NumberKeyTag = "key";
const QByteArray TextKeyTag = "text";
const QByteArray BatchTag = "batch";

QByteArray handledLine(const Stamp& stamp) {
    QByteArray line = QByteArray::number(stamp.second);
    if (!stamp.key.isEmpty())
        line += ' ' + stamp.key;
    return line + '\n';
}

// Far beyond what the age limit lets accumulate.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

QByteArray pendingLine(const Stamp& stamp, qint32 kcInspBatch) {
    QByteArray line = handledLine(stamp);
    line.chop(1);
    // A line of an earlier version's form stays in it: "<second> <batch>".
    if (!stamp.key.isEmpty())
        line += ' ' + BatchTag;
    return line + ' ' + QByteArray::number(kcInspBatch) + '\n';
}

QByteArray numberKey(qint32 sourceId) {
    return NumberKeyTag + ' ' + QByteArray::number(sourceId);
}

// A text key as one word of the line, whatever it holds.
QByteArray textKey(const QString& altSourceId) {
    return TextKeyTag + ' ' + altSourceId.toUtf8().toPercentEncoding();
}

// What one whole line of the file says; nothing for a line that is not of a known form.
struct Line {
    Stamp stamp;
    std::optional<qint32> batch; // pending
};

std::optional<qint32> wholeNumber(const QByteArray& text) {
    bool isNumber = false;
    const qint32 number = text.toInt(&isNumber);
    return isNumber ? std::optional(number) : std::nullopt;
}

std::optional<Line> parsedLine(const QByteArray& text) {
    const QList<QByteArray> fields = text.simplified().split(' ');
    bool isNumber = false;
    Line line;
    line.stamp.second = fields.first().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    if (fields.size() == 1)
        return line;
    if (fields.size() == 2) { // pending, without the sample's key
        line.batch = wholeNumber(fields.at(1));
        return line.batch ? std::optional(line) : std::nullopt;
    }
    if (fields.size() != 3 && fields.size() != 5)
        return std::nullopt;
    if (fields.at(1) == NumberKeyTag) {
        const std::optional<qint32> sourceId = wholeNumber(fields.at(2));
        if (!sourceId)
            return std::nullopt;
        line.stamp.key = numberKey(*sourceId);
    } else if (fields.at(1) == TextKeyTag) {
        line.stamp.key = textKey(QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(2))));
    } else {
        return std::nullopt;
    }
    if (fields.size() == 3)
        return line;
    line.batch = wholeNumber(fields.at(4));
    return fields.at(3) == BatchTag && line.batch ? std::optional(line) : std::nullopt;
}

} // namespace

bool HandledSamples::useFile(const QString& path) {
    m_path = path;
    m_handled.clear();
    m_pending.clear();
    m_readRefusal.clear();
    const StateFileRead file = readStateFile(path, MaxFileBytes);
    if (file.outcome == StateFileRead::Outcome::Refused)
        m_readRefusal = file.refusal;
    if (file.outcome != StateFileRead::Outcome::Read)
        return file.outcome == StateFileRead::Outcome::Missing;
    QList<QByteArray> lines = file.content.split('\n');
    // A last line cut short by a crash (no line end) is left out: "t 45" of "t 4567" would name
    // another batch. After the last line end the split leaves that part, or nothing.
    lines.removeLast();
    for (const QByteArray& text : lines) {
        const std::optional<Line> line = parsedLine(text);
        if (!line)
            continue;
        if (line->batch)
            m_pending.insert(line->stamp, *line->batch);
        else
            m_handled.insert(line->stamp);
    }
    // A sample confirmed after its pending line is handled.
    m_pending.removeIf([this](const auto& sample) { return m_handled.contains(sample.key()); });
    return true;
}

HandledSamples::Stamp HandledSamples::stampOf(const QDateTime& sampleTime, const SampleKey& key) {
    // The scan holds a text key as the source spells it, the save without its braces: one form,
    // so a deletion the save recorded is found by the scan.
    return {sampleTime.toSecsSinceEpoch(), key.AltSourceID.isEmpty()
                                               ? numberKey(key.SourceID)
                                               : textKey(withoutBraces(key.AltSourceID))};
}

bool HandledSamples::addPending(const QDateTime& sampleTime, const SampleKey& key,
                                qint32 kcInspBatch) {
    const Stamp stamp = stampOf(sampleTime, key);
    m_pending.insert(stamp, kcInspBatch);
    // On disk before the transaction commits: a crash right after the commit must not lose it.
    return append(pendingLine(stamp, kcInspBatch));
}

void HandledSamples::confirm(const QDateTime& sampleTime, const SampleKey& key) {
    const Stamp stamp = stampOf(sampleTime, key);
    m_pending.remove(stamp);
    m_handled.insert(stamp);
    // Left pending on disk when this fails: settled from the audit row after a restart.
    append(handledLine(stamp));
}

void HandledSamples::remove(const QDateTime& sampleTime, const SampleKey& key) {
    const Stamp stamp = stampOf(sampleTime, key);
    const bool removed = m_handled.remove(stamp);
    if (m_pending.remove(stamp) || removed)
        rewrite();
}

bool HandledSamples::isPending(const QDateTime& sampleTime, const SampleKey& key) const {
    const Stamp stamp = stampOf(sampleTime, key);
    return m_pending.contains(stamp) || m_pending.contains({stamp.second, {}});
}

bool HandledSamples::contains(const QDateTime& sampleTime, const SampleKey& key) const {
    const Stamp stamp = stampOf(sampleTime, key);
    return isPending(sampleTime, key) || m_handled.contains(stamp) ||
           m_handled.contains({stamp.second, {}});
}

QString HandledSamples::auditRowCountSql() {
    return QStringLiteral("SELECT COUNT(*) FROM xlogStartup WHERE kcInspBatch = ?");
}

bool HandledSamples::settlePending(Database& target) {
    if (m_pending.isEmpty())
        return true;
    bool settledAll = true;
    for (auto sample = m_pending.begin(); sample != m_pending.end();) {
        // A deletion's audit row names the deleted batch, whose key no other batch gets again.
        const auto audits = target.queryValue(auditRowCountSql(), {sample.value()});
        if (!audits) {
            settledAll = false;
            ++sample;
            continue;
        }
        if (audits->toInt() > 0)
            m_handled.insert(sample.key());
        sample = m_pending.erase(sample);
    }
    rewrite();
    return settledAll;
}

void HandledSamples::forgetBefore(const QDateTime& oldest) {
    const qint64 limit = oldest.toSecsSinceEpoch();
    const auto removed = m_handled.removeIf([limit](const Stamp& s) {
        return s.second < limit;
    }) + m_pending.removeIf([limit](const auto& p) { return p.key().second < limit; });
    if (removed > 0)
        rewrite();
}

bool HandledSamples::append(const QByteArray& text) const {
    if (m_path.isEmpty())
        return true;
    return appendToStateFile(m_path, text).isEmpty();
}

bool HandledSamples::rewrite() const {
    if (m_path.isEmpty())
        return true;
    QList<Stamp> sorted(m_handled.cbegin(), m_handled.cend());
    std::sort(sorted.begin(), sorted.end(), [](const Stamp& a, const Stamp& b) {
        return std::tie(a.second, a.key) < std::tie(b.second, b.key);
    });
    QByteArray text;
    for (const Stamp& stamp : sorted)
        text += handledLine(stamp);
    for (auto stamp = m_pending.cbegin(); stamp != m_pending.cend(); ++stamp)
        text += pendingLine(stamp.key(), stamp.value());
    return replaceStateFile(m_path, text, true).isEmpty();
}

} // namespace tqc
