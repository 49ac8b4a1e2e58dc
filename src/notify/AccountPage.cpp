/*
 * Shows, edits and tests the first MailConfig row. open loads the row into the edits, inserting a
 * default row when the table is empty; each finished edit posts every edit back to the row by its
 * ID, and a database exception is shown in an error box. The test posts first. It then either
 * sends a mail from the account to itself on a worker thread, which reports back on the main
 * thread through a queued call, or, on the TLS port, sends a PUT upload built from the current
 * outbox action. m_testing keeps a second test from starting while one runs.
 */
#include "notify/AccountPage.h"

#include "notify/HttpRequests.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/OperatorAction.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QVBoxLayout>
#include <exception>

namespace qr::notify {

namespace {

// A read or write of the account row refused: the box says so, leading with
// what every box about a held configuration file says when that is why.
void showRowError()
{
    // Called only from catch blocks, so current_exception is the error being handled; the
    // held-file text, when the config database gives one, replaces the raw message.
    const CaughtError e = describe(std::current_exception());
    const QString held = ConfigDatabase::heldFailureText(e.className, e.message);
    Dialogs::instance().message(BoxKind::Error, held.isEmpty() ? e.message : held);
}

QLineEdit* edit(QFormLayout* form, const QString& label, const QString& name)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(255);
    form->addRow(label, e);
    return e;
}

} // namespace

