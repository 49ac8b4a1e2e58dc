// The actions of an event on a dashboard: value writes, links, colours,
// labels and pictures with their restore, programs and the event message.
#include "ActionFixture.h"
#include "peers/HeldFile.h"

#include "platform/WavePlayer.h"
#include "registry/WritePaths.h"

#include <QProcess>
#include <QThread>

namespace qr::actions {
namespace {

// No members of its own; it only gives these tests their own fixture name.
class ActionsTest : public ActionFixture {};

TEST_F(ActionsTest, ValueWritesStoreLocally)
{
    struct Case {
        int item;
        const char* newValue;
        const char* variable;
        const char* expected;
    };
    // With Level 50: "=Level*2" gives 100, a bare "Level" gives its value 50, "{Level} m"
    // substitutes to "50 m", a formula that does not parse stores 0, and " on " into the Boolean
    // Pump stores 1.
    const Case cases[] = {
        {1, "=Level*2", "Level", "100"},
        {1, "Level", "Level", "50"},
        {1, "{Level} m", "Level", "50 m"},
        {1, "=(", "Level", "0"},               // a formula that does not parse
        {2, " on ", "Pump", "1"},              // a Boolean's word
        {3, "{Quote}", "Name", "it's \"x\""},
    };
    // Each case deletes the old rows, puts the three values back and calls start() again, so the
    // new engine loads only this case's event.
    for (const Case& c : cases) {
        sql("DELETE FROM TagEvent");
        sql("DELETE FROM TagAction");
        registry.store(registry.indexOf("Level"), "50");
        registry.store(registry.indexOf("Pump"), "0");
        registry.store(registry.indexOf("Name"), "Tank <1>");
        const int e = addEvent("write", true);
        itemAction(e, c.item, c.newValue, registry.indexOf(c.variable));
        start();
        const QString before = value(c.variable);
        pass("1");
        EXPECT_EQ(value(c.variable), c.expected) << c.newValue;
        // pass() stores Pump itself just before the action runs, so its previous value is not the
        // one read as `before`.
        if (QString(c.variable) != "Pump")
            EXPECT_EQ(registry.PreviousValues.valueAt(registry.indexOf(c.variable)), before) << c.newValue;
    }
}

TEST_F(ActionsTest, FailedDeviceWriteWarnsWithoutHoldingThePass)
{
    WritePaths writes(registry); // no companion server attached
    host.writes = &writes;
    // Item 1 becomes a device item, so its write goes down the device path, where no server is
    // attached.
    sql("UPDATE TagItem SET DataType = 'Standard Modbus' WHERE ID = 1");
    const int e = addEvent("device", false);
    sql("INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus, ParamID) VALUES (?, 1, '=Level+1', 1, ?)",
        {e, registry.indexOf("Level")});
    start();
    pass("1");
    EXPECT_EQ(value("Level"), "50"); // the next poll reads the device back
    // The failure is shown as a notice, not a dialog, so the pass is not held, and the notice
    // marker goes up to 1.
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].endsWith("Error.. TALVO Korvane Server Cannot Update Data To Device"));
    EXPECT_EQ(noticeMarker, 1);
}

TEST_F(ActionsTest, LinksSwitchAcknowledgeOrWarn)
{
    struct Case {
        const char* link;
        const char* calls;
        bool stopped;     // the engine was stopped for the switch
        bool nextRan;     // the event after it still ran
        bool notice;
    };
    // "@:Boiler" names an existing panel: it switches and stops the engine, so the next event does
    // not run. "@:Main" is the current panel and does nothing. "@:Stop Alarm" acknowledges and
    // lets the next event run. "@:ALARM" matches no panel and only shows a notice.
    const Case cases[] = {
        {"@:Boiler", "switch Boiler", true, false, false},
        {"@:Main", "", false, false, false},
        {"@:datalog", "datalog", false, false, false},
        {"@:Stop Alarm", "acknowledge", false, true, false},
        {"@:ALARM", "", false, false, true}, // no such panel: a notice, the engine runs on
    };
    for (const Case& c : cases) {
        sql("DELETE FROM TagEvent");
        sql("DELETE FROM TagAction");
        calls.clear();
        notices->shown.clear();
        // A switch in the previous case left the tag at Stopped.
        timer.setTag(0);
        registry.store(registry.indexOf("Level"), "50");
        const int first = addEvent("link", false);
        itemAction(first, 1, c.link, registry.indexOf("Level"));
        // The second event writes 7 into Level, so a Level of 7 shows that the engine went on past
        // the link.
        const int second = addEvent("after", false);
        itemAction(second, 1, "7", registry.indexOf("Level"));
        start();
        pass("1");
        EXPECT_EQ(calls.join(','), c.calls) << c.link;
        EXPECT_EQ(timer.tag() == tag::Stopped, c.stopped) << c.link;
        EXPECT_EQ(value("Level") == "7", c.nextRan) << c.link;
        EXPECT_EQ(notices->shown.size() == 1, c.notice) << c.link;
    }
    // The notices are cleared at the start of each case, so the only one left is the last case's.
    EXPECT_TRUE(notices->shown.value(0).contains("Panel ALARM Not Found"));
}

