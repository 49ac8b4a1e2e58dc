#pragma once
// The page "Account Configuration": the edits of the MailConfig row that
// every outbox channel uses, and the button "Test Account Settings". The
// editor hosts it; opening it (the editor's "Edit eMail Account") makes the
// row with its defaults when the table holds none.
#include "notify/MailAccount.h"
#include "notify/SmtpSender.h"

#include <QNetworkAccessManager>
#include <QWidget>
#include <functional>
#include <optional>
#include <atomic>
#include <thread>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qr::notify {

inline const QString AccountTestBody = QStringLiteral(
    "This is an e-mail message sent automatically by TALVO Quantrove for Industrial IoT while testing the settings "
    "for your account. ");
inline const QString AccountTestSubject = QStringLiteral("TALVO Quantrove Test Email Message");
inline const QString CloudNotReachedText = QStringLiteral("Cannot Connect to AVEVA Insight.");

// The outbox action the cloud test takes its authorisation (CC) and its
// metadata (BCC) from.
struct CloudTestAction {
    QString EmailSubject;
    QString CC;
    QString BCC;
};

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
    // when it ends. On the cloud port the test uploads the metadata of the
    // current outbox action when its subject is "AVEVA" and its BCC holds
    // some, and otherwise does nothing; an unreachable server is told with
    // CloudNotReachedText, a status other than 200 with "Response Error ".
    void test();

    int tlsPort = 443;
    int httpTimeoutMs = 5000;
    SmtpOptions smtpOptions; // its extra CA file is trusted by the cloud test too
    // The event editor's current outbox action; none: no action is current.
    std::function<std::optional<CloudTestAction>()> currentOutboxAction;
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
    void cloudTest();

    QString m_configConnection;
    QNetworkAccessManager m_network;
    MailAccount m_row;
    std::thread m_worker;
    std::atomic<bool> m_stop{false}; // set when the page goes: the test send stops
    bool m_testing = false;
};

} // namespace qr::notify
