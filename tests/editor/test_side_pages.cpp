// The siren settings page and the outbox account page as the operator uses
// them in the editor of a whole shell: reached from their pages, filled from
// the stored rows, saved or dropped, the way back, and the siren's sound test
// heard at the far end of a socat serial pair.
#include "shell/ShellFixture.h"

#include "editor/EditorSidePanel.h"
#include "editor/pages/EventPage.h"
#include "editor/pages/OutboxPage.h"
#include "editor/pages/SirenPage.h"
#include "notify/AccountPage.h"
#include "peers/HeldFile.h"
#include "peers/SocatPair.h"
#include "platform/TableBinding.h"
#include "platform/UnsavedChanges.h"
#include "shell/EditPanel.h"
#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace qr::test {
namespace {

class SidePagesTest : public ShellFixture {
protected:
    // A started shell with one panel and the editor open.
    void openEditor(const QString& rows = {})
    {
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);") + rows);
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->editor->askCredentials = [] { return std::nullopt; };
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
        shell->main->show(); // pages learn that they are shown or left
    }
    EditorSidePanel& side() { return *shell->editor->Panel1; }
    QString currentPage() { return side().PageControl1->currentWidget()->objectName(); }
    SirenPage& siren()
    {
        side().showPage(QStringLiteral("PageSiren")); // "Sirene Config" on the Panel page
        return *qobject_cast<SirenPage*>(side().page(QStringLiteral("PageSiren")));
    }
    QStringList alarmRow()
    {
        QSqlQuery q(shell->main->DASHBOARD());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT Port, BaudRate, StopBits, DataBits, Parity, FlowControls, SendOn, SendOff FROM TagAlarm")));
        QStringList out;
        while (q.next())
            for (int i = 0; i < 8; ++i) out << q.value(i).toString();
        return out;
    }
    std::string shownText() const
    {
        std::string out;
        for (const auto& m : dialogs->shown) out += " [" + m.text.toStdString() + "]";
        return out;
    }
    static void type(QLineEdit* e, const QString& text)
    {
        // what typing does: the new text and its edit signal
        e->setText(text);
        emit e->textEdited(text);
    }
    static void pick(QComboBox* c, const QString& text)
    {
        c->setCurrentIndex(c->findText(text));
        emit c->textActivated(text);
    }
};

bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QTest::qWait(20);
    return done();
}

