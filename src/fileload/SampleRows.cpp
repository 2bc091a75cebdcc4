/*
 * Writes one sample row and its individual rows into the source database as a single transaction,
 * and holds the helpers that turn file text into counts and measured values. The SampleIndv insert
 * is built once from the column names and reused for every individual.
 */
#include "fileload/SampleRows.h"

#include "db/Database.h"
#include "settings/SettingValue.h"

namespace tqc {

namespace {

// Rolls the transaction back unless it was committed.
class SourceTransaction {
public:
    // m_open is true only when begin succeeded, so every early return after that point rolls back
    // through the destructor.
    explicit SourceTransaction(Database& source)
        : m_source(source)
        , m_open(source.begin()) {}
    ~SourceTransaction() {
        if (m_open)
            m_source.rollback();
    }
    SourceTransaction(const SourceTransaction&) = delete;
    SourceTransaction& operator=(const SourceTransaction&) = delete;

    bool isOpen() const { return m_open; }
    bool commit() {
        // A commit that fails leaves m_open set, so the destructor still rolls back.
        m_open = !m_source.commit();
        return !m_open;
    }

private:
    Database& m_source;
    bool m_open;
};

std::optional<QString> individualInsert(const Database& source, const QStringList& columns) {
    QStringList quoted;
    QStringList marks;
    // SampleID and IndvID lead every row, so each individual's values are passed after those two.
    for (const QString& column : QStringList{"SampleID", "IndvID"} + columns) {
        const auto name = source.dialect().quoteIdentifier(column);
        // A single name the dialect cannot quote refuses the whole insert before any transaction
        // is begun.
        if (!name)
            return std::nullopt;
        quoted << *name;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO SampleIndv (%1) VALUES (%2)")
        .arg(quoted.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

} // namespace

std::optional<qint32> storeSample(Database& source, const SampleRows& rows, QString& why) {
    const auto failed = [&](const QString& step) {
        why = step + source.firstErrorText();
        return std::nullopt;
    };
    if (rows.individuals.size() > MaxIndividuals) {
        why = TooManyIndividuals;
        return std::nullopt;
    }
    const auto insertSql = individualInsert(source, rows.individualColumns);
    if (!insertSql) {
        why = QStringLiteral("Not a column name among: ") + rows.individualColumns.join(", ");
        return std::nullopt;
    }
    SourceTransaction transaction(source);
    if (!transaction.isOpen())
        return failed(QStringLiteral("The source database refused a transaction: "));
    const auto key = source.insertReturningKey(QStringLiteral("SampleData"), rows.sampleColumns,
                                               rows.sampleValues, QStringLiteral("SampleID"));
    if (!key)
        return failed(QStringLiteral("The sample was refused: "));
    const auto sampleId = qint32(*key);
    if (!rows.individuals.isEmpty()) {
        Statement insert = source.prepare(*insertSql);
        for (qsizetype i = 0; i < rows.individuals.size(); ++i) {
            // IndvID counts from 1 in file order, so the third individual is stored with IndvID 3.
            if (!insert.exec(QVariantList{sampleId, qint16(i + 1)} + rows.individuals.at(i)))
                return failed(QStringLiteral("Individual %1 was refused: ").arg(i + 1));
        }
    }
    if (!transaction.commit())
        return failed(QStringLiteral("The sample could not be committed: "));
    return sampleId;
}

std::optional<qint16> countField(const QString& text, const QString& what, QString& why) {
    qint16 count = 0;
    // Text that is not a number and any other fault both end with the "not a number" reason; only
    // overflow gets its own reason.
    switch (settingToInt16(text, count)) {
    case ConversionFault::None:
        return count;
    case ConversionFault::Overflow:
        why = QStringLiteral("The %1 \"%2\" is out of range").arg(what, text);
        return std::nullopt;
    case ConversionFault::TypeMismatch:
        break;
    }
    why = QStringLiteral("The %1 \"%2\" is not a number").arg(what, text);
    return std::nullopt;
}

QVariant measuredValue(const QString& text) {
    // An empty field becomes a NULL value, and any other text is passed on as text.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace tqc
