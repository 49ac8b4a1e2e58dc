// Leaving the editor's rows in the ways that are no move inside a grid: a
// page switch by its tab, "Run Quantrove", "Quit Application", Esc or " X "
// in a window, the variable editor's own tab. What was typed is stored; while another
// program holds the file the user stays where the row is, told why, and the
// row is still there to be stored once the file is free. A move that the
// file refuses leaves the grid, the fields and the data sets on the row they
// were on.
#include "EditorGridsFixture.h"
#include "peers/HeldFile.h"
#include "peers/Ports.h"
#include "platform/UnsavedChanges.h"

#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>

#include <optional>

namespace qr::test {
namespace {

enum class Way { PanelTab, CtrlTab, RunQuantrove, QuitApplication, Esc, CloseButton, VariableTab };

const char* wayName(Way w)
{
    switch (w) {
    case Way::PanelTab: return "PanelTab";
    case Way::CtrlTab: return "CtrlTab";
    case Way::RunQuantrove: return "RunQuantrove";
    case Way::QuitApplication: return "QuitApplication";
    case Way::Esc: return "Esc";
    case Way::CloseButton: return "CloseButton";
    case Way::VariableTab: return "VariableTab";
    }
    return "?";
}

// A data set of the editor, how a row is begun and typed there, and where
// the typed text is stored.
struct DataSet {
    const char* name;
    Place place;
    const char* begin;     // the navigator whose "+" begins a row, or a button
    const char* grid;      // with `column`: the typed cell; none: a field
    int column;
    const char* field;     // the line edit typed into
    int actionPage;        // the Event page's action sub-page, -1 none
    const char* table;
    const char* typedColumn;
};

const DataSet Sets[] = {
    {"EventPageEvents", Place::EventPage, "EventNavigator", nullptr, 0, "EventName", -1, "TagEvent", "EventName"},
    {"EventPageConditions", Place::EventPage, "ConditionNavigator", "ConditionGrid", 2, nullptr, -1, "TagCondition", "DataValue"},
    {"EventPageItemActions", Place::EventPage, "ItemActionNavigator", nullptr, 0, "ItemActionName", 0, "TagAction", "ActionName"},
    {"EventPageLabelActions", Place::EventPage, "LabelActionNavigator", nullptr, 0, "LabelActionName", 1, "TagActionLabel", "ActionName"},
    {"EventPageImageActions", Place::EventPage, "ImageActionNavigator", nullptr, 0, "ImageActionName", 2, "TagActionImages", "ActionName"},
    {"EventPageApplicationActions", Place::EventPage, "ApplicationActionNavigator", nullptr, 0, "ApplicationActionName", 3,
     "TagActionApplication", "ActionName"},
    {"EventPageMailActions", Place::EventPage, "MailActionNavigator", nullptr, 0, "EmailSubject", 4, "TagActionMail", "EmailSubject"},
    {"BrokerUsers", Place::BrokerPage, "UserNavigator", "UserGrid", 0, nullptr, -1, "TagUser", "UserName"},
    {"PopUps", Place::PopUpPage, "bsSkinButton9", nullptr, 0, "PopUpName", -1, "TagPopUp", "PopUpName"},
    {"EventListEvents", Place::EventListWindow, "EventNavigator", nullptr, 0, "EventName", -1, "TagEvent", "EventName"},
    {"EventListConditions", Place::EventListWindow, "ConditionNavigator", "ConditionGrid", 2, nullptr, -1, "TagCondition", "DataValue"},
    {"EventListItemActions", Place::EventListWindow, "ItemActionNavigator", "ItemActionGrid", 0, nullptr, -1, "TagAction", "ActionName"},
    {"EventListLabelActions", Place::EventListWindow, "LabelActionNavigator", nullptr, 0, "LabelActionName", -1, "TagActionLabel",
     "ActionName"},
    {"EventListImageActions", Place::EventListWindow, "ImageActionNavigator", nullptr, 0, "ImageActionName", -1, "TagActionImages",
     "ActionName"},
    {"MqttSubscriptions", Place::VariableEditorMqttPage, "SubscriptionNavigator", "SubscriptionGrid", 0, nullptr, -1, "Subscriptions",
     "TopicName"},
};

struct LeaveCase {
    const DataSet* set;
    Way way;
};

std::vector<LeaveCase> everySetEveryWay()
{
    std::vector<LeaveCase> out;
    for (const DataSet& s : Sets) {
        switch (s.place) {
        case Place::EventListWindow:
            out.push_back({&s, Way::Esc});
            out.push_back({&s, Way::CloseButton});
            break;
        case Place::VariableEditorMqttPage:
            out.push_back({&s, Way::VariableTab});
            out.push_back({&s, Way::Esc});
            break;
        default:
            out.push_back({&s, Way::PanelTab});
            // the action rows sit in tabs of their own, which take Ctrl+Tab
            if (s.actionPage < 0) out.push_back({&s, Way::CtrlTab});
            out.push_back({&s, Way::RunQuantrove});
            out.push_back({&s, Way::QuitApplication});
            break;
        }
    }
    return out;
}

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.set->name << "_" << wayName(c.way); }

class LeavingRowsTest : public EditorGridsTest {
protected:
    QAbstractButton* tab(const char* page)
    {
        QWidget* p = side().page(QLatin1String(page));
        return p ? side().PageTabs->button(side().PageControl1->indexOf(p)) : nullptr;
    }

