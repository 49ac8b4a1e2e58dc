#pragma once
// TForm4 "Panel List": the panels in a read-only list, OK ("Edit Panel", or
// "Clone Panel" for the clone command) and Cancel; and TForm3 "Create New
// Panel" with the name edit. Both are made for one use.
#include "editor/PanelCommands.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qr {

class PanelListDialog : public QDialog {
    Q_OBJECT
public:
    PanelListDialog(const std::vector<PanelListRow>& rows, int currentPanelId, const QString& okCaption, QWidget* parent = nullptr);
    QListWidget* DBGrid1 = nullptr;
    QPushButton* OkButton = nullptr;
    // The PanelID of the selected row; none when the list is empty.
    std::optional<int> selectedPanel() const;
};

class NewPanelDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewPanelDialog(QWidget* parent = nullptr);
    QLineEdit* ePanelName = nullptr;

protected:
    void showEvent(QShowEvent* e) override; // emptied and focused each time
};

} // namespace qr
