#pragma once

#include "control/AppSteps.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tqc {

class SelectionQueries;
class UserPrompt;

// The selection dialog behind the four Select buttons: a type and its machines or products, or
// the UDF values used so far, and the chosen setting. Accepted means a setting was confirmed;
// the caller applies it.
class SelectionDialog : public QDialog {
    Q_OBJECT
public:
    // current and currentType are where the lists start; defaultsSwitch enables and ticks
    // "Make setting the new system machine default.". The references must outlive the dialog.
    SelectionDialog(SelectionKind kind, SelectionQueries& queries, const QString& current,
                    const QString& currentType, bool defaultsSwitch, UserPrompt& prompt,
                    QWidget* parent = nullptr);

    QString setting() const;
    QString typeCode() const; // the selected type's code; empty for UDF1 and UDF2
    bool saveAsMachineDefault() const;

private:
    void fillValues();
    void confirmSetting();

    SelectionKind m_kind;
    SelectionQueries& m_queries;
    QString m_current;
    UserPrompt& m_prompt;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    QTreeWidget* m_values;
    QLineEdit* m_setting;
    QCheckBox* m_default;
};

} // namespace tqc