    // The side panel's page of a place, reached by its tab or button.
    QWidget* reachPage(Place place)
    {
        if (place == Place::BrokerPage) {
            QTest::mouseClick(tab("PagePanel"), Qt::LeftButton);
            QTest::mouseClick(side().findChild<PanelPage*>()->MQTTImg, Qt::LeftButton); // "Broker Config"
            return side().page(QStringLiteral("PageBroker"));
        }
        const char* name = place == Place::PopUpPage ? "PagePopUp" : "PageEvent";
        QTest::mouseClick(tab(name), Qt::LeftButton);
        return side().page(QLatin1String(name));
    }

    void begin(QWidget& root, const DataSet& s)
    {
        if (s.actionPage >= 0) {
            root.findChild<QTabWidget*>(QStringLiteral("EventSubPages"))->setCurrentIndex(1);
            root.findChild<QTabWidget*>(QStringLiteral("ActionPages"))->setCurrentIndex(s.actionPage);
        }
        if (auto* nav = root.findChild<RowsNavigator*>(QLatin1String(s.begin)))
            QTest::mouseClick(nav->findChild<QPushButton*>(QStringLiteral("Insert")), Qt::LeftButton);
        else
            QTest::mouseClick(root.findChild<QPushButton*>(QLatin1String(s.begin)), Qt::LeftButton);
    }

    void type(QWidget& root, const DataSet& s, const QString& text)
    {
        if (s.field) {
            auto* edit = root.findChild<QLineEdit*>(QLatin1String(s.field));
            ASSERT_TRUE(edit) << s.field;
            edit->setFocus();
            QTest::keyClicks(edit, text);
            return;
        }
        auto* grid = root.findChild<QTableView*>(QLatin1String(s.grid));
        ASSERT_TRUE(grid) << s.grid;
        const QModelIndex at = grid->model()->index(grid->currentIndex().row(), s.column);
        grid->setCurrentIndex(at);
        grid->edit(at);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        grid->setFocus();
    }

    QString shownTyped(QWidget& root, const DataSet& s)
    {
        if (s.field) return root.findChild<QLineEdit*>(QLatin1String(s.field))->text();
        auto* grid = root.findChild<QTableView*>(QLatin1String(s.grid));
        return grid->model()->index(grid->currentIndex().row(), s.column).data().toString();
    }

    // Leaves the place that way; true when the place was left.
    bool leave(QWidget& root, Way way)
    {
        switch (way) {
        case Way::PanelTab:
            QTest::mouseClick(tab("PagePanel"), Qt::LeftButton);
            return side().PageControl1->currentWidget() != &root;
        case Way::CtrlTab: {
            // the keyboard's next page, from the field typed into (a grid
            // takes Ctrl+Tab for its own next cell: then from the page)
            auto* at = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QTest::keyClick(at && root.isAncestorOf(at) ? static_cast<QWidget*>(at) : &root, Qt::Key_Tab, Qt::ControlModifier);
            QCoreApplication::processEvents();
            return side().PageControl1->currentWidget() != &root;
        }
        case Way::RunQuantrove:
            QTest::mouseClick(side().Button1, Qt::LeftButton);
            return !shell->main->state.DesignMode;
        case Way::QuitApplication:
            QTest::mouseClick(side().QuitButton, Qt::LeftButton); // "Are You Sure ...": OK
            return !shell->main->isVisible();
        case Way::Esc: {
            // in the field typed into (a line edit lets Esc through to its window)
            auto* at = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QTest::keyClick(at && root.window()->isAncestorOf(at) ? static_cast<QWidget*>(at) : root.window(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            return !root.window()->isVisible();
        }
        case Way::CloseButton:
            QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("CloseWindow")), Qt::LeftButton);
            QCoreApplication::processEvents();
            return !root.window()->isVisible();
        case Way::VariableTab: {
            auto* editor = qobject_cast<TForm21*>(root.window());
            QTabBar* bar = editor->pages->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            return editor->pages->currentIndex() == 0;
        }
        }
        return false;
    }

