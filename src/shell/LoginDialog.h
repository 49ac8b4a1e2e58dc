#pragma once
// The login dialog TForm27 and the operator login against TagUser. The
// start-up login, login links and the operator inputs all log in through
// operatorLogin.
#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace qr {

struct LoginAnswer {
    QString user;     // Edit1
    QString password; // Edit2
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* centreOn = nullptr);
    QLineEdit* Edit1 = nullptr; // user name
    QLineEdit* Edit2 = nullptr; // password, shown as "*"
    QPushButton* CancelButton = nullptr;
    QPushButton* LoginButton = nullptr;

protected:
    void showEvent(QShowEvent* e) override; // FormActivate: the cursor in the user-name field
};

// Shows the dialog modally with empty fields; none when cancelled.
std::optional<LoginAnswer> askLogin(QWidget* centreOn);

enum class LoginOutcome { Cancelled, Refused, LoggedIn };
struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Cancelled;
    QString user; // the operator's stored name when logged in
    bool knownUser = false; // a row has the entered name (also when refused)
    bool canWrite = false;  // that row's CanWrite
};

// The three refusals of a login that opens a window, in the order they are
// checked; empty when the login may open it.
QString loginRefusalText(const LoginResult& login);

// One login: asks (the dialog, or a test's answer) and checks the answer.
LoginResult operatorLogin(QSqlDatabase db, const std::function<std::optional<LoginAnswer>()>& ask);

} // namespace qr
