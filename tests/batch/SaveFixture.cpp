/*
 * Builds the test setting for a batch save: a source fixture of the named type, a target fixture
 * on the chosen engine and reach, and a BatchSaver wired to the fixture's own settings, mapping,
 * defaults, logs, clock and both databases. Tests fill mapping rows with map(), build input with
 * record(), then run statements and look-ups through the exec and value helpers. The first failure
 * is kept in m_error. isReady() turns false after it, and error() names an unready source or
 * target ahead of it.
 */
#include "SaveFixture.h"

#include <QTest>

namespace tqc {

// The saver is declared last in the class, so every member it is handed by reference is already
// constructed when it is built.
SaveFixture::SaveFixture(const QString& sourceType, Engine targetEngine, TargetFixture::Reach reach)
    : source(sourceType)
    , target(targetEngine, reach)
    , type(*sourceTypeNamed(sourceType, 5))
    , saver(settings, mapping, target.db(), source.db(), type, defaults, handled, events, logs,
            workstation, clock) {
    settings.mapping.DeviceCode = QStringLiteral("DEV1");
    defaults.MachineActivation = QDateTime(QDate(2024, 1, 10), QTime(6, 0));
    defaults.DefaultProductDesc = QStringLiteral("King size");
    // Products are only added to a ready target, and the && stops at the first failing insert, so
    // P2 is not tried when P1 fails.
    if (target.isReady() && !(target.addProduct(QStringLiteral("P1"), 1, 42, "King size") &&
                              target.addProduct(QStringLiteral("P2"), 1, 43, "Slim")))
        fail(QStringLiteral("products"), target.error());
}

QString SaveFixture::error() const {
    // Source readiness is checked first, then target, then the fixture's own first failure.
    if (!source.isReady())
        return QStringLiteral("source: ") + source.error();
    if (!target.isReady())
        return QStringLiteral("target: ") + target.error();
    return m_error;
}

bool SaveFixture::fail(const QString& what, const QString& why) {
    // Only the first failure is kept; later ones never overwrite it. Returning false lets callers
    // write `ok || fail(...)`.
    if (m_error.isEmpty())
        m_error = what + QStringLiteral(": ") + why;
    return false;
}

void SaveFixture::map(int row, const QString& field, qint16 item, const QString& conv,
                      const QString& format) {
    // Rows are counted from 1, so row 1 fills mapping[0].
    ResolvedMapRow& resolved = mapping[std::size_t(row - 1)];
    resolved.mapping.Active = QStringLiteral("-1");
    resolved.mapping.Field = field;
    resolved.mapping.Conv = conv;
    // The description is the field name, so limit texts built from this row name the field.
    resolved.mapping.Desc = field;
    resolved.InspItem = item;
    // A failed insert is recorded under the field name, not under the SQL.
    if (!target.addInspItem(item, item, 1, format))
        fail(field, target.error());
}

BatchRecord SaveFixture::record(qint32 sourceId, const QString& time) const {
    BatchRecord batch;
    batch.SourceID = sourceId;
    batch.dtBatchDate = time;
    batch.kcMachine = QStringLiteral("M7");
    batch.kcProduct = QStringLiteral("P1");
    batch.kcUDF1 = QStringLiteral("Shift A");
    batch.kcUDF2 = QStringLiteral("WO-17");
    return batch;
}

bool SaveFixture::targetExec(const QString& sql, const QVariantList& values) {
    // fail runs only when exec returns false, and since it returns false the whole expression
    // keeps the exec result.
    return target.db().exec(sql, values) || fail(sql, target.db().firstErrorText());
}

bool SaveFixture::sourceExec(const QString& sql, const QVariantList& values) {
    return source.db().exec(sql, values) || fail(sql, source.db().firstErrorText());
}

QVariant SaveFixture::targetValue(const QString& sql, const QVariantList& values) {
    const auto value = target.db().queryValue(sql, values);
    if (!value)
        fail(sql, target.db().firstErrorText());
    // On failure the caller gets an invalid QVariant, so for example toInt() yields 0.
    return value.value_or(QVariant());
}

QVariant SaveFixture::sourceValue(const QString& sql, const QVariantList& values) {
    const auto value = source.db().queryValue(sql, values);
    if (!value)
        fail(sql, source.db().firstErrorText());
    return value.value_or(QVariant());
}

int SaveFixture::targetCount(const QString& tableAndCriterion, const QVariantList& values) {
    // The argument follows FROM directly, e.g. "T WHERE x = ?" becomes "SELECT COUNT(*) FROM T
    // WHERE x = ?". A failed query counts as 0.
    return targetValue(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndCriterion, values).toInt();
}

QDateTime SaveCases::at(const QString& text) {
    // Text not in this exact format gives an invalid QDateTime.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SaveCases::stamp(const QVariant& dateTime) {
    return dateTimeFromDb(dateTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<Columns> SaveCases::rods(const QString& column, const QList<double>& values) {
    QList<Columns> rows;
    // Each value becomes its own row holding a single column, so {1.5, 2.5} gives two rows.
    for (double value : values)
        rows.append({{column, value}});
    return rows;
}

void SaveCases::addEngineColumn() {
    QTest::addColumn<QString>("engine");
}

// The row names are the exact engine strings that OPEN_FIXTURE compares against.
void SaveCases::addEngineRows() {
    addEngineColumn();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
    QTest::newRow("postgresql odbc") << "postgresql odbc";
}

} // namespace tqc