    // read from the file itself: a quit has closed the program's connection
    int storedCount(const DataSet& s, const QString& typed)
    {
        const QSqlDatabase file = ConfigDatabase::open(QStringLiteral("fixture"), dir.filePath("Quantrove.mdb"));
        QSqlQuery q(file);
        q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(QLatin1String(s.table), QLatin1String(s.typedColumn)));
        q.addBindValue(typed);
        EXPECT_TRUE(q.exec()) << s.table;
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Runs `act` where the data set lives, reached as the user reaches it.
    void at(Place place, const std::function<void(QWidget&)>& act)
    {
        if (place == Place::EventListWindow || place == Place::VariableEditorMqttPage) {
            within(place, act);
            return;
        }
        QWidget* page = reachPage(place);
        ASSERT_TRUE(page);
        ASSERT_EQ(side().PageControl1->currentWidget(), page);
        act(*page);
    }
};

class LeaveEveryWayTest : public LeavingRowsTest, public ::testing::WithParamInterface<LeaveCase> {};

// A typed row, left while the file is held: the user stays, told why, with
// the row as typed; left again once the file is free: stored.
TEST_P(LeaveEveryWayTest, ATypedRowIsStoredAndAFailedPostKeepsTheUserOnIt)
{
    const DataSet& s = *GetParam().set;
    const Way way = GetParam().way;
    const QString typed = QStringLiteral("typed77");
    at(s.place, [&](QWidget& root) {
        begin(root, s);
        type(root, s, typed);
        {
            HeldFile other(dir.filePath("Quantrove.mdb"));
            ASSERT_TRUE(other.held());
            EXPECT_FALSE(leave(root, way)) << "left while the row could not be stored";
            EXPECT_TRUE(boxContains(QStringLiteral("locked")));
        }
        EXPECT_TRUE(root.isVisible());
        EXPECT_EQ(shownTyped(root, s), typed) << "the row as typed is still there";
        EXPECT_TRUE(leave(root, way));
    });
    EXPECT_EQ(storedCount(s, typed), 1);
}

INSTANTIATE_TEST_SUITE_P(EditorRows, LeaveEveryWayTest, ::testing::ValuesIn(everySetEveryWay()),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) {
                             return std::string(info.param.set->name) + "_" + wayName(info.param.way);
                         });

// Blanks typed around a name: a user's name is stored without them (its
// look-ups ignore them), a subscription's topic byte for byte (the broker
// matches topics exactly, so "plant/x " is another topic than "plant/x").
TEST_F(LeavingRowsTest, BlanksAroundANameGoAndATopicKeepsThem)
{
    struct Case {
        const DataSet* set;
        Way way;
        const char* typed;
        const char* stored;
    };
    for (const Case c : {Case{&Sets[7], Way::PanelTab, "  sam ", "sam"},
                         Case{&Sets[std::size(Sets) - 1], Way::VariableTab, " plant/x ", " plant/x "}}) {
        SCOPED_TRACE(c.set->name);
        at(c.set->place, [&](QWidget& root) {
            begin(root, *c.set);
            type(root, *c.set, QLatin1String(c.typed));
            EXPECT_TRUE(leave(root, c.way));
        });
        EXPECT_EQ(storedCount(*c.set, QLatin1String(c.stored)), 1) << c.typed;
    }
}

// "Create New Event Monitoring" and only a message: a click on another event
// is refused with a box naming the field, and nothing is stored until the
// event has its name.
TEST_F(LeavingRowsTest, ANewEventWithOnlyAMessageIsRefusedUntilNamed)
{
    at(Place::EventPage, [&](QWidget& root) {
        auto* events = root.findChild<QTableView*>(QStringLiteral("EventGrid"));
        auto* name = root.findChild<QLineEdit*>(QStringLiteral("EventName"));
        auto* message = root.findChild<QLineEdit*>(QStringLiteral("EventMessage"));
        ASSERT_TRUE(events && name && message);
        QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("CreateEvent")), Qt::LeftButton);
        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("only a message"));
        const QPoint first = events->visualRect(events->model()->index(0, 0)).center();
        QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, first);
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxContains(QStringLiteral("Field 'Event Name' must have a value")));
        EXPECT_EQ(stored("SELECT count(*) FROM TagEvent"), "4");
        EXPECT_EQ(message->text(), "only a message");
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Named"));
        QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, first);
    });
    EXPECT_EQ(stored("SELECT EventName || ':' || Message FROM TagEvent WHERE EventID > 4"), "Named:only a message");
}

