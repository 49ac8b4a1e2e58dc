#pragma once
// TForm6: the editor-credentials dialog, asked before the editor opens while
// the panels are protected. It empties its fields every time it is activated.
#include "shell/LoginDialog.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qr {

class EditorCredentialsDialog : public QDialog {
    Q_OBJECT
public:
    EditorCredentialsDialog();
    QLineEdit* eUserName = nullptr;
    QLineEdit* ePassword = nullptr; // shown as "$"
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    bool event(QEvent* e) override; // FormActivate
};

// Shows the dialog modally; none when cancelled.
std::optional<LoginAnswer> askEditorCredentials();

} // namespace qr
