/*
 * Builds the modal login form and turns its answer into a LoginResult. askLogin shows the form
 * with both fields empty and returns the typed pair, or none on cancel. operatorLogin takes any
 * asker, so a test can answer without a window, and checks the pair through checkTagUser.
 * loginRefusalText turns a result into the box text for a login that opens a window.
 */
#include "shell/LoginDialog.h"

#include "platform/TagUserLogin.h"
#include "platform/SqlExec.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace qr {

LoginDialog::LoginDialog(QWidget* centreOn) : QDialog(centreOn)
{
    setObjectName(QStringLiteral("Form27"));
    setWindowTitle(QStringLiteral("TALVO Quantrove"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("LOGIN"), this);
    heading->setStyleSheet(QStringLiteral("font-weight:bold;font-size:14pt;"));
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Please Enter Your User Name and Password"), this));
    auto field = [this, layout](const QString& caption, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        label->setMinimumWidth(80);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        return edit;
    };
    Edit1 = field(QStringLiteral("User Name :"), QStringLiteral("Edit1"));
    Edit2 = field(QStringLiteral("Password :"), QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:42;}"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    LoginButton = new QPushButton(QStringLiteral("Login"), this);
    LoginButton->setDefault(true);
    buttons->addWidget(CancelButton);
    buttons->addWidget(LoginButton);
    layout->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoginButton, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
    // adjustSize runs first so that rect() has the final size; the difference between the two
    // centres then puts the dialog's centre on centreOn's geometry centre.
    if (centreOn) move(centreOn->geometry().center() - rect().center());
}

void LoginDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs after the base handler, so the cursor lands in the user-name field each time the dialog
    // is shown.
    Edit1->setFocus();
}

std::optional<LoginAnswer> askLogin(QWidget* centreOn)
{
    LoginDialog f(centreOn);
    f.Edit1->clear();
    f.Edit2->clear();
    if (f.exec() != QDialog::Accepted) return std::nullopt;
    return LoginAnswer{f.Edit1->text(), f.Edit2->text()};
}

LoginResult operatorLogin(QSqlDatabase db, const std::function<std::optional<LoginAnswer>()>& ask)
{
    // An empty ask counts as a cancel: the default result, with outcome Cancelled and knownUser
    // and canWrite false.
    const std::optional<LoginAnswer> answer = ask ? ask() : std::nullopt;
    if (!answer) return {};
    const TagUserLogin login = checkTagUser(db, answer->user, answer->password);
    // A refusal keeps whether the name was found and that row's CanWrite, so loginRefusalText can
    // tell an unknown name from a wrong password; the user name stays empty.
    if (!login.accepted) return {LoginOutcome::Refused, {}, login.found, login.canWrite};
    return {LoginOutcome::LoggedIn, login.userName, true, login.canWrite};
}

QString loginRefusalText(const LoginResult& login)
{
    // The checks run in order: unknown name, wrong password, no CanWrite. A cancelled result has
    // knownUser false, so it gets the first text; LoggedIn with canWrite false falls through to
    // the last.
    if (login.outcome == LoginOutcome::LoggedIn && login.canWrite) return {};
    if (!login.knownUser)
        return QStringLiteral("You entered incoorect logon information.\n\rCheck your user name\n\nthen type your password again.");
    if (login.outcome != LoginOutcome::LoggedIn)
        return QStringLiteral("Password is incorect.\n\rplease type your password again.");
    return QStringLiteral("Sorry, Your account can not access\n\rto open this form");
}

} // namespace qr
