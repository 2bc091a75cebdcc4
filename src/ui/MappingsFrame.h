#pragma once

#include "options/OptionsForm.h"

#include <QGroupBox>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tqc {

class OptionBindings;

// The widgets of one measurement mapping row.
struct MappingRowWidgets {
    QCheckBox* active;
    QLineEdit* field;
    QPushButton* pickField;
    QLineEdit* item;
    QPushButton* pickItem;
    QLineEdit* desc;
    QLineEdit* conv;
};

// fraMappings: the six measurement mapping rows (source field, inspection item, description,
// conversion) with their validation limits.
class MappingsFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit MappingsFrame(OptionBindings& bindings, QWidget* parent = nullptr);

    const MappingRowWidgets& rowAt(int index) const { return m_rows[std::size_t(index)]; }
    const std::array<MappingRowWidgets, MappingRowCount>& rows() const { return m_rows; }

signals:
    // The "..." of a row's source field or item code (rows from 0).
    void fieldPickRequested(int index);
    void itemPickRequested(int index);

private:
    std::array<MappingRowWidgets, MappingRowCount> m_rows{};
};

} // namespace tqc
