/*
 * Builds a modal dialog that asks for a user name and a password and centres it on the primary
 * screen. Both fields are emptied and the name field takes focus on each Show event, so nothing
 * typed last time is shown again. askEditorCredentials makes a new dialog, runs it and returns the
 * two texts only when it was accepted.
 */
#include "shell/EditorCredentialsDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qr {

EditorCredentialsDialog::EditorCredentialsDialog()
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Enter User Name And Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("User Name :"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    eUserName = new QLineEdit(this);
    eUserName->setObjectName(QStringLiteral("eUserName"));
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:36;}"));
    grid->addWidget(eUserName, 0, 1);
    grid->addWidget(ePassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    // This runs after adjustSize, so rect() already has the final size; the dialog's centre is put
    // on the screen's centre. With no primary screen the dialog stays where the window system puts
    // it.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

bool EditorCredentialsDialog::event(QEvent* e)
{
    // Every time it is shown (a modal dialog is activated by its showing).
    if (e->type() == QEvent::Show) {
        eUserName->clear();
        ePassword->clear();
        eUserName->setFocus();
    }
    return QDialog::event(e);
}

std::optional<LoginAnswer> askEditorCredentials()
{
    EditorCredentialsDialog f;
    // Cancel, closing the window and Escape all end in rejection and give no answer. The texts are
    // read after exec returns, while the dialog still exists.
    if (f.exec() != QDialog::Accepted) return std::nullopt;
    return LoginAnswer{f.eUserName->text(), f.ePassword->text()};
}

} // namespace qr
