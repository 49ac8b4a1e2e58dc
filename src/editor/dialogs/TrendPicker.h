#pragma once
// "List Trend Chart": the strip-chart names of a panel with the number of
// items sharing each, from which the item editor takes one.
#include "editor/EditorContext.h"

#include <QDialog>
#include <QPoint>
#include <functional>
#include <optional>

class QPushButton;
class QTableWidget;

namespace qr {

class TrendPicker : public QDialog {
    Q_OBJECT
public:
    TrendPicker(EditorContext& context, int panelId, QWidget* parent = nullptr);

    QTableWidget* grid = nullptr; // "Chart Name", "Data"
    QPushButton* Select = nullptr;
    QPushButton* Cancel = nullptr;
    // The chart name of the selected row; empty when there is none.
    QString chosen() const;
};

using TrendPickerRun = std::function<int(TrendPicker&)>;

// Shows the picker for the current panel at `at` (screen) and returns the
// chosen chart name on "Select".
std::optional<QString> pickTrendChart(EditorContext& context, QPoint at, const TrendPickerRun& run = {});

} // namespace qr
