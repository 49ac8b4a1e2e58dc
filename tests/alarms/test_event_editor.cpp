// The editor's Event page and the event list window write event rows into a
// real configuration database; the event engine fires on what they wrote.
#include "dashboard/DashboardFixture.h"

#include "alarms/EventEngine.h"
#include "widgets/ColorField.h"
#include "alarms/editor/EventListWindow.h"
#include "editor/pages/EventPage.h"
#include "engine/CLineParser.h"
#include "platform/Dialogs.h"
#include "platform/TableBinding.h"
#include "shell/EventIndexPass.h"

#include <QSqlQuery>
#include <QTabWidget>

namespace qr::test {
namespace {

using Kind = EventTables::ActionKind;

// Fixture over the dashboard database. Panel 1 gets items 1 and 2, labels 1 and 2 and image 1, and
// panel 2 gets only item 3, so panel 2 starts with no events. An EventPage is then loaded on that
// data.
class EventEditorTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        // These colours come back in the action rows. Item 1's 255 and 65280 become the item
        // action's recorded font and background, and label 2's 'Alarm', 333 and 444 fill a new
        // label action. The Notes column names the variable each condition is written against.
        sql("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, TagFontColor, TagBackgroundColor) VALUES"
            " (1, 1, 'ItemTagData1', 'Pump', 'Boolean', 255, 65280),"
            " (1, 2, 'ItemTagData2', 'Level', 'Float', 16711680, 0),"
            " (2, 3, 'ItemTagData3', 'Other', 'Float', 1, 2);"
            "INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontColor, TagBackgroundColor) VALUES"
            " (1, 1, 'ItemTagLabel1', 'Pump state', 111, 222), (1, 2, 'ItemTagLabel2', 'Alarm', 333, 444);"
            "INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, Visible, PosX, PosY, Height, Width) VALUES"
            " (1, 1, 'Image1', 'Valve', 0, 40, 50, 60, 70);");
        // Pump and Level start where neither of makeEvent's conditions ('Pump = 1', 'Level <
        // (-5)') holds. The firing test later sets them to 1 and -6.
        registry.reset(QStringLiteral("anonymous"));
        variable(QStringLiteral("Pump"), QStringLiteral("0"));
        variable(QStringLiteral("Level"), QStringLiteral("50"));
        // The context must be complete before the page is built, because the page is constructed
        // from it. dialogs answers each question from its scripted queue and records what was
        // shown.
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.dialogs = &dialogs;
        // Under this flag a post copies the chosen item's or label's current look into the
        // recorded-look columns. The run-time test clears it.
        state.RuntimeHalted = true; // the editor is open
        // loadPage opens the page's data sets for the state's current panel. The delete test calls
        // it again after switching to panel 2.
        page = std::make_unique<EventPage>(context);
        page->loadPage();
    }
    void TearDown() override
    {
        // The page goes first, because it points at the fixture's state and uses its connection,
        // and the fixture's teardown takes both down.
        page.reset();
        DashboardFixture::TearDown();
    }

    // Every data set the page edits (events, conditions and the five action tables) lives on this
    // object, along with the choose and picker helpers.
    EventTables& t() { return page->tables(); }

