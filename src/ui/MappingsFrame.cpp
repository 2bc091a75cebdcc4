/*
 * Builds the grid of measurement mapping rows for the options dialog: a heading row, then for each
 * of MappingRowCount rows a bound active box, source field and item boxes with pick buttons,
 * description, conversion and six limit boxes. Every control is bound through OptionBindings to a
 * key in the data mapping section. The pick buttons only emit the row index for the owner to
 * handle.
 */
#include "ui/MappingsFrame.h"

#include "settings/SettingsFile.h"
#include "ui/NamedWidget.h"
#include "ui/OptionBindings.h"
#include "ui/OptionsControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tqc {

MappingsFrame::MappingsFrame(OptionBindings& bindings, QWidget* parent)
    : QGroupBox(QStringLiteral("Measurement Mappings (Source to Stavemark QC Database)  /  "
                               "Validation Parameters (Batch Statistics)"),
                parent) {
    setObjectName(QStringLiteral("fraMappings"));
    const char* const section = SectionDataMapping;
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(4);
    // "Descirption" is spelt as the operators have always read it above this column.
    const QStringList headings{QString(),
                               QStringLiteral("Source Field"),
                               QString(),
                               QStringLiteral("Item"),
                               QString(),
                               QStringLiteral("Descirption"),
                               QStringLiteral("Convert")};
    for (int column = 0; column < headings.size(); ++column)
        grid->addWidget(new QLabel(headings.at(column)), 0, column);
    const QStringList limitWords{"MinL", "MinH", "MaxL", "MaxH", "AvgL", "AvgH"};
    const QStringList limitCaptions{"Min (L)", "Min (H)", "Max (L)",
                                    "Max (H)", "Avg (L)", "Avg (H)"};
    // Seven heading columns fill 0 to 6 and column 7 is a 10-pixel gap, so the limits sit in
    // columns 8 to 13.
    const int firstLimitColumn = int(headings.size()) + 1;
    grid->setColumnMinimumWidth(firstLimitColumn - 1, 10);
    for (int limit = 0; limit < limitCaptions.size(); ++limit)
        grid->addWidget(new QLabel(limitCaptions.at(limit)), 0, firstLimitColumn + limit);

    for (int index = 0; index < MappingRowCount; ++index) {
        // Row numbers start at 1: index 0 gives n = "1", names such as txt1Field and keys such as
        // 1Field and 1MinL.
        const QString n = QString::number(index + 1);
        // Narrow boxes keep the frame within a 1366-pixel screen; the description takes any
        // room to spare.
        const auto box = [&](const QString& word, int width, int widest) {
            // The object name is txt plus number plus word, and the setting key is number plus
            // word in the mapping section.
            auto* line = bindings.bind(named(new QLineEdit, QStringLiteral("txt") + n + word),
                                       section, n + word);
            line->setMinimumWidth(width);
            line->setMaximumWidth(widest);
            return line;
        };
        MappingRowWidgets& widgets = m_rows[std::size_t(index)];
        widgets.active = bindings.bind(
            named(new QCheckBox(n), QStringLiteral("chk") + n + QStringLiteral("Active")), section,
            n + QStringLiteral("Active"));
        widgets.field = box(QStringLiteral("Field"), 100, 120);
        widgets.pickField = pickButton(QStringLiteral("cmd") + n + QStringLiteral("Field"));
        widgets.item = box(QStringLiteral("Item"), 50, 60);
        widgets.pickItem = pickButton(QStringLiteral("cmd") + n + QStringLiteral("Item"));
        widgets.desc = box(QStringLiteral("Desc"), 130, QWIDGETSIZE_MAX);
        widgets.conv = box(QStringLiteral("Conv"), 45, 50);
        // Grid row 0 holds the headings, so mapping row index 0 goes on grid row 1.
        const int line = index + 1;
        grid->addWidget(widgets.active, line, 0);
        grid->addWidget(widgets.field, line, 1);
        grid->addWidget(widgets.pickField, line, 2);
        grid->addWidget(widgets.item, line, 3);
        grid->addWidget(widgets.pickItem, line, 4);
        grid->addWidget(widgets.desc, line, 5);
        grid->addWidget(widgets.conv, line, 6);
        for (int limit = 0; limit < limitWords.size(); ++limit)
            grid->addWidget(box(limitWords.at(limit), 54, 54), line, firstLimitColumn + limit);
        // Item codes are numbers: a box that takes anything else is emptied.
        QLineEdit* item = widgets.item;
        connect(item, &QLineEdit::textChanged, this, [item] {
            // Writing back only on a difference keeps an already accepted text from being set
            // again.
            const QString accepted = OptionsForm::acceptItemCode(item->text());
            if (accepted != item->text())
                item->setText(accepted);
        });
        // The index is captured by value, so each button reports its own row.
        connect(widgets.pickField, &QPushButton::clicked, this,
                [this, index] { emit fieldPickRequested(index); });
        connect(widgets.pickItem, &QPushButton::clicked, this,
                [this, index] { emit itemPickRequested(index); });
    }
    // Only the description column takes extra width.
    grid->setColumnStretch(5, 1);
}

} // namespace tqc
