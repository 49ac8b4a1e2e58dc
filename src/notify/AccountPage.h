#pragma once
// The page "Account Configuration": the edits of the MailConfig row that
// every outbox channel uses, and the button "Test Account Settings". The
// editor hosts it; opening it (the editor's "Edit eMail Account") makes the
// row with its defaults when the table holds none.
#include "notify/MailAccount.h"
#include "notify/SmtpSender.h"

#include <QWidget>
#include <functional>
#include <thread>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qr::notify {

inline const QString AccountTestBody = QStringLiteral(
    "This is an e-mail message sent automatically by TALVO Quantrove for Industrial IoT while testing the settings "
    "for your account. ");
inline const QString AccountTestSubject = QStringLiteral("TALVO Quantrove Test Email Message");

class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QString configConnection, QWidget* parent = nullptr);
    ~AccountPage() override;

    // bsSkinButton1Click: the first row (made when there is none) into the edits.
    void open();
    // Posts the edits to the row.
    void post();
    // bsSkinButton13Click. The e-mail test runs on a worker; its boxes show
    // when it ends. On the cloud port the test needs an outbox row of kind
    // "AVEVA" current, which only exists inside a dispatcher run, so it does
    // nothing.
    void test();

    int tlsPort = 443;
    SmtpOptions smtpOptions;
    // Called on the main thread when a test has ended (tests).
    std::function<void()> testEnded;
    bool testing() const { return m_testing; }

    QLineEdit* Host = nullptr;
    QSpinBox* Port = nullptr;
    QLineEdit* Account = nullptr;
    QLineEdit* UserName = nullptr;
    QLineEdit* LongName = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* bsSkinButton13 = nullptr; // "Test Account Settings"

private:
    QString m_configConnection;
    MailAccount m_row;
    std::thread m_worker;
    bool m_testing = false;
};

// TagActionMailNewRecord: a new outbox action of the event, IsSend False,
// priority "Highest" and every text empty; returns its ActionID.
qint64 appendOutboxAction(const QSqlDatabase& db, int eventId);

} // namespace qr::notify
