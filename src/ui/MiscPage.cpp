/*
 * Lays out the miscellaneous options as a two-column grid inside one group box, binding each check
 * box and text box to its settings key through OptionBindings. Every key lives in the
 * miscellaneous section except the client-cursor flag, which is stored under connections.
 */
#include "ui/MiscPage.h"

#include "settings/SettingsFile.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tqc {

namespace {

const char* const Cn = SectionConnections;
const char* const Ms = SectionMiscSettings;

} // namespace

MiscPage::MiscPage(OptionBindings& bindings, QWidget* parent)
    : QWidget(parent) {
    auto* frame =
        named(new QGroupBox(QStringLiteral("Miscellaneous Options")), QStringLiteral("fraMisc"));
    auto* grid = new QGridLayout(frame);
    // Builds a named check box and binds it to its section and key, so each option row is one
    // call.
    const auto check = [&bindings](const char* caption, const char* name, const char* section,
                                   const char* key) {
        return bindings.bind(named(new QCheckBox(QLatin1String(caption)), QLatin1String(name)),
                             section, QLatin1String(key));
    };
    auto* delay =
        bindings.bind(numberBox(QStringLiteral("txtDelayPoll")), Ms, QStringLiteral("DelayPoll"));
    grid->addWidget(row({new QLabel(QStringLiteral("Delay data collection startup for")), delay,
                         new QLabel(QStringLiteral("seconds"))}),
                    0, 0);
    grid->addWidget(check("Auto-minimize application after delayed startup", "chkAutoMinimize", Ms,
                          "AutoMinimize"),
                    1, 0);
    auto* passCode =
        bindings.bind(secretBox(QStringLiteral("txtPassCode")), Ms, QStringLiteral("PassCode"));
    // Typed text must fit a signed 16-bit integer, -32768 to 32767.
    passCode->setValidator(new QIntValidator(-32768, 32767, passCode));
    passCode->setMaximumWidth(90);
    // The passcode box sits on the same row as the check box that requires it.
    grid->addWidget(row({check("Require passcode to close application", "chkRequirePasscode", Ms,
                               "RequirePasscode"),
                         passCode}),
                    2, 0);
    grid->addWidget(check("Use client-side cursors for read-only recordsets", "chkClientCursor", Cn,
                          "dbClientCursor"),
                    3, 0);
    grid->addWidget(
        check("Enable performance monitoring and debugging", "chkDebugWindow", Ms, "DebugWindow"),
        0, 1);
    grid->addWidget(check("Keep local system date/time in sync with Stavemark", "chkSyncLocalDT",
                          Ms, "SyncLocalDT"),
                    1, 1);
    // Its key is xAllowMI while the box is named chkAllowMI.
    grid->addWidget(check("Allow multiple instances of Travenor QC", "chkAllowMI", Ms, "xAllowMI"),
                    2, 1);
    auto* codes = new QGridLayout;
    codes->addWidget(new QLabel(QStringLiteral("Configuration code")), 0, 0);
    codes->addWidget(
        bindings.bind(secretBox(QStringLiteral("txtConfigCode")), Ms, QStringLiteral("ConfigCode")),
        0, 1);
    codes->addWidget(new QLabel(QStringLiteral("Setup code constant")), 1, 0);
    codes->addWidget(bindings.bind(secretBox(QStringLiteral("txtSetupCodeConstant")), Ms,
                                   QStringLiteral("SetupCodeConstant")),
                     1, 1);
    // The empty third column takes the spare width, keeping the labels and code boxes to the left.
    codes->setColumnStretch(2, 1);
    // The codes span grid rows 3 and 4 of the right column, beside the client-cursor box.
    grid->addLayout(codes, 3, 1, 2, 1);

    auto* page = new QVBoxLayout(this);
    // No outer margin, so the frame fills the page edge to edge.
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(frame);
    page->addStretch();
}

} // namespace tqc
