#pragma once
// "Relayout Panel": the operator ticks labels (or items) of the panel and the
// dialog stacks the ticked ones in a column or a row from a start point, a
// fixed distance apart, writing the new places into their rows. The
// launchers then move the widgets on the dashboard and clear the ticks.
//
// The start point and the distance are numeric editors: nothing but a
// number can be typed into them.
#include "editor/EditorContext.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qr {

enum class RelayoutKind { Labels, Items };

class RelayoutDialog : public QDialog {
    Q_OBJECT
public:
    RelayoutDialog(EditorContext& context, RelayoutKind kind, QWidget* parent = nullptr);

    QTableWidget* grid = nullptr;
    QSpinBox* StartPosX = nullptr;
    QSpinBox* StartPosY = nullptr;
    QSpinBox* marginPos = nullptr;
    QComboBox* OrientationLayout = nullptr; // "Vertical Up to Down", "Horisontal Left to Right"
    QPushButton* Button1 = nullptr;         // "Rebuild Panel"

    // The row IDs in the grid's order.
    const std::vector<int>& rowIds() const { return m_ids; }
    // Flips the tick (RePos) of a grid row; "No Record To Save..!" when the
    // grid has no such row.
    void SaveBoolean(int row);
    // "Rebuild Panel": stacks the ticked rows in ID order and closes with OK.
    void Button1Click();
    // Reads the panel's rows into the grid.
    void reload();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString table() const;
    int advance(int id, bool vertical) const; // the size a stacked row takes
    EditorContext& m_context;
    RelayoutKind m_kind;
    std::vector<int> m_ids;
};

// How a launcher shows its dialog (exec by default; tests drive it).
using RelayoutRun = std::function<int(RelayoutDialog&)>;

// The launchers of the "Label" and "  Tag" pages: the dialog starts at the
// place of the page's current row; on OK the ticked widgets move to their
// new places and their ticks are cleared (items: only those with an output).
void relayoutLabels(EditorContext& context, int currentLabelId, const RelayoutRun& run = {});
void relayoutItems(EditorContext& context, int currentItemId, const RelayoutRun& run = {});

} // namespace qr