// A tick on another user while the user being made cannot be stored (no
// name, or the file held): the move the tick asks for is refused with its
// box, the tick is not taken, and the program goes on with every row as it was.
TEST_F(LeavingRowsTest, ATickOnAnotherRowWhileTheRowCannotBeStoredChangesNothing)
{
    struct Case {
        const char* typed; // the new user's name, none: only its tick
        bool held;
        const char* box;
    };
    for (const Case c : {Case{nullptr, false, "Field 'User Name' must have a value"}, Case{"zed", true, "locked"}}) {
        SCOPED_TRACE(c.box);
        dialogs->shown.clear();
        at(Place::BrokerPage, [&](QWidget& root) {
            auto* grid = root.findChild<QTableView*>(QStringLiteral("UserGrid"));
            ASSERT_TRUE(grid);
            const auto tick = [&](int row) {
                QStyleOptionViewItem option;
                option.initFrom(grid->viewport());
                option.rect = grid->visualRect(grid->model()->index(row, 2));
                option.features |= QStyleOptionViewItem::HasCheckIndicator;
                const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
                QCoreApplication::processEvents();
            };
            QTest::mouseClick(root.findChild<RowsNavigator*>(QStringLiteral("UserNavigator"))->findChild<QPushButton*>(QStringLiteral("Insert")),
                              Qt::LeftButton);
            const int made = grid->model()->rowCount() - 1;
            if (c.typed) type(root, Sets[7], QLatin1String(c.typed));
            else tick(made);
            {
                std::optional<HeldFile> other;
                if (c.held) other.emplace(dir.filePath("Quantrove.mdb"));
                tick(3); // carol, no publisher
            }
            EXPECT_TRUE(boxContains(QLatin1String(c.box)));
            EXPECT_EQ(grid->currentIndex().row(), made);
            EXPECT_EQ(grid->model()->index(3, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QTest::mouseClick(root.findChild<RowsNavigator*>(QStringLiteral("UserNavigator"))->findChild<QPushButton*>(QStringLiteral("Cancel")),
                              Qt::LeftButton);
        });
        EXPECT_EQ(stored("SELECT group_concat(coalesce(UserName, 'NULL') || CanWrite, ',') FROM TagUser"), "admin1,alice1,bob1,carol0");
    }
}

// The event list window closed (Esc, " X ") while its event's name is
// cleared: the refusal keeps the window on the event with its conditions
// still shown, and the window closes once the event is named again.
TEST_F(LeavingRowsTest, ARefusedCloseOfTheEventListKeepsTheEventsConditionsShown)
{
    for (const Way way : {Way::Esc, Way::CloseButton}) {
        SCOPED_TRACE(wayName(way));
        dialogs->shown.clear();
        within(Place::EventListWindow, [&](QWidget& root) {
            auto* name = root.findChild<QLineEdit*>(QStringLiteral("EventName"));
            auto* conditions = root.findChild<QTableView*>(QStringLiteral("ConditionGrid"));
            ASSERT_TRUE(name && conditions);
            ASSERT_EQ(name->text(), "Pump on");
            ASSERT_EQ(conditions->model()->rowCount(), 4);
            name->setFocus();
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            EXPECT_FALSE(leave(root, way));
            EXPECT_TRUE(boxContains(QStringLiteral("Field 'Event Name' must have a value")));
            EXPECT_EQ(conditions->model()->rowCount(), 4) << "the event's conditions are still shown";
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("Pump on"));
            EXPECT_TRUE(leave(root, way));
        });
    }
    EXPECT_EQ(stored("SELECT EventName FROM TagEvent WHERE EventID = 1"), "Pump on");
}

// "Edit Popup Panel" opens the pop-up's own panel in the editor, whose pages
// read their rows again: a name typed over the pop-up's is stored first.
TEST_F(LeavingRowsTest, EditPopUpPanelStoresTheRenamedPopUpFirst)
{
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES (2, 'Tank Pop', 1, 'Main');"
                       "INSERT INTO TagPopUp (ID, PanelID, PopUpName, IDPanel) VALUES (1, 1, 'Pop1', 2);"));
    // out of the editor and in again: its pages read the rows added meanwhile
    QTest::mouseClick(side().Button1, Qt::LeftButton);
    ASSERT_FALSE(shell->main->state.DesignMode);
    shell->services.EditPanel();
    at(Place::PopUpPage, [&](QWidget& root) {
        auto* name = root.findChild<QLineEdit*>(QStringLiteral("PopUpName"));
        ASSERT_TRUE(name);
        ASSERT_EQ(name->text(), "Pop1");
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("X"));
        QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("bsSkinButton12")), Qt::LeftButton);
    });
    EXPECT_EQ(shell->main->state.CurrentPanelID, 2);
    EXPECT_EQ(stored("SELECT PopUpName FROM TagPopUp"), "Pop1X");
}

