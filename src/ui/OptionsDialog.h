#pragma once

#include "options/OptionsForm.h"

#include <QDialog>

#include <functional>

class QLayout;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace tqc {

class CollectionPage;
class Connections;
class ConnectionsPage;
class DataTagsPage;
class OptionBindings;
class UserPrompt;

// Windows of other parts that the options dialog opens; an empty one leaves its button doing
// nothing.
struct OptionsDialogSeams {
    std::function<void()> ShowDataFileLoader;      // "Monitor"
    std::function<void()> showFileLoadingSettings; // "Settings" of "Data File Loading"
    std::function<void()> showSourceEditor;        // "Source DB Viewer/Editor"
};

// frmOptions, " Travenor QC Options": shows the OptionsForm's values and writes every change
// back into it. Its frames stand on four pages (connections, data tags and mappings, collection,
// miscellaneous) under page tabs. Modal; "&Apply" saves after a successful target test,
// "&Cancel" saves nothing. In configuration mode both end with their closing message (the caller
// then ends the program).
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(OptionsForm& form, Connections& connections, UserPrompt& prompt, bool configMode,
                  OptionsDialogSeams seams = {}, QWidget* parent = nullptr);

    void reject() override; // "&Cancel", Escape and the window's close button

    // The pages scroll, the page tabs stay above them and Apply and Cancel below. The full size
    // shows the largest page without scrolling; the dialog opens at it where the screen allows,
    // else at what fits.
    static constexpr QSize MinimumSize{640, 420};
    QSize fullFrameSize() const;
    QSize defaultSizeOn(const QSize& availableScreen) const;

private:
    // Enables the controls the values on screen leave in use, and shows the boxes of each
    // database's chosen option.
    void applyEnablingRules();
    void showPage(int index);
    void applyAndClose();

    OptionsForm& m_form;
    Connections& m_connections;
    UserPrompt& m_prompt;
    const bool m_configMode;
    OptionBindings* m_bindings = nullptr;
    ConnectionsPage* m_connectionsPage = nullptr;
    DataTagsPage* m_dataTagsPage = nullptr;
    CollectionPage* m_collectionPage = nullptr;
    QTabBar* m_pageTabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_frames = nullptr;
    QLayout* m_buttonRow = nullptr;
};

} // namespace tqc
