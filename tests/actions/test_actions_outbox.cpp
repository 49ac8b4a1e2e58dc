// Outbox actions: the per-channel throttle, the rows they queue, and a demo
// event whose REST row and e-mail reach the real peers through the dispatcher.
#include "ActionFixture.h"
#include "SmtpPeer.h"
#include "notify/OutboxDispatcher.h"
#include "notify/OutboxText.h"
#include "MainThreadHold.h"
#include "peers/HeldFile.h"
#include "peers/Peers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <iostream>

namespace qr::actions {
namespace {

// Passes every 100 ms while the event stays active: "Q" queued, "." not.
QString timeline(const char* subject, int passes)
{
    MailAction m;
    m.EmailSubject = subject;
    QString out;
    for (int i = 0; i < passes; ++i) out += throttle(m, 1000 + 100 * i) ? 'Q' : '.';
    return out;
}

TEST(Throttle, ChannelsQueueAgainAfterTheirPause)
{
    // SQL: queued, re-armed on the first pass more than 500 ms later, queued on the pass after
    EXPECT_EQ(timeline("SQL", 9), "Q......Q.");
    EXPECT_EQ(timeline("bot", 13), "Q...........Q");
    const QString rest = timeline("REST", 53);
    EXPECT_EQ(rest.count('Q'), 2);
    EXPECT_EQ(rest.lastIndexOf('Q'), 52);
    EXPECT_EQ(timeline("Alarm", 603).count('Q'), 2);
    EXPECT_EQ(timeline("Alarm", 602).count('Q'), 1);

    // a once-per-activation event released and active again within 1 s
    MailAction restAction{0, false, "REST"}, sqlAction{0, false, "SQL"};
    EXPECT_TRUE(throttle(restAction, 1000));
    EXPECT_TRUE(throttle(sqlAction, 1000));
    restAction.IsSend = sqlAction.IsSend = false; // the release
    EXPECT_FALSE(throttle(restAction, 1900));
    EXPECT_TRUE(throttle(sqlAction, 1600));
}

class OutboxActionsTest : public ActionFixture {
protected:
    // One run of the outbox dispatcher against the server of the account given.
    void send(const QString& host, int port, const QString& method, const QString& user, const QString& password)
    {
        sql("DELETE FROM MailConfig");
        sql("INSERT INTO MailConfig (Host, Port, Account, UserName, LongName, Password) VALUES (?, ?, ?, ?, 'api/level', ?)",
            {host, port, method, user, password});
        notify::OutboxDispatcher dispatcher(Db);
        MarkedTimer t(QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced);
        t.setTag(0);
        dispatcher.TimeEmailTimer(t);
        QDeadlineTimer deadline(20000);
        while (dispatcher.running() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Runs the event loop until the file log has `text` (the writer's lines reach it through the loop).
    bool logged(const QString& text, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!fileLog().contains(text) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return fileLog().contains(text);
    }

    // A once-per-activation REST event of the panel, loaded while the file is free.
    void restEvent()
    {
        const int e = addEvent("High level", true);
        mailAction(e, "REST", "\"level\":{Level}");
        start();
    }
};

TEST_F(OutboxActionsTest, RowsCarryTheirValuesSafely)
{
    // Name has a value but no definition
    sql("INSERT INTO TagVariable (Notes, DataType, DataDisplay, TagDataFormat) VALUES "
        "('Level', 'Program Variables', 'Float', '0.0'), ('Pump', 'Program Variables', 'Boolean', ''), "
        "('Quote', 'Program Variables', 'ASCII Strings', '')");
    const int e = addEvent("outbox", true);
    mailAction(e, "SQL", "INSERT INTO t VALUES ({Quote}, {Gone}, {Name})");
    mailAction(e, "REST", "\"name\":\"{Quote}\",\"level\":{Level}");
    mailAction(e, "CRUD", "ignored", {}, "/{Name}/x");
    mailAction(e, "AVEVA", "\"v\":{Level}");
    mailAction(e, "Level alarm", "Level is {Level} at {Name}, {Quote}", "ops-{Pump}@example.com");
    start();
    pass("1");
    const QStringList rows = outbox();
    ASSERT_EQ(rows.size(), 5);
    const QStringList sqlRow = rows[0].split('|');
    EXPECT_EQ(sqlRow[3], "INSERT INTO t VALUES ({Quote}, {Gone}, {Name})");
    const notify::PlaceholderValues bound = notify::unpackPlaceholderValues(sqlRow[2]);
    EXPECT_EQ(bound.at("Quote"), "it's \"x\"");
    EXPECT_EQ(bound.at("Gone"), "0");
    EXPECT_EQ(bound.at("Name"), "0") << "no definition: as for SQL texts, no value";
    EXPECT_EQ(rows[1], "REST|||{\"name\":\"it's \\\"x\\\"\",\"level\":50}");
    EXPECT_EQ(rows[2], "CRUD||/Tank%20%3C1%3E/x|");
    EXPECT_EQ(rows[3], "AVEVA|||{\"v\":50}");
    EXPECT_EQ(rows[4], "Level alarm|ops-1@example.com||Level is 50.0 at 0, it's \"x\"") << "numbers under their mask";
    pass("1"); // still active: nothing queued again
    EXPECT_EQ(outbox().size(), 5);
}

// The throttle lives in the action's row: loading the panel again (which
// clears IsSend, as every panel switch does) does not send the e-mail of an
// event that is still active before its pause is over.
TEST_F(OutboxActionsTest, ThrottleSurvivesAPanelLoad)
{
    const int e = addEvent("mail", false);
    mailAction(e, "Level alarm", "Level {Level}", "ops@example.com");
    start();
    pass("1");
    ASSERT_EQ(outbox().size(), 1);
    QSqlQuery stored(db);
    ASSERT_TRUE(stored.exec("SELECT IsSend, LastSent FROM TagActionMail") && stored.next());
    EXPECT_EQ(stored.value(0).toInt(), 1);
    EXPECT_EQ(stored.value(1).toLongLong(), clock.tickCountMs());
    stored.finish(); // a read left open would keep the rows' writer out

    for (int load = 0; load < 3; ++load) {
        clock.advanceMs(10000);
        sql("UPDATE TagActionMail SET IsSend = 0"); // the event rows' index pass of a panel switch
        engine->load(1);
        pass("1");
    }
    EXPECT_EQ(outbox().size(), 1) << "30 s after the first: not again";
    clock.advanceMs(31000);
    engine->load(1);
    pass("1");
    EXPECT_EQ(outbox().size(), 2) << "the minute is over";

    // a tick count ahead of the clock was stored before the system restarted: long past
    sql("UPDATE TagActionMail SET IsSend = 0, LastSent = ?", {clock.tickCountMs() + 100000});
    engine->load(1);
    pass("1");
    EXPECT_EQ(outbox().size(), 3);
}

// An e-mail event fires while another program holds the file: its text is
// written with the variables' masks kept from the panel's load (the pass
// neither waits for the file nor loses the row). The panel is loaded again
// just after the file is let go, while the throttle still waits to be
// stored: the load must not read the row as never sent and queue it again.
TEST_F(OutboxActionsTest, MessageOfAHeldPassIsQueuedOnceOverAPanelLoad)
{
    const int e = addEvent("mail", false);
    mailAction(e, "Level alarm", "Level {Level}", "ops@example.com");
    start();
    {
        test::HeldFile held(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        const double heldMs = test::heldMs([&] { pass("1"); });
        EXPECT_LT(heldMs, 1000) << "the pass waited for the file";
        ASSERT_TRUE(logged("Event writes not stored, tried again: "));
    }
    // the writer's next try is still ahead (its pause grows while the file is held)
    clock.advanceMs(10000);
    engine->load(1);
    pass("1");
    EXPECT_EQ(outbox().size(), 1) << fileLog().toStdString();
    EXPECT_FALSE(fileLog().contains("Outbox row not written"));
}

TEST_F(OutboxActionsTest, DemoEventReachesThePeersAndIsRestoredOnRelease)
{
    test::HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"body", "ok"}}}});
    test::SmtpPeer smtp({"mailer", "pw"});
    const int e = addEvent("High level", true);
    itemAction(e, 1, "=Level+1", registry.indexOf("Level"));
    sql("INSERT INTO TagActionImages (EventID, ID, Width, Height, NewSize, NodeID, OldColor, NewColor) "
        "VALUES (?, 1, 100, 40, '', ?, 255, 65280)",
        {e, pictureNode});
    mailAction(e, "REST", "\"level\":{Level}");
    mailAction(e, "High level", "Level {Level}", "ops@example.com");
    start();
    pass("1");
    EXPECT_EQ(value("Level"), "51");
    EXPECT_EQ(picture->pixmap().toImage().pixelColor(0, 0), QColor(0, 255, 0));