class RefusedMoveTest : public LeavingRowsTest, public ::testing::WithParamInterface<Place> {};

// The first event's message and a new condition typed under it; a click on
// the second event while the file is held is refused. Once the file is free
// the grid, the fields and the data sets are all still on the first event:
// what is typed next goes to it, and a second click moves.
TEST_P(RefusedMoveTest, AMoveRefusedByAHeldFileLeavesGridFieldsAndRowsOnTheRowLeft)
{
    at(GetParam(), [&](QWidget& root) {
        auto* events = root.findChild<QTableView*>(QStringLiteral("EventGrid"));
        auto* name = root.findChild<QLineEdit*>(QStringLiteral("EventName"));
        auto* message = root.findChild<QLineEdit*>(QStringLiteral("EventMessage"));
        auto* conditions = root.findChild<QTableView*>(QStringLiteral("ConditionGrid"));
        auto* eventNav = root.findChild<RowsNavigator*>(QStringLiteral("EventNavigator"));
        ASSERT_TRUE(events && name && message && conditions && eventNav);
        auto clickEvent = [&](int row) {
            QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, events->visualRect(events->model()->index(row, 0)).center());
            QCoreApplication::processEvents();
        };
        clickEvent(0);
        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("m1"));
        const DataSet& condition = Sets[1];
        begin(root, condition);
        type(root, condition, QStringLiteral("55"));
        {
            HeldFile other(dir.filePath("Quantrove.mdb"));
            ASSERT_TRUE(other.held());
            clickEvent(1);
            EXPECT_TRUE(boxContains(QStringLiteral("locked")));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(currentRow(*events, 0), "Pump on");
        EXPECT_EQ(name->text(), "Pump on");
        EXPECT_EQ(message->text(), "m1");
        EXPECT_EQ(shown(*conditions, 2), rows({"10", "20", "30", "40", "55"}));

        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("X"));
        QTest::mouseClick(eventNav->findChild<QPushButton*>(QStringLiteral("Post")), Qt::LeftButton);
        clickEvent(1);
        EXPECT_EQ(currentRow(*events, 0), "Pump off");
        EXPECT_EQ(name->text(), "Pump off");
        EXPECT_EQ(conditions->model()->rowCount(), 0);
        // the window leaves as it came: the row is stored
    });
    EXPECT_EQ(stored("SELECT EventID || ':' || ifnull(Message, '') FROM TagEvent ORDER BY EventID"), rows({"1:m1X", "2:", "3:", "4:"}));
    EXPECT_EQ(stored("SELECT DataValue FROM TagCondition WHERE EventID = 1 ORDER BY ConditionID"), rows({"10", "20", "30", "40", "55"}));
}

INSTANTIATE_TEST_SUITE_P(EditorRows, RefusedMoveTest, ::testing::Values(Place::EventPage, Place::EventListWindow),
                         [](const ::testing::TestParamInfo<Place>& info) {
                             return std::string(info.param == Place::EventPage ? "EventPage" : "EventListWindow");
                         });

// Ctrl+Tab and Ctrl+Shift+Tab, the keyboard's page switch, go round the
// pages that have a tab, as their buttons do: never onto a page that only a
// link on another page opens (and readies).
TEST_F(LeavingRowsTest, TheKeyboardsPageSwitchKeepsToThePagesWithATab)
{
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Ctrl+Shift+Tab" : "Ctrl+Tab");
        side().showFirstPage();
        QStringList visited;
        for (int i = 0; i < side().PageControl1->count(); ++i) {
            QTest::keyClick(side().PageControl1->currentWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            visited << side().PageControl1->currentWidget()->objectName();
        }
        for (const QString& page : visited) EXPECT_TRUE(tab(page.toLatin1().constData())) << page.toStdString() << " has no tab";
        EXPECT_EQ(visited.value(6), "PagePanel") << visited.join(QLatin1Char(' ')).toStdString();
    }
}

