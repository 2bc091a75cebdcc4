#pragma once

#include "db/ConnectionParameters.h"
#include "db/Database.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tqc {

class PgTestDatabase;
class SqliteTestFile;
struct Settings;

// One xlutMachine row; the text fields left empty are stored as NULL, and so is an invalid
// activation (a machine without activation date: its batches do not count in a run).
// Every member has an initializer so that designated initializers may leave any of them out.
struct MachineRow {
    QString kcMachine{};
    qint32 kcMachineType = 1;
    QString strMachineDesc{};
    QString kcProduct{};
    QString kcUDF1{};
    QString kcUDF2{};
    qint32 kcProductType = 1;
    QDateTime dtActivation{};
};

// An empty target database made from schema/target: an SQLite file in a temporary folder
// (Engine::Sqlite), or a fresh database on the test PostgreSQL server (Engine::Postgres; call
// TQC_REQUIRE_PG() first). The add/set helpers store the look-up rows the relay reads; each
// returns false on failure and leaves the reason in error():
//
//     TargetFixture target;
//     QVERIFY2(target.isReady(), qPrintable(target.error()));
//     QVERIFY(target.addProductType(1, "Cigarette") && target.addProduct("P1", 1, 7));
//     QVERIFY(target.addMachine({.kcMachine = "M1", .kcProduct = "P1", .kcProductType = 1}));
//     QVERIFY(target.addInspItemLib(10, "Weight") && target.addInspItem(101, 10, 1, "0.000"));
//     QVERIFY(target.setSystem(true, 30));
//     target.useAsTarget(settings); // the relay's settings now point at this database
class TargetFixture {
public:
    // How the fixture's connections and spec() reach a PostgreSQL target.
    enum class Reach { Native, Odbc };
    explicit TargetFixture(Engine engine = Engine::Sqlite, Reach reach = Reach::Native);
    ~TargetFixture();
    TargetFixture(const TargetFixture&) = delete;
    TargetFixture& operator=(const TargetFixture&) = delete;

    bool isReady() const { return m_db.isOpen(); }
    const QString& error() const { return m_error; }
    ConnectionParameters spec() const; // for a connection of your own
    Database& db() { return m_db; }    // the fixture's own open connection
    // Target settings (connection option, file or server and database, login) for this database.
    void useAsTarget(Settings& settings) const;

    bool addProductType(qint32 kcProductType, const QString& strProductTypeDesc = {});
    bool addProduct(const QString& kcProduct, qint32 kcProductType, qint32 kcProfile = 0,
                    const QString& strProductDesc = {});
    bool addMachineType(qint32 kcMachineType, const QString& strMachineTypeDesc = {});
    bool addMachine(const MachineRow& machine);
    bool addInspItemLib(qint32 kcInspItemLib, const QString& strInspItemDesc = {});
    bool addInspItem(qint16 kcInspItem, qint32 kcInspItemLib, qint32 kcProductType,
                     const QString& strFormat = QStringLiteral("0.00"),
                     const QString& strInspItemDesc = {});
    // Replaces the one xcftSystem row.
    bool setSystem(bool ynLogStartup, qint16 intSyncTol);

private:
    bool insert(const QString& table, const QStringList& columns, const QVariantList& values);
    bool fail(const QString& message);

    std::unique_ptr<SqliteTestFile> m_file;
    std::unique_ptr<PgTestDatabase> m_pg;
    Reach m_reach = Reach::Native;
    Database m_db;
    QString m_error;
};

} // namespace tqc