    // both rows go out on the dispatcher's next runs, each to its own server
    written();
    send(server.host(), server.port(), "POST", {}, {});
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, "{\"level\":51}"); // queued after the value write
    send("127.0.0.1", smtp.port(), "plant@example.com", "mailer", "pw");
    ASSERT_EQ(smtp.messages().size(), 1);
    EXPECT_TRUE(smtp.messages()[0]["data"].toString().contains("Subject: High level\r\n"));

    pass("0");
    EXPECT_EQ(picture->pixmap().toImage().pixelColor(0, 0), QColor(255, 0, 0));
}

// An event firing while another program holds the file: the pass neither
// reads nor writes the file, and its outbox row is stored once the file is free and
// goes out; the outage is logged once and its end once.
TEST_F(OutboxActionsTest, RowOfAnEventFiringWhileTheFileIsHeldIsSentOnceFree)
{
    test::HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"body", "ok"}}}});
    restEvent();
    registry.store(registry.indexOf("Level"), "77");
    {
        test::HeldFile held(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        const double heldMs = test::heldMs([&] { pass("1"); });
        // 2 s and more per statement when the pass reads or writes the file
        EXPECT_LT(heldMs, 1000) << "the pass waited for the file";
        EXPECT_TRUE(logged("Event writes not stored, tried again: "));
        QThread::msleep(2000); // held for a while: the writer tries again meanwhile
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(outbox().size(), 1) << "the row of the pass while the file was held";
    EXPECT_TRUE(logged("Event writes are stored again"));
    EXPECT_EQ(fileLog().count("Event writes not stored, tried again"), 1);
    send(server.host(), server.port(), "POST", {}, {});
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, "{\"level\":77}");
}

