#pragma once

#include "fileload/FileLoadingForm.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace tqc {

class UserPrompt;

// " Data File Loading (Settings)": the six keys of section "Data File Loading", read from the
// settings file on opening. "&OK" validates (FileLoadingForm), saves, calls `reread` (the
// caller's reader of the section, which also shows or hides the loader button) and closes.
class FileLoadingSettingsDialog : public QDialog {
    Q_OBJECT
public:
    FileLoadingSettingsDialog(QString iniPath, UserPrompt& prompt, std::function<void()> reread,
                              QWidget* parent = nullptr);

    void accept() override;

private:
    FileLoadingForm form() const;
    QLineEdit* box(FormBox which) const;

    QString m_iniPath;
    UserPrompt& m_prompt;
    std::function<void()> m_reread;
    QCheckBox* m_enabled;
    QLineEdit* m_layoutCode;
    QLineEdit* m_fileExtension;
    QLineEdit* m_activeFolder;
    QRadioButton* m_delete;
    QRadioButton* m_archive;
    QLineEdit* m_archiveFolder;
};

} // namespace tqc