const char* answerName(Answer a)
{
    switch (a) {
    case Answer::Yes: return "Save";
    case Answer::No: return "Discard";
    case Answer::Cancel: return "Stay";
    case Answer::Ok: return "Ok";
    }
    return "?";
}

struct SettingsCase {
    Way way;
    Answer answer; // to "Save them now?": Yes saves, No discards, Cancel stays
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << wayName(c.way) << "_" << answerName(c.answer); }

class BrokerSettingsLeaveTest : public LeavingRowsTest, public ::testing::WithParamInterface<SettingsCase> {};

// The broker settings, which only the page's "Save Configuration" stores,
// changed (another port, "Enabled" ticked) and the page left by its way
// out: asked once; Save stores them, Discard leaves the stored ones, Cancel
// keeps the user on the page with the changes shown and nothing stored.
TEST_P(BrokerSettingsLeaveTest, ChangedSettingsAreSavedDiscardedOrKeptAsAnswered)
{
    const auto [way, answer] = GetParam();
    sql(QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 0, MQTTBrokerPort = 24884;"));
    const QString typedPort = QString::number(freeTcpPort()); // "Run Quantrove" starts the broker on it
    const auto settings = [this] {
        const QSqlDatabase file = ConfigDatabase::open(QStringLiteral("fixture"), dir.filePath("Quantrove.mdb"));
        QSqlQuery q(file);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT MQTTBrokerPort || '|' || EnableMQTTBroker FROM TagInit")));
        return q.next() ? q.value(0).toString().toStdString() : std::string("<none>");
    };
    at(Place::BrokerPage, [&](QWidget& page) {
        auto* port = page.findChild<QSpinBox*>(QStringLiteral("MQTTBrokerPort"));
        auto* enabled = page.findChild<QCheckBox*>(QStringLiteral("EnableMQTTBroker"));
        ASSERT_TRUE(port && enabled);
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, typedPort);
        QTest::mouseClick(enabled, Qt::LeftButton);
        ASSERT_TRUE(enabled->isChecked());

        if (way == Way::QuitApplication) dialogs->answers.push_back(Answer::Ok); // "Are You Sure ..."
        dialogs->answers.push_back(answer);
        dialogs->shown.clear();
        const bool left = leave(page, way);

        int asked = 0;
        for (const auto& b : dialogs->shown) {
            asked += b.text == unsavedChangesText(QStringLiteral("Broker Config"));
            EXPECT_EQ(b.kind, BoxKind::Confirmation) << b.text.toStdString();
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(left, answer != Answer::Cancel);
        if (answer == Answer::Cancel) {
            EXPECT_EQ(side().PageControl1->currentWidget(), &page);
            EXPECT_EQ(port->text(), typedPort);
            EXPECT_TRUE(enabled->isChecked());
        }
    });
    EXPECT_EQ(settings(), answer == Answer::Yes ? typedPort.toStdString() + "|1" : std::string("24884|0"));
}

INSTANTIATE_TEST_SUITE_P(EditorPages, BrokerSettingsLeaveTest,
                         ::testing::Values(SettingsCase{Way::PanelTab, Answer::Yes}, SettingsCase{Way::PanelTab, Answer::No},
                                           SettingsCase{Way::PanelTab, Answer::Cancel}, SettingsCase{Way::CtrlTab, Answer::Yes},
                                           SettingsCase{Way::CtrlTab, Answer::No}, SettingsCase{Way::CtrlTab, Answer::Cancel},
                                           SettingsCase{Way::RunQuantrove, Answer::Yes},
                                           SettingsCase{Way::RunQuantrove, Answer::No}, SettingsCase{Way::RunQuantrove, Answer::Cancel},
                                           SettingsCase{Way::QuitApplication, Answer::Yes},
                                           SettingsCase{Way::QuitApplication, Answer::No},
                                           SettingsCase{Way::QuitApplication, Answer::Cancel}),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             return std::string(wayName(info.param.way)) + "_" + answerName(info.param.answer);
                         });


} // namespace
} // namespace qr::test
