// The operator's presses while the dashboard runs: the link of a label as
// one table, the value box's dialogs and where they go, the right click's
// pop-up request and the choosing inputs. Presses are real mouse events on
// the built widgets; the clicks come 30 ms later from their timers.
#include "WritesFixture.h"
#include "common/AppException.h"
#include "dashboard/OperatorClicks.h"
#include "dashboard/WidgetLink.h"
#include "dashboard/WidgetLook.h"
#include "dashboard/WriteDialogs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

using Kind = WidgetLink::Kind;

// Each row gives notes text and the parse the table expects. "@:" in front makes a panel link
// whose target is the rest of the text, even when it holds ">:". Only the exact upper-case words
// map to a keyword, and "STOP ALARM" also maps to Quit. ">:" elsewhere makes a pop-up with login.
// "|>" alone makes a plain pop-up. Any other text, empty included, names a variable and is kept
// whole as the target.
TEST(WidgetLinkTest, TheFirstMarkerFoundDecides)
{
    using K = WidgetLink::Keyword;
    // One expected parse: the input notes, then the kind, target, malformed flag and keyword it
    // must give.
    struct Case {
        const char* notes;
        Kind kind;
        const char* target;
        bool malformed;
        K keyword;
    } cases[] = {
        {"@:Process", Kind::Panel, "Process", false, K::None},
        {"@:DATALOG", Kind::Panel, "DATALOG", false, K::DataLog},
        {"@:datalog", Kind::Panel, "datalog", false, K::None},
        {"@:ALARM", Kind::Panel, "ALARM", false, K::AlarmLog},
        {"@:QUIT", Kind::Panel, "QUIT", false, K::Quit},
        {"@:STOP ALARM", Kind::Panel, "STOP ALARM", false, K::Quit},
        {"@:Two>:", Kind::Panel, "Two>:", false, K::None},
        {">:@:Two", Kind::Panel, "@:Two", true, K::None},
        {"@:", Kind::Panel, "", true, K::None},
        {"go >: there", Kind::PopUpLogin, "", false, K::None},
        {"|>>:", Kind::PopUpLogin, "", false, K::None},
        {"|>", Kind::PopUp, "", false, K::None},
        {"Pump", Kind::Variable, "Pump", false, K::None},
        {"@=Pump", Kind::Variable, "@=Pump", false, K::None},
        {"", Kind::Variable, "", false, K::None},
    };
    for (const Case& c : cases) {
        // Each row is parsed on its own; the notes are attached to every failure so the failing
        // row can be found.
        const WidgetLink l = WidgetLink::parse(QString::fromUtf8(c.notes));
        EXPECT_EQ(l.kind, c.kind) << c.notes;
        EXPECT_EQ(l.target, QString::fromUtf8(c.target)) << c.notes;
        EXPECT_EQ(l.malformed, c.malformed) << c.notes;
        EXPECT_EQ(l.keyword(), c.keyword) << c.notes;
    }
}

// A row with a position expects that top-left corner; a row with none expects the dialog to be
// centred.
TEST(ValueDialogPlaceTest, BesideTheBoxOrCentred)
{
    // The limit is the 1280 x 900 dashboard less a fixed size; a box whose x or y reaches it gets
    // no place beside it.
    const QPoint limit(1280 - 436, 900 - 357); // 844, 543
    // box is the value box's rectangle, notebook the width of the open side menu added to x,
    // dialog the dialog's size.
    struct Case {
        QRect box;
        int notebook;
        QSize dialog;
        std::optional<QPoint> at;
    } cases[] = {
        {{100, 100, 60, 24}, 0, {384, 352}, QPoint(100, 125)},  // under the box
        {{900, 600, 80, 24}, 0, {426, 317}, QPoint(554, 259)},  // over it, right edges aligned
        {{100, 600, 80, 24}, 84, {426, 317}, QPoint(184, 259)}, // over it, the side menu open
        {{900, 100, 80, 24}, 0, {384, 352}, QPoint(596, 125)},  // under it, right edges aligned
        {{844, 100, 80, 24}, 0, {384, 352}, std::nullopt},      // on the limit: centred
        {{100, 543, 80, 24}, 0, {384, 352}, std::nullopt},
    };
    // Worked rows: under the box gives y = 100 + 24 + 1 = 125. Over it gives y = 600 − 317 − 24 =
    // 259. Right edges aligned give x = 900 + 80 − 426 = 554. With the side menu open, x = 100 +
    // 84 = 184.
    for (const Case& c : cases) EXPECT_EQ(valueDialogPlace(c.box, c.notebook, c.dialog, limit), c.at) << c.box.x();
}