AccountPage::AccountPage(QString configConnection, QWidget* parent)
    : QWidget(parent), m_configConnection(std::move(configConnection))
{
    // a redirect would carry the cloud authorisation elsewhere
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    setObjectName(QStringLiteral("AccountConfiguration"));
    setWindowTitle(QStringLiteral("Account Configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Account Configuration"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    Host = edit(form, QStringLiteral("Host Name"), QStringLiteral("Host"));
    Port = new QSpinBox;
    Port->setObjectName(QStringLiteral("Port"));
    // Covers every TCP port number.
    Port->setRange(0, 65535);
    form->addRow(QStringLiteral("Port"), Port);
    Account = edit(form, QStringLiteral("Sender Email Address"), QStringLiteral("Account"));
    UserName = edit(form, QStringLiteral("User Name"), QStringLiteral("UserName"));
    LongName = edit(form, QStringLiteral("Long Name / Database Name"), QStringLiteral("LongName"));
    Password = edit(form, QStringLiteral("Password"), QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    bsSkinButton13 = new QPushButton(QStringLiteral("Test Account Settings"));
    bsSkinButton13->setObjectName(QStringLiteral("bsSkinButton13"));
    layout->addWidget(bsSkinButton13);
    layout->addStretch();
    // There is no separate save: each field posts the whole row as soon as its editing finishes.
    for (QLineEdit* e : {Host, Account, UserName, LongName, Password})
        connect(e, &QLineEdit::editingFinished, this, &AccountPage::post);
    connect(Port, &QSpinBox::editingFinished, this, &AccountPage::post);
    connect(bsSkinButton13, &QPushButton::clicked, this, [this] { operatorAction([this] { test(); }); });
}

AccountPage::~AccountPage()
{
    m_stop = true; // a test send in flight gives up: the page (and a quit) does not wait out its time-outs
    if (m_worker.joinable()) m_worker.join();
}

void AccountPage::open()
{
    const QSqlDatabase db = QSqlDatabase::database(m_configConnection, false);
    try {
        // On failure m_row keeps its previous value, which is ID 0 before any successful open, so
        // later posts do nothing.
        m_row = ensureMailAccount(db);
    } catch (const std::exception&) {
        showRowError();
        return;
    }
    Host->setText(m_row.Host);
    Port->setValue(m_row.Port);
    Account->setText(m_row.Account);
    UserName->setText(m_row.UserName);
    LongName->setText(m_row.LongName);
    Password->setText(m_row.Password);
}

void AccountPage::post()
{
    // No row has been read yet, so there is nothing to update.
    if (m_row.ID == 0) return;
    m_row.Host = Host->text();
    m_row.Port = Port->value();
    m_row.Account = Account->text();
    m_row.UserName = UserName->text();
    m_row.LongName = LongName->text();
    m_row.Password = Password->text();
    const QSqlDatabase db = QSqlDatabase::database(m_configConnection, false);
    try {
        saveMailAccount(db, m_row);
    } catch (const std::exception&) {
        showRowError();
    }
}

void AccountPage::test()
{
    // A second click while a test runs is ignored; m_testing is cleared on the main thread when
    // the test ends.
    if (m_testing) return;
    // The test uses what the edits show now, so they are saved first.
    post();
    // With the default tlsPort, Port 443 takes the cloud upload and any other port, such as 25 or
    // 587, the SMTP send.
    if (m_row.Port == tlsPort) {
        cloudTest();
        return;
    }
    SmtpMessage m;
    m.from = m_row.Account;
    m.to = m_row.Account; // the account mails itself
    m.subject = AccountTestSubject;
    m.priority = 5;
    m.body = AccountTestBody;
    Dialogs::instance().message(BoxKind::Information, QStringLiteral("Try to connect to email server.."));
    m_testing = true;
    // Assigning over a joinable std::thread would end the program, so the previous worker is
    // joined; it has already posted its result, so this waits at most for its last step.
    if (m_worker.joinable()) m_worker.join();
    // The worker gets copies of the row, the message and the options, so later edits cannot reach
    // a send in flight; only m_stop is shared, through the options' pointer.
    const MailAccount account = m_row;
    SmtpOptions options = smtpOptions;
    options.stop = &m_stop;
    initCurl();
    m_worker = std::thread([this, account, m, options] {
        SmtpResult r;
        try {
            r = sendSmtp(account, m, options);
        } catch (const std::exception& e) { // a test send that fails is told, never the program's end
            r.ok = false;
            r.error = QString::fromUtf8(e.what());
        }
        // The result goes to the page's thread by a queued call with this as context, so the boxes
        // and m_testing are touched only there.
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                m_testing = false;
                if (!r.ok) {
                    const QString what = QStringLiteral("ESmtpError: ") + r.error;
                    FileLog::write(QStringLiteral("Exception! ") + what);
                    Dialogs::instance().message(BoxKind::Error, QStringLiteral("Exception Class : ") + what);
                }
                // The done box shows after any error box, on success and failure alike.
                Dialogs::instance().message(BoxKind::Information, QStringLiteral("Test Email Configuration is Done.."));
                if (testEnded) testEnded();
            },
            Qt::QueuedConnection);
    });
}

void AccountPage::cloudTest()
{
    const std::optional<CloudTestAction> action = currentOutboxAction ? currentOutboxAction() : std::nullopt;
    // Any other action, or none, ends the test at once with no box.
    if (!action || action->EmailSubject != u"AVEVA" || action->BCC.isEmpty()) {
        if (testEnded) testEnded();
        return;
    }
    // The extra CA file, when set, is read as PEM, and its certificates are trusted along with the
    // default authorities.
    const QList<QSslCertificate> cas = smtpOptions.extraCaFile.isEmpty()
                                           ? QList<QSslCertificate>{}
                                           : QSslCertificate::fromPath(smtpOptions.extraCaFile, QSsl::Pem);
    // The request is HTTPS whatever the port; the action's CC becomes the Authorization header and
    // its BCC the metadata array of the JSON body.
    const HttpServer server{m_row.Host, m_row.Port, true, httpTimeoutMs, cas};
    m_testing = true;
    QNetworkReply* reply = m_network.sendCustomRequest(cloudUploadRequest(server, action->CC), "PUT",
                                                       "{\"metadata\":[" + action->BCC.toUtf8() + "]}");
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // No status attribute means no HTTP response came back at all; a status of 200 shows no
        // box.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // deleteLater frees the reply only after this slot returns, so reading it above stays
        // valid.
        reply->deleteLater();
        m_testing = false;
        if (!status.isValid()) Dialogs::instance().message(BoxKind::Information, CloudNotReachedText);
        else if (status.toInt() != 200) Dialogs::instance().message(BoxKind::Error, QStringLiteral("Response Error %1").arg(status.toInt()));
        if (testEnded) testEnded();
    });
}

} // namespace qr::notify
