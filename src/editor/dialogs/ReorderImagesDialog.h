#pragma once
// "Reorder Images Layout": two double-clicks on picture rows exchange
// everything of the two rows but their identity (ID, PanelID and the
// TagName "Image" + ID). Since every picture is created again in row order
// afterwards, each one above the ones before, exchanging two rows exchanges
// the two pictures' stacking order. A title click sorts the grid by that
// column, ascending and descending in turn.
#include "editor/EditorContext.h"

#include <QDialog>
#include <QHash>
#include <QVariantList>
#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace qr {

class ReorderImagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReorderImagesDialog(EditorContext& context, QWidget* parent = nullptr);

    QTableWidget* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // "Done.."
    int FirstPickID = 0;
    int SecondPickID = 0;
    // The title shown bold (shared by every reorder dialog; -1 for none).
    static int SortedColumnIndex;
    QString sortText() const { return m_sort; }

    const std::vector<int>& rowIds() const { return m_ids; }
    // A double-click on a grid row: the first picks it, the second exchanges
    // the two picked rows.
    void DBGrid1DblClick(int row);
    void DBGrid1TitleClick(int column);
    void reload();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void exchange();

    EditorContext& m_context;
    std::vector<int> m_ids;
    QString m_sort;
    // The panel's picture rows as they were at the first pick, by ID.
    QHash<int, QVariantList> m_firstPickView;
    QHash<int, QString> m_firstPickNames;
};

using ReorderRun = std::function<int(ReorderImagesDialog&)>;

// The launcher of the "Image" page: after "Done.." every picture of the panel
// is freed and created again in row (ID) order at its stored place.
void reorderImages(EditorContext& context, const ReorderRun& run = {});

} // namespace qr