// Every window the clicks can open is replaced by a lambda that appends a line to calls, so a case
// checks what opened by comparing one joined string.
class OperatorClicksTest : public WritesFixture {
protected:
    // Panels 2 and 3 exist so that links have real targets. The test below expects panel 3 to open
    // a chart window without a login.
    void SetUp() override
    {
        WritesFixture::SetUp();
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (2, 'Two');"
                           "INSERT INTO TagPanel (PanelID, PanelName) VALUES (3, 'Tank chart');"));
        ClickWindows w;
        // Read on each click, so a case can lock or unlock the panel just before pressing.
        w.lockPanel = [this] { return lockPanel; };
        // Records that the login was asked for and answers with the case's chosen result.
        w.login = [this] {
            calls << QStringLiteral("login");
            return loginSucceeds;
        };
        w.showPopUpPanel = [this](const PopUpRequestGeometry& g) {
            // The pop-up line includes state.NextPopUpPanel, which shows that the next pop-up
            // panel is already set when the window opens.
            calls << QStringLiteral("popup %1 %2x%3 at %4,%5 next %6")
                         .arg(g.IDPanel)
                         .arg(g.PanelWidth)
                         .arg(g.PanelHeight)
                         .arg(g.PanelLeft)
                         .arg(g.PanelTop)
                         .arg(state.NextPopUpPanel);
        };
        w.showChartWindow = [this] { calls << QStringLiteral("chart next %1").arg(state.NextPopUpPanel); };
        w.openDataLog = [this] { calls << QStringLiteral("datalog"); };
        w.openAlarmLog = [this] { calls << QStringLiteral("alarm log"); };
        w.quit = [this] { calls << QStringLiteral("quit"); };
        // Stores the right click's geometry instead of opening anything, for
        // RightClickRequestsTheWidgetsPopUpWindow to inspect.
        w.requestPopUp = [this](const PopUpRequestGeometry& g) { requested = g; };
        installClicks(std::move(w));
        panel->resize(1280, 900); // the dialogs are placed against the dashboard's size
    }
    // Inserts a label "Go" on panel 1 at y = 300 + 30·id, so labels never overlap. Its pop-up
    // geometry is fixed: 400 wide, 300 high, at 0,5. The bind values follow the placeholders'
    // order: ID, TagName, PosY, Notes, IDPanel.
    void label(int id, const QString& notes, int idPanel = 0)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, Notes, IDPanel, "
                                 "PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (1, ?, ?, 'Go', 10, ?, ?, ?, 300, "
                                 "400, 0, 5)"));
        for (const QVariant& v : QVariantList{id, QStringLiteral("ItemTagLabel%1").arg(id), 300 + id * 30, notes, idPanel})
            q.addBindValue(v);
        // A failed ASSERT returns only from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QWidget* labelWidget(int id) const { return widget<QWidget>(QStringLiteral("ItemTagLabel%1").arg(id)); }

    // What the click lambdas opened, in order, since the last clear.
    QStringList calls;
    std::optional<PopUpRequestGeometry> requested;
    // Read by the lockPanel and login lambdas; each case sets them before its press.
    bool lockPanel = false;
    bool loginSucceeds = true;
};