TEST_F(ActionsTest, ColoursLabelsAndPicturesAreRestoredOnRelease)
{
    const int e = addEvent("look", true);
    itemAction(e, 1, "", registry.indexOf("Level"), true);
    sql("INSERT INTO TagActionLabel (EventID, ID, TagCaption, TagFontColor, TagBackgroundColor, NewTagCaption, "
        "NewTagFontColor, NewTagBackgroundColor, NodeID) VALUES (?, 1, 'Normal', 0, 16777215, 'HIGH', 255, 65535, ?)",
        {e, labelNode});
    // The new X, 'Level + 5', evaluates to 55, and the new size '50' grows the 100 by 40 picture
    // by half, to 150 by 60.
    sql("INSERT INTO TagActionImages (EventID, ID, Visible, PosX, PosY, Width, Height, NewVisible, NewPosX, NewPosY, "
        "NewSize, NodeID, OldColor, NewColor) VALUES (?, 1, 1, 10, 10, 100, 40, 1, 'Level + 5', '10', '50', ?, 255, 16711680)",
        {e, pictureNode});
    // NodeID -1 with an address in NewSize sends the web view there, with {Level} replaced by 50.
    sql("INSERT INTO TagActionImages (EventID, ID, NewSize, NodeID) VALUES (?, 2, 'http://127.0.0.1/view?l={Level}', -1)",
        {e});
    start();
    pass("1");
    EXPECT_EQ(colorOf(valueBox), 65280);
    EXPECT_EQ(fontColorOf(valueBox), 255);
    EXPECT_EQ(label->text(), "HIGH");
    EXPECT_EQ(colorOf(label), 65535);
    EXPECT_EQ(picture->size(), QSize(150, 60));
    EXPECT_EQ(picture->x(), 55);
    EXPECT_EQ(picture->pixmap().toImage().pixelColor(5, 5), QColor(0, 0, 255)); // red (TColor 255) became blue
    EXPECT_EQ(calls, QStringList({"web http://127.0.0.1/view?l=50"}));
    // the event's row in the event log is queued for the action without a new value
    EXPECT_EQ(registry.EventQueue.size(), 1u);

    // Pump back to 0 releases the event: colours, caption, size and pixel colour return to their
    // old values, but the position does not.
    pass("0"); // released
    EXPECT_EQ(colorOf(valueBox), 16777215);
    EXPECT_EQ(fontColorOf(valueBox), 0);
    EXPECT_EQ(label->text(), "Normal");
    EXPECT_EQ(colorOf(label), 16777215);
    EXPECT_EQ(picture->size(), QSize(100, 40));
    EXPECT_EQ(picture->pixmap().toImage().pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(picture->x(), 55); // the position is not restored
}

TEST_F(ActionsTest, EventSoundPlaysUntilAStopAction)
{
    const QString wave = dir.filePath("siren.wav");
    QFile(wave).open(QIODevice::WriteOnly);
    // Item 1's Scaling holds '=' and the path of an empty wave file; the PLAY action ends with
    // that path as the sound's file.
    sql("UPDATE TagItem SET Scaling = ? WHERE ID = 1", {"=" + wave});
    WavePlayer sound(QStringLiteral("abcWaveFile2"));
    host.eventSound = &sound;
    const int play = addEvent("play", true);
    itemAction(play, 1, "PLAY", registry.indexOf("Level"));
    start();
    pass("1");
    EXPECT_EQ(sound.fileName(), wave);
    EXPECT_TRUE(sound.playing());
    EXPECT_EQ(value("Level"), "50"); // no value write

    sql("DELETE FROM TagAction");
    itemAction(play, 1, "STOPWATCH", registry.indexOf("Level")); // contains STOP
    // A fresh engine so it loads the stop action in place of the play action.
    start();
    pass("1");
    EXPECT_TRUE(sound.fileName().isEmpty());
    EXPECT_FALSE(sound.playing());
}

TEST_F(ActionsTest, LabelRebindingPointsItsRecordsAtAnotherVariable)
{
    // Bindings 0 and 2 show the label, binding 1 the value box; only the label's bindings may
    // move.
    WidgetBindings bindings(3);
    bindings[0].OutputComponent = labelNode;
    bindings[0].ValueIndex = registry.indexOf("Level");
    bindings[0].memo.valid = true;
    bindings[1].OutputComponent = valueNode;
    bindings[1].ValueIndex = registry.indexOf("Level");
    bindings[2].OutputComponent = labelNode;
    host.bindings = &bindings;
    const int e = addEvent("rebind", true);
    // The registry has no variable Gone; after both rows the label's bindings point at Name.
    for (const char* caption : {"@=Gone", "@=Name"})
        sql("INSERT INTO TagActionLabel (EventID, ID, TagCaption, NewTagCaption, NodeID) VALUES (?, 1, 'x', ?, ?)",
            {e, caption, labelNode});
    start();
    pass("1");
    EXPECT_EQ(bindings[0].ValueIndex, registry.indexOf("Name"));
    EXPECT_FALSE(bindings[0].memo.valid);
    EXPECT_EQ(bindings[1].ValueIndex, registry.indexOf("Level"));
    EXPECT_EQ(bindings[2].ValueIndex, registry.indexOf("Name"));
    EXPECT_EQ(label->text(), "Normal"); // the caption is not touched
}

TEST_F(ActionsTest, PictureSizeGoesDownWithNegativePercentages)
{
    const int e = addEvent("shrink", true);
    // With a size of -50 the 100 by 40 picture halves to 50 by 20. 'bad(' does not evaluate, so Y
    // stays, and NewVisible 0 hides it.
    sql("INSERT INTO TagActionImages (EventID, ID, PosX, PosY, Width, Height, NewPosX, NewPosY, NewSize, NodeID, NewVisible) "
        "VALUES (?, 1, 10, 10, 100, 40, '10', 'bad(', '-50', ?, 0)",
        {e, pictureNode});
    start();
    pass("1");
    EXPECT_EQ(picture->size(), QSize(50, 20));
    EXPECT_EQ(picture->pos(), QPoint(10, 10)); // a position that does not evaluate stays
    EXPECT_TRUE(picture->isHidden());
}

TEST_F(ActionsTest, ProgramsStartOnceWithAnArgumentList)
{
    const QString script = dir.filePath("marker.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script appends each of its arguments followed by '|' to the file named by its first
        // argument, so the file shows exactly how the arguments were split.
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$1\"\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QString marker = dir.filePath("marker.txt");
    const int e = addEvent("programs", false);
    sql("INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) VALUES (?, ?, ?)",
        {e, script, QStringLiteral(" %1 \"two words\" ;touch$IFS/tmp/x ").arg(marker)});
    sql("INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) VALUES (?, ?, '')",
        {e, dir.filePath("no-such-program")});
    sql("INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) VALUES (?, 'REST', 'grid1')", {e});
    start();
    // The event is not run-once, so it fires on both passes. The program starts only once, while
    // the REST row calls its grid each time.
    pass("1");
    pass("1");
    // Up to two seconds for the first write, then 100 ms more, so a second start would have had
    // time to append again.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i) QThread::msleep(10);
    QThread::msleep(100);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), (marker + "|two words|;touch$IFS/tmp/x|").toStdString()); // started once, no shell
    EXPECT_EQ(fileLog().count("Cannot start the program"), 1);
    EXPECT_EQ(calls, QStringList({"rest grid1", "rest grid1"})); // a REST poll has no latch
    // The running flags are stored off the main thread, so they are counted only once written()
    // says they reached the file.
    written();
    QSqlQuery q(db);
    q.exec("SELECT count(*) FROM TagActionApplication WHERE IsRunning = 1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
}

// The latch of a program started while another program held the file still
// waits to be stored when the panel is loaded again: the load must not read
// the program as not running and start it a second time.
TEST_F(ActionsTest, ProgramStartedWhileTheFileIsHeldIsNotStartedAgainOnALoad)
{
    const QString script = dir.filePath("marker.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf 'x' >> \"$1\"\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QString marker = dir.filePath("marker.txt");
    const int e = addEvent("program", true);
    sql("INSERT INTO TagActionApplication (EventID, ApplicationName, ApplicationParameter) VALUES (?, ?, ?)", {e, script, marker});
    start();
    {
        // While this lock is held, the stage's first try to store the latch fails and is tried
        // again later.
        test::HeldFile held(dir.filePath("Quantrove.mdb"));
        ASSERT_TRUE(held.held());
        pass("1");
        for (int i = 0; i < 2000 && !QFile::exists(marker); ++i) QThread::msleep(10);
        // the latch waits: its first try met the other program's lock
        for (int i = 0; i < 2000 && !fileLog().contains("Event writes not stored, tried again"); ++i) {
            QThread::msleep(10);
            // Events are processed while polling, so the main thread can go on handling them
            // during the wait.
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(fileLog().contains("Event writes not stored, tried again"));
    }
    // The reload happens after the hold is released. The pass after it must see the program as
    // running and leave it alone.
    engine->load(1);
    pass("1");
    // Gives a wrongly repeated start time to append a second "x".
    QThread::msleep(300);
    written();
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "x") << "started again after the load";
}

TEST_F(ActionsTest, EventMessageEscapesValuesAndShowsOncePerMarker)
{
    // The message's own markup is kept, while substituted values are escaped: Name "Tank <1>"
    // shows as "Tank &lt;1&gt;".
    addEvent("message", true, true, "<i>Level</i> of {Name}: {Level}");
    start();
    pass("1");
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].endsWith("<i>Level</i> of Tank &lt;1&gt;: 50")) << notices->shown[0].toStdString();
    EXPECT_TRUE(notices->shown[0].contains("Message from Event"));
    EXPECT_EQ(noticeMarker, 1);
    pass("0"); // the release clears the marker
    EXPECT_EQ(noticeMarker, 0);
    // Once the marker has been cleared, the next hold shows the message again, making two notices.
    pass("1");
    EXPECT_EQ(notices->shown.size(), 2);
}

} // namespace
} // namespace qr::actions

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the environment names one, so the widgets work without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any fixture creates a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
