#pragma once
// The path list "Path Name": every device path by its ID and name, with
// "New..", "Modify.." (or a double click) and "Delete"; "Done" closes it.
#include "editor/variables/DevicePaths.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTableWidget;

namespace qr {

class Dialogs;
class TForm12;

class TForm11 : public QDialog {
    Q_OBJECT
public:
    TForm11(DevicePaths& paths, Dialogs& dialogs, bool* deviceLinkEnabled, QWidget* parent = nullptr);

    // Shows the path editor modally; a test replaces it to drive the editor.
    std::function<int(TForm12&)> runEditor;

    void FormActivate();
    void Button2Click(); // "New.."
    void Button3Click(); // "Modify.."
    void DBGrid1DblClick();
    void Button4Click(); // "Delete"

    void reload();
    int currentTopicId() const;   // 0 when the list is empty
    bool selectTopic(int topicId);

    QTableWidget* list = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* modifyButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* doneButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edit(PathRow row);

    DevicePaths& m_paths;
    Dialogs& m_dialogs;
    bool* m_deviceLinkEnabled;
    QList<PathRow> m_rows;
};

} // namespace qr
