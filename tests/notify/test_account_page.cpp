// The page "Account Configuration": the MailConfig row behind its edits, the
// e-mail test against the SMTP peer, and a new outbox action's defaults.
#include "OutboxFixture.h"
#include "SmtpPeer.h"
#include "notify/AccountPage.h"
#include "peers/Peers.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>

namespace qr::notify {
namespace {

// Adds three helpers to the outbox fixture: the MailConfig row count, running the page's test to
// its end, and the texts of the dialogs shown so far.
class AccountPageTest : public OutboxFixture {
protected:
    int rows()
    {
        QSqlQuery q(db);
        q.exec("SELECT count(*) FROM MailConfig");
        // -1 means the count query returned no row, which keeps a failed query apart from an empty
        // table.
        return q.next() ? q.value(0).toInt() : -1;
    }
    void runTest(AccountPage& page)
    {
        page.test();
        // The page's test runs asynchronously, so events are pumped in 20 ms slices for up to 30 s
        // until testing() turns false.
        QDeadlineTimer deadline(30000);
        while (page.testing() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(page.testing());
    }
    QStringList boxes()
    {
        QStringList out;
        for (const auto& s : dialogs->shown) out << s.text;
        return out;
    }
};

// Opening creates the single MailConfig row with port 25 and an empty host. A second page must
// reuse that row and read back the posted values.
TEST_F(AccountPageTest, OpeningMakesTheRowOnceAndEditsPostToIt)
{
    AccountPage page(Db);
    page.open();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(page.Port->value(), 25);
    EXPECT_TRUE(page.Host->text().isEmpty());
    EXPECT_EQ(page.Password->echoMode(), QLineEdit::Password);
    page.Host->setText("mail.example.com");
    page.Port->setValue(587);
    page.Password->setText("pw");
    page.post();
    AccountPage again(Db);
    again.open();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(again.Host->text(), "mail.example.com");
    EXPECT_EQ(again.Port->value(), 587);
    EXPECT_EQ(readMailAccount(db)->Password, "pw");
}

TEST_F(AccountPageTest, EmailTestMailsTheAccountItself)
{
    // The options set only user and password, so the peer demands a login.
    test::SmtpPeer smtp({"mailer", "pw-SECRET"});
    account("127.0.0.1", smtp.port(), "plant@example.com", "mailer", {}, "pw-SECRET");
    AccountPage page(Db);
    page.open();
    runTest(page);
    EXPECT_EQ(boxes(), QStringList({"Try to connect to email server..", "Test Email Configuration is Done.."}));
    const QList<QJsonObject> got = smtp.messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0]["from"].toString(), "plant@example.com");
    // The test mail goes to the account's own address.
    EXPECT_EQ(got[0]["to"].toArray().toVariantList(), QVariantList({"plant@example.com"}));
    const QString data = got[0]["data"].toString();
    EXPECT_TRUE(data.contains("Subject: TALVO Quantrove Test Email Message\r\n"));
    EXPECT_TRUE(data.contains("X-Priority: 5\r\n"));
    EXPECT_TRUE(data.contains(AccountTestBody + "\r\n"));
}

TEST_F(AccountPageTest, RefusedTestShowsTheErrorAndStillEnds)
{
    // The fifth option is reject, so the peer answers every message with 554.
    test::SmtpPeer smtp({{}, {}, {}, {}, true});
    account("127.0.0.1", smtp.port(), "plant@example.com", {}, {}, "pw-SECRET");
    AccountPage page(Db);
    page.open();
    runTest(page);
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 3);
    // The error box sits between the first box and the closing one. The test still reports that it
    // is done.
    EXPECT_TRUE(shown[1].startsWith("Exception Class : ESmtpError: ")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "Test Email Configuration is Done..");
    EXPECT_TRUE(fileLog().contains("Exception! ESmtpError: "));
    // The password, which contains SECRET, must not appear in any dialog or log.
    EXPECT_FALSE(everythingShown().contains("SECRET"));

}

// On the cloud port the test uploads the current outbox action's metadata,
// and says so when the cloud cannot be reached.
TEST_F(AccountPageTest, CloudTestUploadsTheMetadataOfTheCurrentAction)
{
    makeCertificate();
    // The array makes the catch-all route answer 200 on the first request and 401 on the next.
    test::HttpPeer server(QJsonObject{{"*", QJsonArray{QJsonObject{{"status", 200}}, QJsonObject{{"status", 401}}}}});
    server.useTls(cert, key);
    account(server.host(), server.port(), "plant@example.com");
    AccountPage page(Db);
    // Pointing tlsPort at the peer makes the page treat this account as the cloud one. extraCaFile
    // lets it trust the test certificate.
    page.tlsPort = server.port();
    page.smtpOptions.extraCaFile = cert;
    page.open();
    std::optional<CloudTestAction> current;
    page.currentOutboxAction = [&] { return current; };

    // no current action, another kind, or no metadata: nothing at all
    for (const std::optional<CloudTestAction>& c :
         {std::optional<CloudTestAction>{}, std::optional<CloudTestAction>{{"REST", "Bearer t", "{}"}},
          std::optional<CloudTestAction>{{"aveva", "Bearer t", "{}"}}, std::optional<CloudTestAction>{{"AVEVA", "Bearer t", ""}}}) {
        current = c;
        runTest(page);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(dialogs->shown.empty());

    current = CloudTestAction{"AVEVA", "Bearer cloud-SECRET", "{\"name\":\"Level\"}"};
    runTest(page);
    ASSERT_EQ(server.requests().size(), 1);
    const test::HttpRequest sent = server.requests()[0];
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.path, "/apis/upload/datasource");
    EXPECT_EQ(sent.header("Authorization"), "Bearer cloud-SECRET");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("User-Agent"), "TALVO Quantrove");
    // The action's metadata is wrapped as the single element of a "metadata" array.
    EXPECT_EQ(sent.body, "{\"metadata\":[{\"name\":\"Level\"}]}");
    EXPECT_TRUE(dialogs->shown.empty());
    runTest(page);
    EXPECT_EQ(boxes(), QStringList({"Response Error 401"}));

    dialogs->shown.clear();
    // With the server stopped, the same action fails to connect and says so.
    server.stop();
    runTest(page);
    EXPECT_EQ(boxes(), QStringList({"Cannot Connect to AVEVA Insight."}));
    EXPECT_FALSE(everythingShown().contains("SECRET"));
}

// A server that greets and then falls silent mid-send: the page that goes
// (the editor at the program's quit) does not wait out the send's time-outs.
TEST_F(AccountPageTest, APageThatGoesDoesNotWaitForASilentServer)
{
    SilentMailServer server;
    ASSERT_TRUE(server.listening());
    account("127.0.0.1", server.port(), "plant@example.com");
    auto page = std::make_unique<AccountPage>(Db);
    page->open();
    page->test();
    ASSERT_TRUE(server.waitForMailFrom()) << server.heard.toStdString();
    // The server heard MAIL FROM and then fell silent, so the test is still in flight when the
    // page is destroyed.
    ASSERT_TRUE(page->testing());

    QElapsedTimer gone;
    gone.start();
    page.reset();
    EXPECT_LT(gone.elapsed(), 2500) << "the page waited for the silent server";
}

} // namespace
} // namespace qr::notify

int main(int argc, char** argv)
{
    // Uses the offscreen platform only when none is set, so the widgets can be built without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