TEST_F(OperatorClicksTest, LabelLinksLeadWhereTheirNotesSay)
{
    // calls holds the expected lines joined by "|". notice says whether the operator is told of a
    // bad link.
    struct Case {
        const char* notes;
        int idPanel;
        bool locked, loginOk;
        const char* calls; // what was opened, "|" between
        bool notice;
    } cases[] = {
        {"@:One", 0, false, true, "", false},                        // the panel on screen
        {"@:DATALOG", 0, false, true, "datalog", false},
        {"@:ALARM", 0, false, true, "alarm log", false},
        {"@:QUIT", 0, false, true, "quit", false},
        {"@:datalog", 0, false, true, "", true},                     // no panel, no keyword
        {"@:Nowhere", 0, false, true, "", true},
        {"see @:Two", 0, false, true, "", true},                     // marker not in front
        {">:", 2, false, true, "popup 2 400x300 at 0,5 next 2", false},
        {">:", 2, true, false, "login", false},                      // refused: nothing opens
        {">:", 2, true, true, "login|popup 2 400x300 at 0,5 next 2", false},
        {"|>", 2, true, true, "popup 2 400x300 at 0,5 next 2", false},
        {">:", 3, true, true, "chart next 3", false},               // a chart panel needs no login
        {">:", 1, false, true, "", false},                           // the panel on screen
        {">:", 99, false, true, "", true},                           // no such panel: the operator is told
    };
    // Labels get ids 1, 2, … in table order, so the second loop's ++id presses the widget built
    // from the same row.
    int id = 0;
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(label(++id, QString::fromUtf8(c.notes), c.idPanel));
    build();
    id = 0;
    for (const Case& c : cases) {
        // Calls, notices and the next pop-up panel are cleared per case, so each row sees only its
        // own press.
        calls.clear();
        notices->shown.clear();
        state.NextPopUpPanel = 0;
        lockPanel = c.locked;
        loginSucceeds = c.loginOk;
        click(labelWidget(++id));
        EXPECT_EQ(calls.join(QLatin1Char('|')), QString::fromUtf8(c.calls)) << c.notes << " " << c.idPanel;
        EXPECT_EQ(notices->shown.size(), c.notice ? 1u : 0u) << c.notes;
        // No row switches the panel: "@:One" and IDPanel 1 both name the panel already on screen.
        EXPECT_EQ(state.CurrentPanelID, 1) << c.notes;
    }
}

TEST_F(OperatorClicksTest, PanelLinkSwitchesUnlessTheDashboardIsReadOnly)
{
    // The test expects an "@:" link to switch the current panel, unless the dashboard is
    // read-only.
    ASSERT_NO_FATAL_FAILURE(label(1, QStringLiteral("@:Two")));
    build();
    // The timer is parented to the window, which owns it. Its Running tag and enabled state show
    // whether a switch left the panel's events alone.
    auto* events = new MarkedTimer(QStringLiteral("VrEvent"), 100, MarkedTimer::Kind::Paced, window.get());
    events->setTag(tag::Running);
    events->setEnabled(true);
    host->eventTimer = events;

    // A switch that fails is undone: the panel on screen keeps its events.
    bool failCover = true;
    // A throw from the snapshot hook makes the switch fail part-way, so the undo can be checked.
    host->switchHooks.coverSnapshot = [&] {
        if (failCover) throw AppException(QStringLiteral("Exception"), QStringLiteral("Cannot Open Panel"));
    };
    click(labelWidget(1));
    EXPECT_EQ(state.CurrentPanelID, 1);
    EXPECT_TRUE(events->enabled());
    EXPECT_EQ(events->tag(), tag::Running);
    failCover = false;

    // editModbus is the read-only mode: presses are ignored, so the panel stays 1 until it is
    // cleared.
    editModbus = true;
    click(labelWidget(1));
    EXPECT_EQ(state.CurrentPanelID, 1) << "a read-only dashboard ignores every press, links included";
    editModbus = false;
    click(labelWidget(1));
    EXPECT_EQ(state.CurrentPanelID, 2);
    EXPECT_TRUE(notices->shown.empty());
}