// A long hold: the row of an event fired meanwhile is what its mail or
// request waits on, so it is stored within about a second of the file being
// free, as an alarm's state is, not at the end of a pause grown meanwhile.
TEST_F(OutboxActionsTest, RowWaitingThroughALongHoldIsStoredSoonAfterTheFileIsFree)
{
    restEvent();
    registry.store(registry.indexOf("Level"), "77");
    QElapsedTimer free;
    {
        test::HeldFile held(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        pass("1");
        QElapsedTimer holding;
        holding.start();
        // long enough for a growing pause to have passed several seconds
        while (holding.elapsed() < 9000) {
            QThread::msleep(50);
            QCoreApplication::processEvents();
        }
        held.release();
        free.start();
    }
    written();
    const qint64 storedAfter = free.elapsed();
    std::cout << "outbox row stored " << storedAfter << " ms after the file was free\n";
    EXPECT_EQ(outbox().size(), 1);
    EXPECT_LT(storedAfter, 4000) << "the writer paused on long after the file was free";
    QCoreApplication::processEvents(); // the writer's lines reach the file log on the main thread
    EXPECT_EQ(fileLog().count("Event writes not stored, tried again"), 1) << fileLog().toStdString();
}

// The window ends while the file is still held: what waits gets one bounded
// try, and one line names what could not be stored.
TEST_F(OutboxActionsTest, RowsNotStoredAtTheEndAreNamed)
{
    restEvent();
    test::HeldFile held(dir.filePath("Quantrove.mdb"));
    ASSERT_TRUE(held.held());
    pass("1");
    QElapsedTimer ending;
    ending.start();
    stage.reset();
    EXPECT_LT(ending.elapsed(), 15000);
    EXPECT_TRUE(fileLog().contains("Event writes not stored at the end (1 x outbox row, 1 x outbox throttle): "))
        << fileLog().toStdString();
}

} // namespace
} // namespace qr::actions