    QString one(const QString& query, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(query);
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << query.toStdString();
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // The table name is spliced in with arg because only values can be bound; the event ID stays a
    // bound value.
    int count(const QString& table, int eventId)
    {
        return one(QStringLiteral("SELECT count(*) FROM %1 WHERE EventID = ?").arg(table), {eventId}).toInt();
    }

    // Appends one condition row and lets the page compose ConditionParameter from the item's
    // Notes, the symbol and the value. For example, item 1 (Boolean) with '=' and 'ON' is stored
    // as 'Pump = 1', and item 2 with '<' and '-5' as 'Level < (-5)'.
    void addCondition(int item, const QString& symbol, const QString& value)
    {
        t().conditions.append();
        t().chooseItem(t().conditions, item);
        t().conditions.setValue(QStringLiteral("ConditionSymbol"), symbol);
        t().conditions.setValue(QStringLiteral("DataValue"), value);
        t().conditions.post();
    }

    // An event as a user makes it on the page: a name, conditions, and one
    // action of each kind. Returns its EventID.
    int makeEvent(const QString& name)
    {
        // createEvent appends the event row, and the name is set before the key is taken.
        page->createEvent();
        t().events.setValue(QStringLiteral("EventName"), name);
        page->conditionGridEntered(); // the new event gets its key
        // Conditions are added only once the key exists, since each condition row carries the
        // event's EventID.
        addCondition(1, QStringLiteral("="), QStringLiteral("ON"));
        addCondition(2, QStringLiteral("<"), QStringLiteral("-5"));

        // With no new data value, ChangeDataModbus stays 0. The two picker calls, flagged as on
        // the shown sub-page, set font 0x0000FF (255) and background 0x00FFFF (65535). Meanwhile
        // the recorded columns take item 1's 255 and 65280.
        t().itemActions.append();
        t().itemActions.setValue(QStringLiteral("ActionName"), QStringLiteral("log pump"));
        t().chooseItem(t().itemActions, 1);
        t().itemActions.setValue(QStringLiteral("NewDataValue"), QString());
        t().pickerChanged(Kind::Item, true, 0x0000FF, true);
        t().pickerChanged(Kind::Item, false, 0x00FFFF, true);
        t().itemActions.post();

        // Choosing label 2 on this new row fills the new caption and colours from it: 'Alarm', 333
        // and 444.
        t().labelActions.append();
        t().labelActions.setValue(QStringLiteral("ActionName"), QStringLiteral("show state"));
        t().chooseLabel(2);
        t().labelActions.post();

        // Image 1's Visible 0, PosX 40 and PosY 50 become both the new and the recorded values,
        // and Flip is the only field set by hand.
        t().imageActions.append();
        t().imageActions.setValue(QStringLiteral("ActionName"), QStringLiteral("flip pump"));
        t().chooseImage(1);
        t().imageActions.setValue(QStringLiteral("Flip"), 1);
        t().imageActions.post();

        t().appActions.append();
        t().appActions.setValue(QStringLiteral("ActionName"), QStringLiteral("call REST"));
        t().appActions.setValue(QStringLiteral("ApplicationName"), QStringLiteral("REST"));
        t().appActions.post();

        // Only the recipient is set. IsSend 0 and EmailPriority 'Highest' come from the row's
        // defaults.
        t().mailActions.append();
        t().mailActions.setValue(QStringLiteral("SendTo"), QStringLiteral("ops@example.invalid"));
        t().mailActions.post();
        // The current event row is still the one created above, so its key is the new EventID.
        return t().events.key().toInt();
    }

    // Built in SetUp and handed to the page's constructor.
    EditorContext context;
    ScriptedDialogs dialogs;
    // Held by unique_ptr so TearDown can destroy the page before the fixture.
    std::unique_ptr<EventPage> page;
};

TEST_F(EventEditorTest, NewEventWithConditionsAndEveryActionKindIsStoredAndFires)
{
    const int id = makeEvent(QStringLiteral("pump on"));
    ASSERT_GT(id, 0);
    // '1|0|0|1|pump on' reads as PanelID 1, EventAction and EventShowMessage 0, and RunOnce 1,
    // although RunOnce was never set on the page.
    EXPECT_EQ(one("SELECT PanelID || '|' || EventAction || '|' || EventShowMessage || '|' || RunOnce || '|' || EventName"
                  " FROM TagEvent WHERE EventID = ?", {id}),
              "1|0|0|1|pump on");
    // Ordering by ConditionID keeps the conditions in the order they were added.
    EXPECT_EQ(one("SELECT group_concat(ConditionParameter, ';') FROM (SELECT ConditionParameter FROM TagCondition"
                  " WHERE EventID = ? ORDER BY ConditionID)", {id}),
              "Pump = 1;Level < (-5)");
    // the item action records the item's look and the chosen new look
    EXPECT_EQ(one("SELECT ID || '|' || ChangeDataModbus || '|' || ChangeAttribute || '|' || TagFontColor || '|' ||"
                  " TagBackgroundColor || '|' || NewTagFontColor || '|' || NewTagBackgroundColor FROM TagAction WHERE EventID = ?", {id}),
              "1|0|0|255|65280|255|65535");
    // a label chosen on a new action fills the new caption and colours from it
    EXPECT_EQ(one("SELECT ID || '|' || NewTagCaption || '|' || NewTagFontColor || '|' || NewTagBackgroundColor || '|' ||"
                  " TagCaption || '|' || TagFontColor || '|' || TagBackgroundColor FROM TagActionLabel WHERE EventID = ?", {id}),
              "2|Alarm|333|444|Alarm|333|444");
    // Expected: image 1, new visible and position 0/40/50, colours 0/0, recorded visible, position
    // and size 0/40/50/60/70, and Flip 1.
    EXPECT_EQ(one("SELECT ID || '|' || NewVisible || '|' || NewPosX || '|' || NewPosY || '|' || OldColor || '|' || NewColor || '|' ||"
                  " Visible || '|' || PosX || '|' || PosY || '|' || Height || '|' || Width || '|' || Flip"
                  " FROM TagActionImages WHERE EventID = ?", {id}),
              "1|0|40|50|0|0|0|40|50|60|70|1");
    EXPECT_EQ(one("SELECT ApplicationName FROM TagActionApplication WHERE EventID = ?", {id}), "REST");
    EXPECT_EQ(one("SELECT IsSend || '|' || EmailPriority || '|' || SendTo FROM TagActionMail WHERE EventID = ?", {id}),
              "0|Highest|ops@example.invalid");

    // the run-time indexes are made again, and the engine fires on the rows
    build(1);
    // build(1) and the index pass prepare panel 1's run-time data from the rows just written,
    // before the engine loads that panel.
    EventIndexPass(db, 1, registry, components, surface, {});
    TLineParser parser;
    EventEngine engine(registry, parser, TestConnection);
    engine.load(1);
    // With Pump 0 and Level 50 no condition holds, so the first pass queues nothing.
    engine.pass();
    EXPECT_EQ(registry.EventQueue.size(), 0u);
    set(QStringLiteral("Pump"), QStringLiteral("1"));
    set(QStringLiteral("Level"), QStringLiteral("-6"));
    // Both conditions now hold (1 = 1 and -6 < -5), so the event fires, and its single item
    // action, which has no new value, gives the one queued row.
    engine.pass();
    ASSERT_EQ(registry.EventQueue.size(), 1u);
    EXPECT_EQ(registry.EventQueue.rows().front().EventName, QStringLiteral("pump on"));
}

TEST_F(EventEditorTest, DeleteAsksThenRemovesTheEventWithAllItsRows)
{
    // makeEvent leaves the last event it created as current, so every deleteEvent below targets
    // 'gone'.
    const int kept = makeEvent(QStringLiteral("kept"));
    const int gone = makeEvent(QStringLiteral("gone"));
    // Every child table whose rows are keyed by EventID.
    const QString tables[] = {"TagCondition", "TagAction", "TagActionLabel", "TagActionImages", "TagActionApplication", "TagActionMail"};

    // The first confirmation is answered with Cancel, so both events stay.
    dialogs.answers.push_back(Answer::Cancel);
    page->deleteEvent();
    EXPECT_TRUE(dialogs.showed(QStringLiteral("Are You Sure To Delete This Event ?")));
    EXPECT_EQ(one("SELECT count(*) FROM TagEvent"), "2");

    // a delete that fails part way leaves every row of the event
    sql("CREATE TRIGGER keep BEFORE DELETE ON TagEvent BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    // The trigger aborts the TagEvent delete, and every child row of 'gone' must still be there,
    // so the delete acts as one unit.
    EXPECT_ANY_THROW(page->deleteEvent());
    for (const QString& table : tables) EXPECT_GT(count(table, gone), 0) << table.toStdString();
    sql("DROP TRIGGER keep;");

    page->deleteEvent(); // OK
    EXPECT_EQ(one("SELECT group_concat(EventID) FROM TagEvent"), QString::number(kept));
    // Only the current event's rows go; the other event keeps rows in every child table.
    for (const QString& table : tables) {
        EXPECT_EQ(count(table, gone), 0) << table.toStdString();
        EXPECT_GT(count(table, kept), 0) << table.toStdString();
    }

    // a panel without events asks nothing
    state.CurrentPanelID = 2;
    page->loadPage();
    dialogs.shown.clear();
    page->deleteEvent();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(EventEditorTest, LookupsAndPickersFillOnlyNewRowsAndOnlyTheShownSubPage)
{
    makeEvent(QStringLiteral("e"));
    // choosing another label for an existing action changes neither caption nor pickers
    t().chooseLabel(1);
    EXPECT_EQ(t().labelActions.value(QStringLiteral("NewTagCaption")).toString(), QStringLiteral("Alarm"));
    EXPECT_EQ(t().pickers(Kind::Label).first, 333);
    // The post still records label 1, and, with the runtime halted, its caption 'Pump state' lands
    // in the recorded-caption column.
    t().labelActions.post();
    EXPECT_EQ(one("SELECT ID || '|' || TagCaption FROM TagActionLabel"), "1|Pump state");

    // a picker changed on a sub-page that is not shown leaves its row browsing
    page->subPages()->setCurrentIndex(0);
    t().pickerChanged(Kind::Label, true, 7, false);
    EXPECT_EQ(t().labelActions.state(), TableRows::State::Browse);
    auto* picker = page->findChild<ColorField*>(QStringLiteral("eTextColor"));
    ASSERT_TRUE(picker);
    picker->setValue(8);
    EXPECT_EQ(t().labelActions.state(), TableRows::State::Browse);
    // Showing sub-page 1 and action page 1 brings the label actions into view, and only then does
    // the picker edit reach the row.
    page->subPages()->setCurrentIndex(1);
    page->actionPages()->setCurrentIndex(1);
    picker->setValue(9);
    EXPECT_EQ(t().labelActions.state(), TableRows::State::Edit);
    t().labelActions.post();
    EXPECT_EQ(one("SELECT NewTagFontColor FROM TagActionLabel"), "9");
}

TEST_F(EventEditorTest, OldLookColumnsAreWrittenOnlyWhileTheRuntimeIsHalted)
{
    makeEvent(QStringLiteral("e"));
    // Item 1's font colour changes after the action was stored with 255.
    sql("UPDATE TagItem SET TagFontColor = 5 WHERE ID = 1");
    state.RuntimeHalted = false; // a post at run time
    t().itemActions.setValue(QStringLiteral("ActionName"), QStringLiteral("renamed"));
    // With the runtime running, the post writes the new name but leaves TagFontColor at 255
    // instead of taking the item's 5.
    t().itemActions.post();
    EXPECT_EQ(one("SELECT ActionName || '|' || TagFontColor FROM TagAction"), "renamed|255");
}

TEST_F(EventEditorTest, BodyEditorReplacesTheTrimmedBodyOnlyOnDone)
{
    makeEvent(QStringLiteral("e"));
    // The stored body keeps its leading and trailing spaces at this point.
    t().mailActions.setValue(QStringLiteral("EmailBody"), QStringLiteral("  level {Level}  "));
    t().mailActions.post();
    QString seen;
    // The hook gets the text by reference and returns whether the user finished with Done. It sees
    // the trimmed 'level {Level}', and what it returns is trimmed again before it is stored.
    page->bodyEditor = [&seen](QWidget*, QString& text) {
        seen = text;
        text = QStringLiteral("  new body ");
        return true;
    };
    page->editBody();
    EXPECT_EQ(seen, QStringLiteral("level {Level}"));
    t().mailActions.post();
    EXPECT_EQ(one("SELECT EmailBody FROM TagActionMail"), "new body");

    // A false return discards the edited text: the row never enters Edit and the stored body
    // stays.
    page->bodyEditor = [](QWidget*, QString& text) {
        text = QStringLiteral("other");
        return false; // closed without "Done"
    };
    page->editBody();
    EXPECT_EQ(t().mailActions.state(), TableRows::State::Browse);
    EXPECT_EQ(one("SELECT EmailBody FROM TagActionMail"), "new body");
}

TEST_F(EventEditorTest, EventListWindowWritesItsOwnConditionTextAndTogglesPublishCells)
{
    const int id = makeEvent(QStringLiteral("e"));
    bool ran = false;
    // runModal receives the EventListWindow instead of showing it. The lambda works the window's
    // own tables and hands the dialog's result back to listEvents.
    page->runModal = [&](QDialog& d) {
        auto& w = static_cast<EventListWindow&>(d);
        EXPECT_FALSE(t().events.active()); // the page's own data sets are closed meanwhile
        // The window's tables are opened on panel 1, so they see the same event as the page.
        w.tables().open(1);
        EventTables& l = w.tables();
        l.conditions.append();
        EXPECT_EQ(l.conditions.value(QStringLiteral("ConditionSymbol")).toString(), QString()); // no defaults here
        // The window composes its own condition text. Item 2 with '<' and '-5' gives 'Level < -5'
        // without the page's parentheses, and item 1 with '!' and 'isnewvalue' gives 'Pump <>
        // isnewvalue', keeping the value as typed.
        l.chooseItem(l.conditions, 2);
        l.conditions.setValue(QStringLiteral("ConditionSymbol"), QStringLiteral("<"));
        l.conditions.setValue(QStringLiteral("DataValue"), QStringLiteral("-5"));
        l.conditions.post();
        l.conditions.append();
        l.chooseItem(l.conditions, 1);
        l.conditions.setValue(QStringLiteral("ConditionSymbol"), QStringLiteral("!"));
        l.conditions.setValue(QStringLiteral("DataValue"), QStringLiteral("isnewvalue"));
        l.conditions.post();
        // saveBoolean(0) toggles the first item action's publish cell, ChangeDataModbus, from 0 to
        // 1, and the post stores it.
        w.saveBoolean(0);
        l.itemActions.post();
        ran = true;
        d.close();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        return d.result();
    };
    page->listEvents();
    ASSERT_TRUE(ran);
    // Once the window returns, the page's data sets are open again.
    EXPECT_TRUE(t().events.active());
    EXPECT_EQ(one("SELECT group_concat(ConditionParameter, ';') FROM (SELECT ConditionParameter FROM TagCondition"
                  " WHERE EventID = ? ORDER BY ConditionID)", {id}),
              "Pump = 1;Level < (-5);Level < -5;Pump <> isnewvalue");
    EXPECT_EQ(one("SELECT ChangeDataModbus FROM TagAction WHERE EventID = ?", {id}), "1");

    // without item actions a click on the cell only tells so
    EventListWindow empty(TestConnection, &state, 2, nullptr, &dialogs);
    empty.tables().open(2);
    empty.saveBoolean(0);
    EXPECT_TRUE(dialogs.showed(QStringLiteral("No Record To Save..!")));
}

} // namespace
} // namespace qr::test