// The label's notes are the bare variable name, so a press writes the variable; the test expects
// "7" to become "1".
TEST_F(OperatorClicksTest, ALabelNamingAVariableTogglesIt)
{
    ASSERT_NO_FATAL_FAILURE(label(1, QStringLiteral("Pump")));
    item(2, QStringLiteral("Pump"), QStringLiteral("Program Variables"));
    variable(QStringLiteral("Pump"), QStringLiteral("7"));
    build();
    click(labelWidget(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1"));
}

TEST_F(OperatorClicksTest, ProgramValueBoxWritesThroughTheKeypadDialog)
{
    ASSERT_NO_FATAL_FAILURE(valueBox(1, QStringLiteral("Speed"), QStringLiteral("Program Variables")));
    sql(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, MinValue, MaxValue) VALUES ('Speed', 'Program Variables', 0, 100)"));
    variable(QStringLiteral("Speed"), QStringLiteral("5"));
    build();
    pass();
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData1"));
    ASSERT_TRUE(box);
    // A press on the box writes through the keypad dialog. 150 is refused against the 0–100
    // limits, and 42 is stored.
    box->setText(QStringLiteral("5.0")); // the text shown is what the dialog calls the current value

    QString title, old;
    QPoint at;
    // The handler runs when Form16 is shown modally, that is, inside the click below.
    onModal<TForm16>(QStringLiteral("Form16"), [&](TForm16& f) {
        title = f.windowTitle();
        old = f.eOLD->text();
        at = f.pos();
        QTest::keyClicks(f.eNew, QStringLiteral("150"));
        f.WriteButton->click(); // outside the limits: refused, the dialog stays
        EXPECT_TRUE(f.isVisible());
        f.eNew->clear();
        // keys is indexed so that index 3 gives "4" and index 1 gives "2"; eNew is cleared first
        // so the refused 150 is gone.
        for (int k : {3, 1}) f.keys[k]->click(); // "4", "2"
        f.WriteButton->click();
    });
    click(box);
    EXPECT_EQ(title, QStringLiteral("Edit Data Type : Integer"));
    EXPECT_EQ(old, QStringLiteral("5.0"));
    // The box sits at y 40 with height 24, so "under the box" is one pixel below its bottom edge,
    // as in the placement table's first row.
    EXPECT_EQ(at, QPoint(100, 40 + 24 + 1)) << "under the box";
    // The refused 150 makes the program show the variable's limits in a dialog.
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Min : 0\r\nMax : 100")));
    EXPECT_EQ(value(QStringLiteral("Speed")), QStringLiteral("42"));

    onModal<TForm16>(QStringLiteral("Form16"), [](TForm16& f) { f.CancelButton->click(); });
    click(box);
    EXPECT_EQ(value(QStringLiteral("Speed")), QStringLiteral("42")) << "cancelled";

    editModbus = true;
    bool opened = false;
    onModal<TForm16>(QStringLiteral("Form16"), [&](TForm16&) { opened = true; });
    click(box);
    // Waits past the 30 ms click timer, so a dialog would have opened by now if the press had not
    // been ignored.
    settle(30);
    EXPECT_FALSE(opened) << "a read-only dashboard opens no dialog";
}

TEST_F(OperatorClicksTest, RightClickRequestsTheWidgetsPopUpWindow)
{
    ASSERT_NO_FATAL_FAILURE(valueBox(1, QStringLiteral("Speed"), QStringLiteral("Program Variables")));
    ASSERT_NO_FATAL_FAILURE(valueBox(2, QStringLiteral("Mode"), QStringLiteral("Program Variables"), QStringLiteral("[A:B]")));
    ASSERT_NO_FATAL_FAILURE(label(3, QStringLiteral("x"), 0));
    variable(QStringLiteral("Speed"), QStringLiteral("5"));
    variable(QStringLiteral("Mode"), QStringLiteral("A"));
    build();
    // A context-menu event is sent straight to the widget, as a mouse right click would.
    auto rightClick = [](QWidget* w) {
        ASSERT_TRUE(w);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &e);
    };
    rightClick(widget<QWidget>(QStringLiteral("ItemTagData1")));
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->IDPanel, 12);
    EXPECT_EQ(requested->PanelWidth, 400);
    EXPECT_EQ(requested->PanelHeight, 300);
    // The test expects the pop-up to be centred and also to be queued as a request with its panel
    // as the next pop-up.
    EXPECT_TRUE(requested->centred());
    EXPECT_TRUE(state.requests.PopUpRequest);
    EXPECT_EQ(state.NextPopUpPanel, 12);

    state.requests.PopUpRequest = false;
    requested.reset();
    rightClick(labelWidget(3));
    // Label 3 was built with IDPanel 0, so its right click makes no request.
    EXPECT_FALSE(requested) << "IDPanel 0: no request";

    lockPanel = true;
    rightClick(widget<QWidget>(QStringLiteral("ItemTagData2")));
    // With the panel locked, the combo box's right click only asks for the login; no pop-up
    // request is made.
    EXPECT_EQ(calls, QStringList{QStringLiteral("login")}) << "a combo box asks for the login, opens nothing";
    EXPECT_FALSE(state.requests.PopUpRequest);

    calls.clear();
    // While editorOpen is set, a right click does nothing at all: no login and no request.
    editorOpen = true;
    rightClick(widget<QWidget>(QStringLiteral("ItemTagData1")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(requested);
}

TEST_F(OperatorClicksTest, ChoosingInputsStoreTheChoice)
{
    // A "[ON:OFF]" default makes the value box a two-item combo box.
    ASSERT_NO_FATAL_FAILURE(valueBox(1, QStringLiteral("Mode"), QStringLiteral("Program Variables"), QStringLiteral("[ON:OFF]")));
    ASSERT_NO_FATAL_FAILURE(
        valueBox(2, QStringLiteral("Day"), QStringLiteral("Program Variables"), QStringLiteral("0"), QStringLiteral("Function DateTime")));
    sql(QStringLiteral("UPDATE TagItem SET Scaling = 'EDITOR' WHERE ID = 2"));
    sql(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DefaultData) VALUES ('Shift', 'Program Variables', '[Day:Night]')"));
    ASSERT_NO_FATAL_FAILURE(label(3, QStringLiteral("@=Shift")));
    variable(QStringLiteral("Mode"), QStringLiteral("ON"));
    variable(QStringLiteral("Day"), QStringLiteral("x"));
    variable(QStringLiteral("Shift"), QStringLiteral("Day"));
    build();
    auto* combo = widget<QComboBox>(QStringLiteral("ItemTagData1"));
    ASSERT_TRUE(combo);
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is raised by hand.
    emit combo->activated(1);
    EXPECT_EQ(value(QStringLiteral("Mode")), QStringLiteral("OFF"));
    // The value before the choice is kept in PreviousValues.
    EXPECT_EQ(registry.PreviousValues.valueAt(registry.indexOf(QStringLiteral("Mode"))), QStringLiteral("ON"));

    auto* picker = widget<QDateTimeEdit>(QStringLiteral("ItemTagData2"));
    ASSERT_TRUE(picker);
    picker->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(17, 45)));
    // The picker set to 17:45 on 5 March 2024 stores only the date.
    EXPECT_EQ(value(QStringLiteral("Day")), QStringLiteral("2024-03-05"));

    // A label bound to a variable with a choice list is a list box.
    auto* list = widget<QListWidget>(QStringLiteral("ItemTagLabel3"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Night"));
    // The window must be shown and the list sized so that the item's rectangle is real and the
    // mouse click lands on item 1.
    window->show();
    list->resize(120, 60);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(value(QStringLiteral("Shift")), QStringLiteral("Night"));
    // With nothing selected, calling lboxChange directly must leave the stored value as it was.
    list->clearSelection();
    clicks->lboxChange(list);
    EXPECT_EQ(value(QStringLiteral("Shift")), QStringLiteral("Night")) << "no item selected: nothing stored";
}

} // namespace
} // namespace qr::test