TEST_F(SidePagesTest, SirenPageShowsTheRowAndSavesOrDropsTheEdit)
{
    openEditor();
    const QStringList stored{"COM3", "9600", "1", "8", "NONE", "NONE", "[ON]", "[OFF]"};
    ASSERT_EQ(alarmRow(), stored) << "the default row of the start";

    struct Case {
        const char* what;
        std::function<void(SirenPage&)> leave;
        bool kept;
        bool asked; // whether to save what "Save Configuration" has not stored (answered Discard)
    };
    const auto panelTab = [this] { return side().PageTabs->button(side().PageControl1->indexOf(side().page(QStringLiteral("PagePanel")))); };
    const Case cases[] = {
        {"Cancel", [](SirenPage& p) { p.findChild<QPushButton*>(QStringLiteral("CancelSiren"))->click(); }, false, false},
        {"another page chosen", [&](SirenPage&) { QTest::mouseClick(panelTab(), Qt::LeftButton); }, false, true},
        {"Save Configuration", [](SirenPage& p) { p.findChild<QPushButton*>(QStringLiteral("SaveSiren"))->click(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->shown.clear();
        dialogs->answers = {Answer::No};
        SirenPage& page = siren();
        ASSERT_EQ(currentPage(), QStringLiteral("PageSiren"));
        // the stored texts as they are, also those the port does not take
        EXPECT_EQ(page.Port->text(), alarmRow()[0]);
        EXPECT_EQ(page.BaudRate->currentText(), alarmRow()[1]);
        EXPECT_EQ(page.Parity->currentText(), alarmRow()[4]);
        EXPECT_EQ(page.SendOff->text(), alarmRow()[7]);

        const QStringList before = alarmRow();
        type(page.Port, QStringLiteral("/dev/ttyUSB7"));
        pick(page.BaudRate, QStringLiteral("115200"));
        pick(page.StopBits, QStringLiteral("2"));
        pick(page.DataBits, QStringLiteral("7"));
        pick(page.Parity, QStringLiteral("Even"));
        pick(page.FlowControls, QStringLiteral("Hardware"));
        type(page.SendOn, QStringLiteral("SIREN:1\r"));
        type(page.SendOff, QStringLiteral("SIREN:0\r"));
        c.leave(page);

        EXPECT_EQ(currentPage(), QStringLiteral("PagePanel"));
        const QStringList edited{"/dev/ttyUSB7", "115200", "2", "7", "Even", "Hardware", "SIREN:1\r", "SIREN:0\r"};
        EXPECT_EQ(alarmRow(), c.kept ? edited : before) << alarmRow().join(QLatin1Char('|')).toStdString();
        // shown again: the page reads what is stored
        EXPECT_EQ(siren().Port->text(), alarmRow()[0]);
        EXPECT_EQ(dialogs->shown.size(), c.asked ? 1u : 0u) << shownText();
        if (c.asked) EXPECT_TRUE(dialogs->showed(unsavedChangesText(QStringLiteral("Sirene Config"))));
        side().showFirstPage();
    }
}

// "Test Alarm Sound" posts what was typed and sounds the siren on the main
// window's port with it; a second click silences it. A port that does not
// open shows the box and leaves the caption.
TEST_F(SidePagesTest, TestAlarmSoundIsHeardOnTheSerialPair)
{
    SocatPair pair;
    openEditor(QStringLiteral("INSERT INTO TagAlarm (Port, BaudRate, StopBits, DataBits, Parity, FlowControls, SendOn, SendOff) "
                              "VALUES ('%1', '9600', '1', '8', 'NONE', 'NONE', '[ON]', '[OFF]');")
                   .arg(pair.a()));
    ASSERT_FALSE(shell->ComPort->isOpen());
    QSerialPort far;
    far.setPortName(pair.b());
    ASSERT_TRUE(far.open(QIODevice::ReadOnly));
    QByteArray heard;
    QObject::connect(&far, &QSerialPort::readyRead, [&] { heard += far.readAll(); });

    SirenPage& page = siren();
    QPushButton* test = page.bsSkinButton4;
    EXPECT_EQ(test->text(), QStringLiteral("Test Alarm Sound"));
    type(page.SendOn, QStringLiteral("<HORN ON>"));
    pick(page.Parity, QStringLiteral("Odd"));
    test->click();
    EXPECT_TRUE(waitFor([&] { return heard == "<HORN ON>"; })) << heard.toStdString() << shownText();
    EXPECT_TRUE(shell->ComPort->isOpen());
    EXPECT_EQ(shell->ComPort->parity(), QSerialPort::OddParity) << "the typed settings were saved and applied";
    EXPECT_EQ(test->text(), QStringLiteral("Stop Alarm Sound"));
    EXPECT_EQ(alarmRow()[6], QStringLiteral("<HORN ON>")) << alarmRow().join(QLatin1Char('|')).toStdString();

    heard.clear();
    test->click();
    EXPECT_TRUE(waitFor([&] { return heard == "[OFF]"; })) << heard.toStdString();
    EXPECT_FALSE(shell->ComPort->isOpen());
    EXPECT_EQ(test->text(), QStringLiteral("Test Alarm Sound"));
    EXPECT_TRUE(dialogs->shown.empty());

    // silenced elsewhere (quitting, the acknowledge): the caption follows the port
    heard.clear();
    test->click();
    ASSERT_TRUE(waitFor([&] { return heard == "<HORN ON>"; })) << heard.toStdString();
    shell->services.SilenceAlarms();
    EXPECT_TRUE(waitFor([&] { return heard.endsWith("[OFF]"); })) << heard.toStdString();
    EXPECT_EQ(test->text(), QStringLiteral("Test Alarm Sound"));

    // a port that is not there
    type(page.Port, dir.filePath(QStringLiteral("no-such-port")));
    test->click();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Cannot Open Com Port, Please Cek..")));
    EXPECT_FALSE(shell->ComPort->isOpen());
    EXPECT_EQ(test->text(), QStringLiteral("Test Alarm Sound"));
}

// "Edit eMail Account" on the Event page opens the account page, making the
// row on an empty table once; "Back" stores the edits; the password is
// masked and its text shows nowhere on the page.
TEST_F(SidePagesTest, AccountPageOpensFromTheEventPageAndKeepsThePasswordMasked)
{
    openEditor();
    side().showPage(QStringLiteral("PageEvent"));
    auto* edit = side().page(QStringLiteral("PageEvent"))->findChild<QPushButton*>(QStringLiteral("bsSkinButton1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit eMail Account"));
    auto& outbox = *qobject_cast<OutboxPage*>(side().page(QStringLiteral("PageOutbox")));
    notify::AccountPage& account = *outbox.account();
    auto rows = [this] { return value(QStringLiteral("SELECT count(*) FROM MailConfig")).toInt(); };
    ASSERT_EQ(rows(), 0);

    edit->click();
    EXPECT_EQ(currentPage(), QStringLiteral("PageOutbox"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(account.Port->value(), 25);
    type(account.Host, QStringLiteral("127.0.0.1"));
    type(account.Account, QStringLiteral("plant@example.org"));
    type(account.Password, QStringLiteral("s3cret-pass"));
    outbox.findChild<QPushButton*>(QStringLiteral("OutboxBack"))->click();
    EXPECT_EQ(currentPage(), QStringLiteral("PageEvent"));
    EXPECT_EQ(value(QStringLiteral("SELECT Host || '|' || Account || '|' || Password FROM MailConfig")).toString(),
              QStringLiteral("127.0.0.1|plant@example.org|s3cret-pass"));

    // opened again: the same row, the password stored but never shown in clear
    account.Password->clear();
    edit->click();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(account.Host->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(account.Password->text(), QStringLiteral("s3cret-pass"));
    EXPECT_EQ(account.Password->echoMode(), QLineEdit::Password);
    EXPECT_NE(account.Password->displayText(), account.Password->text());
    for (QLineEdit* e : outbox.findChildren<QLineEdit*>())
        if (e != account.Password) EXPECT_FALSE(e->displayText().contains(QStringLiteral("s3cret"))) << e->objectName().toStdString();
    for (QLabel* l : outbox.findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(dialogs->shown.empty());
}

// The account page while another program holds the file: opening it (the
// row is made then) and an edit posted are refused with the box every held
// file gets, its first sentence and then the database's own words.
TEST_F(SidePagesTest, AccountPageHeldFileBoxLeadsWithTheHeldFileSentence)
{
    openEditor();
    side().showPage(QStringLiteral("PageEvent"));
    auto* edit = side().page(QStringLiteral("PageEvent"))->findChild<QPushButton*>(QStringLiteral("bsSkinButton1"));
    notify::AccountPage& account = *qobject_cast<OutboxPage*>(side().page(QStringLiteral("PageOutbox")))->account();
    const QString lead = QStringLiteral("The configuration file is held by another program. Try again when it is free.\n");
    // every box shown leads with it (none shows the driver's words alone)
    const auto everyBoxLeads = [&] {
        for (const auto& b : dialogs->shown)
            if (!b.text.startsWith(lead) || b.text.size() <= lead.size()) return false;
        return !dialogs->shown.empty();
    };
    {
        HeldFile other(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(other.held());
        edit->click(); // "Edit eMail Account": the row is made
        EXPECT_TRUE(everyBoxLeads()) << shownText();
    }
    dialogs->shown.clear();
    edit->click();
    ASSERT_TRUE(dialogs->shown.empty()) << shownText();
    {
        HeldFile other(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(other.held());
        account.Host->setFocus();
        QTest::keyClicks(account.Host, QStringLiteral("127.0.0.1"));
        QTest::keyClick(account.Host, Qt::Key_Return);
        EXPECT_TRUE(everyBoxLeads()) << shownText();
    }
}

// The outbox action's Insert puts the cursor into its subject, as the other
// action kinds' Insert does into their names.
TEST_F(SidePagesTest, NewOutboxActionStartsInItsSubject)
{
    openEditor();
    side().showPage(QStringLiteral("PageEvent"));
    auto& events = *qobject_cast<EventPage*>(side().page(QStringLiteral("PageEvent")));
    events.createEvent();
    events.tables().events.setValue(QStringLiteral("EventName"), QStringLiteral("mail on alarm"));
    events.conditionGridEntered(); // the event gets its key
    events.subPages()->setCurrentWidget(events.actionSubPage());
    events.actionPages()->setCurrentIndex(4); // "Send Email"
    shell->main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell->main.get()));
    events.actionPages()->findChild<RowsNavigator*>(QStringLiteral("MailActionNavigator"))->click(RowsNavigator::Insert);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("EmailSubject"));
    EXPECT_EQ(events.tables().mailActions.value(QStringLiteral("EmailPriority")).toString(), QStringLiteral("Highest"));
}

} // namespace
} // namespace qr::test
