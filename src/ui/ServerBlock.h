#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace tqc {

class OptionBindings;

// What tells the two connection blocks apart. Their control names and settings keys are built
// from the same prefixes: `role` names the option buttons and the test button (optTargetFile,
// cmdTestTarget), `serverPrefix` the server boxes and their keys (txtSourceServer,
// dbSourceServer; dbSourceConnOption), `filePrefix` the file box and its key (txtAdvFile,
// dbAdvFile).
struct ServerBlockNames {
    QString heading;
    QString role;
    QString serverPrefix;
    QString filePrefix;
    QString fileTitle; // of the file picker
};

// One database of the "Data Connections" frame: a local SQLite file or a database server of the
// chosen kind, with the boxes the chosen option needs and a "Test Connection" button.
class ServerBlock : public QWidget {
    Q_OBJECT
public:
    ServerBlock(const ServerBlockNames& names, OptionBindings& bindings, QWidget* parent = nullptr);

    enum class Shown { Always, WithFile };
    // Puts `widget` after "Test Connection"; one that works on the file alone shows only with the
    // file box.
    void addBesideTest(QWidget* widget, Shown shown);
    // Shows the file box or the server boxes, as the chosen option asks.
    void showChosenKind();

    bool usesServer() const;
    bool hasFile() const;
    bool hasServerAndDatabase() const;

signals:
    void testRequested();

private:
    QButtonGroup* m_option = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_database = nullptr;
    QHBoxLayout* m_testRow = nullptr;
    QList<QWidget*> m_fileRows;
    QList<QWidget*> m_serverRows;
};

} // namespace tqc
