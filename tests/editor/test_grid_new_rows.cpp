// New rows of the editor's data sets, made with a navigator's "+" on a whole
// shell the way the user makes them: a new row nobody changed is dropped when
// the user leaves it (another row clicked, a move button, a second "+"), a
// changed one is stored; a condition or an action of an event that is not
// stored yet is stored under that event once it is; the events' own Delete
// takes the event's conditions and actions with it.
#include "EditorGridsFixture.h"
#include "peers/HeldFile.h"

#include <QLineEdit>

namespace qr::test {
namespace {

// A data set of the editor as the user reaches it, and where its rows go.
struct RowsCase {
    const char* name;
    Place place;
    const char* navigator;
    const char* grid;     // none: a part that shows one row in its fields
    const char* typeInto; // the line edit of a field, or none: the grid cell of `column`
    int column;
    int actionPage;       // the Event page's action sub-page that shows the part, -1 none
    const char* table;
    bool eventDetail;     // a condition or an action: a detail of the current event
};

// The Event page's own "+" of the events is left out: it puts the focus into
// the condition grid, which stores the new event at once (so that conditions
// can follow it).
const RowsCase Cases[] = {
    {"BrokerUsers", Place::BrokerPage, "UserNavigator", "UserGrid", nullptr, 0, -1, "TagUser", false},
    {"MqttSubscriptions", Place::VariableEditorMqttPage, "SubscriptionNavigator", "SubscriptionGrid", nullptr, 0, -1, "Subscriptions", false},
    {"EventPageConditions", Place::EventPage, "ConditionNavigator", "ConditionGrid", nullptr, 2, -1, "TagCondition", true},
    {"EventPageItemActions", Place::EventPage, "ItemActionNavigator", nullptr, "ItemActionName", 0, 0, "TagAction", true},
    {"EventPageLabelActions", Place::EventPage, "LabelActionNavigator", nullptr, "LabelActionName", 0, 1, "TagActionLabel", true},
    {"EventPageImageActions", Place::EventPage, "ImageActionNavigator", nullptr, "ImageActionName", 0, 2, "TagActionImages", true},
    {"EventPageApplicationActions", Place::EventPage, "ApplicationActionNavigator", nullptr, "ApplicationActionName", 0, 3,
     "TagActionApplication", true},
    {"EventPageMailActions", Place::EventPage, "MailActionNavigator", nullptr, "EmailSubject", 0, 4, "TagActionMail", true},
    {"EventListEvents", Place::EventListWindow, "EventNavigator", "EventGrid", "EventName", 0, -1, "TagEvent", false},
    {"EventListConditions", Place::EventListWindow, "ConditionNavigator", "ConditionGrid", nullptr, 2, -1, "TagCondition", true},
    {"EventListItemActions", Place::EventListWindow, "ItemActionNavigator", "ItemActionGrid", nullptr, 0, -1, "TagAction", true},
    {"EventListLabelActions", Place::EventListWindow, "LabelActionNavigator", nullptr, "LabelActionName", 0, -1, "TagActionLabel", true},
    {"EventListImageActions", Place::EventListWindow, "ImageActionNavigator", nullptr, "ImageActionName", 0, -1, "TagActionImages", true},
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

const char* const EventDetailTables[] = {"TagCondition", "TagAction", "TagActionLabel", "TagActionImages", "TagActionApplication",
                                         "TagActionMail"};

class NewRowsTest : public EditorGridsTest {
protected:
    // The controls of a case's data set, its part shown as the user shows it.
    struct Controls {
        QWidget* root = nullptr;
        RowsNavigator* navigator = nullptr;
        QTableView* grid = nullptr;
        const RowsCase* c = nullptr;

        void press(const char* button) const
        {
            auto* b = navigator->findChild<QPushButton*>(QLatin1String(button));
            ASSERT_TRUE(b) << button;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        void clickRow(int row) const
        {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, c->column)).center());
        }
        // Types into the current row: its field, or its grid cell ended with Return.
        void type(const QString& text) const
        {
            if (c->typeInto) {
                auto* edit = root->findChild<QLineEdit*>(QLatin1String(c->typeInto));
                ASSERT_TRUE(edit) << c->typeInto;
                QTest::keyClicks(edit, text);
                return;
            }
            const QModelIndex at = grid->model()->index(grid->currentIndex().row(), c->column);
            grid->setCurrentIndex(at);
            grid->edit(at);
            auto* editor = grid->viewport()->findChild<QLineEdit*>();
            ASSERT_TRUE(editor);
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the grid commits a cell after the key
        }
    };

    Controls controls(QWidget& root, const RowsCase& c)
    {
        if (c.actionPage >= 0) {
            auto* sub = root.findChild<QTabWidget*>(QStringLiteral("EventSubPages"));
            auto* actions = root.findChild<QTabWidget*>(QStringLiteral("ActionPages"));
            EXPECT_TRUE(sub && actions);
            if (sub && actions) {
                sub->setCurrentIndex(1); // "Action Plan for this condition"
                actions->setCurrentIndex(c.actionPage);
            }
        }
        Controls k{&root, root.findChild<RowsNavigator*>(QLatin1String(c.navigator)),
                   c.grid ? root.findChild<QTableView*>(QLatin1String(c.grid)) : nullptr, &c};
        EXPECT_TRUE(k.navigator) << c.navigator;
        EXPECT_TRUE(k.grid || !c.grid) << c.grid;
        return k;
    }

    int count(const QString& table, const QString& where = {})
    {
        QSqlQuery q(shell->main->DASHBOARD());
        const QString query = QStringLiteral("SELECT count(*) FROM %1").arg(table) + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        EXPECT_TRUE(q.exec(query)) << query.toStdString();
        return q.next() ? q.value(0).toInt() : -1;
    }
};

class NewRowPerGridTest : public NewRowsTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(NewRowPerGridTest, AnUntouchedNewRowIsDroppedWhenLeftAndAChangedOneIsStored)
{
    const RowsCase& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    within(c.place, [&](QWidget& root) {
        const Controls k = controls(root, c);
        ASSERT_TRUE(k.navigator && (k.grid || !c.grid));
        const int stored = count(table);
        const int shownRows = k.grid ? k.grid->model()->rowCount() : 0;

        const char* ways[] = {"First", "Prior", "Next", "Last", "Insert", "a click on another row"};
        for (const char* way : ways) {
            const bool click = QLatin1String(way).startsWith(QLatin1String("a click"));
            if (click && !k.grid) continue;
            k.press("Insert");
            if (click) k.clickRow(0);
            else k.press(way);
            EXPECT_EQ(count(table), stored) << way;
            if (QLatin1String(way) == QLatin1String("Insert")) k.press("Cancel"); // the second new row goes too
            if (k.grid) EXPECT_EQ(k.grid->model()->rowCount(), shownRows) << way;
        }

        // a row the user typed into is stored when left
        k.press("Insert");
        k.type(QStringLiteral("typed"));
        k.press("First");
        EXPECT_EQ(count(table), stored + 1);
        if (c.eventDetail) EXPECT_EQ(count(table, QStringLiteral("EventID = 1")), stored + 1);
    });
}

class EventDetailTest : public NewRowsTest, public ::testing::WithParamInterface<RowsCase> {};

// "Create New Event", a name, then the detail's "+", a value, its "✓" and
// the event's "✓": the detail row belongs to the new event and stays shown.
TEST_P(EventDetailTest, ADetailAddedToANewEventIsStoredUnderThatEvent)
{
    const RowsCase& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    within(c.place, [&](QWidget& root) {
        const Controls k = controls(root, c);
        ASSERT_TRUE(k.navigator && (k.grid || !c.grid));
        auto* create = root.findChild<QPushButton*>(QStringLiteral("CreateEvent"));
        auto* eventName = root.findChild<QLineEdit*>(QStringLiteral("EventName"));
        auto* events = root.findChild<RowsNavigator*>(QStringLiteral("EventNavigator"));
        ASSERT_TRUE(create && eventName && events);
        QTest::mouseClick(create, Qt::LeftButton);
        QTest::keyClicks(eventName, QStringLiteral("Tank empty"));
        controls(root, c); // the detail's part shown again
        k.press("Insert");
        k.type(QStringLiteral("typed"));
        k.press("Post");
        QTest::mouseClick(events->findChild<QPushButton*>(QStringLiteral("Post")), Qt::LeftButton);

        ASSERT_EQ(count(QStringLiteral("TagEvent"), QStringLiteral("EventName = 'Tank empty'")), 1);
        EXPECT_EQ(count(table, QStringLiteral("EventID = (SELECT EventID FROM TagEvent WHERE EventName = 'Tank empty')")), 1);
        EXPECT_EQ(count(table, QStringLiteral("EventID IS NULL")), 0);
        if (k.grid) EXPECT_EQ(k.grid->model()->rowCount(), 1) << "the new event's detail is shown";
    });
}

// A panel without events: a detail has no event to belong to, so "+" adds
// nothing and nothing is stored.
TEST_P(EventDetailTest, WithoutAnEventNoDetailRowIsStored)
{
    const RowsCase& c = GetParam();
    sql(QStringLiteral("DELETE FROM TagEvent;"));
    within(c.place, [&](QWidget& root) {
        const Controls k = controls(root, c);
        ASSERT_TRUE(k.navigator);
        const int stored = count(QString::fromLatin1(c.table));
        k.press("Insert");
        if (k.grid) EXPECT_EQ(k.grid->model()->rowCount(), 0);
        k.press("Post");
        EXPECT_EQ(count(QString::fromLatin1(c.table)), stored);
        EXPECT_EQ(count(QString::fromLatin1(c.table), QStringLiteral("EventID IS NULL")), 0);
    });
}

// The events' navigator Delete takes the event's conditions and actions with
// it, on the Event page and in the event list window.
TEST_F(NewRowsTest, NavigatorDeleteOfAnEventRemovesItsDetails)
{
    for (int event : {1, 2, 3})
        sql(QStringLiteral("INSERT INTO TagCondition (EventID, DataValue) VALUES (%1, '5');"
                           "INSERT INTO TagAction (EventID, ActionName) VALUES (%1, 'a');"
                           "INSERT INTO TagActionLabel (EventID, ActionName) VALUES (%1, 'a');"
                           "INSERT INTO TagActionImages (EventID, ActionName) VALUES (%1, 'a');"
                           "INSERT INTO TagActionApplication (EventID, ActionName) VALUES (%1, 'a');"
                           "INSERT INTO TagActionMail (EventID, ActionName) VALUES (%1, 'a');")
                .arg(event));
    // each place deletes the first event it shows: 1 on the page, then 2
    const std::pair<Place, int> places[] = {{Place::EventPage, 1}, {Place::EventListWindow, 2}};
    for (const auto& [place, event] : places) {
        within(place, [&](QWidget& root) {
            auto* grid = root.findChild<QTableView*>(QStringLiteral("EventGrid"));
            auto* events = root.findChild<RowsNavigator*>(QStringLiteral("EventNavigator"));
            ASSERT_TRUE(grid && events);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
            QTest::mouseClick(events->findChild<QPushButton*>(QStringLiteral("Delete")), Qt::LeftButton);
        });
        EXPECT_EQ(count(QStringLiteral("TagEvent"), QStringLiteral("EventID = %1").arg(event)), 0);
        for (const char* table : EventDetailTables) {
            EXPECT_EQ(count(QString::fromLatin1(table), QStringLiteral("EventID = %1").arg(event)), 0) << table << " of " << event;
            EXPECT_GT(count(QString::fromLatin1(table), QStringLiteral("EventID = 3")), 0) << table << " of the event kept";
        }
    }
    EXPECT_EQ(count(QStringLiteral("TagEvent")), 2);
}

// A cell of a new row the user sets through the grid (a password typed into
// the users' grid, a tick in the item actions of the event list window)
// belongs to that row, and the row before it stays as it was. A row with
// only that cell has no name: leaving it is refused with a box naming the
// field; once named it is stored with the cell.
TEST_F(NewRowsTest, ACellSetOnANewRowChangesThatRowAndNotItsNeighbour)
{
    struct CellCase {
        const RowsCase& rows;
        int column;
        const char* neighbour; // the stored row before the new one
        const char* field;     // the name's caption
        const char* named;     // the new row once named
    };
    const CellCase cases[] = {
        {Cases[0], 1, "SELECT UserName || ':' || UserPassword FROM TagUser WHERE UserName = 'carol'", "User Name",
         "SELECT count(*) FROM TagUser WHERE UserName = 'named' AND UserPassword LIKE 'pbkdf2%'"},
        {Cases[10], 3, "SELECT ActionName || ':' || ChangeDataModbus FROM TagAction WHERE ActionName = 'log'", "Action Name",
         "SELECT count(*) FROM TagAction WHERE ActionName = 'named' AND ChangeDataModbus = 1"},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.rows.name);
        const QString table = QString::fromLatin1(c.rows.table);
        const int before = count(table);
        const std::string neighbour = stored(c.neighbour);
        within(c.rows.place, [&](QWidget& root) {
            const Controls k = controls(root, c.rows);
            ASSERT_TRUE(k.navigator && k.grid);
            k.press("Insert");
            const QModelIndex at = k.grid->model()->index(k.grid->model()->rowCount() - 1, c.column);
            if (c.column == 1) { // the password: typed into the cell, ended with Return
                k.grid->setCurrentIndex(at);
                k.grid->edit(at);
                auto* editor = k.grid->viewport()->findChild<QLineEdit*>();
                ASSERT_TRUE(editor);
                QTest::keyClicks(editor, QStringLiteral("secret"));
                QTest::keyClick(editor, Qt::Key_Return);
                QCoreApplication::processEvents();
            } else { // the tick: a click on the cell
                QTest::mouseClick(k.grid->viewport(), Qt::LeftButton, {}, k.grid->visualRect(at).center());
            }
            k.press("First");
            QCoreApplication::processEvents();
            EXPECT_TRUE(boxContains(QStringLiteral("'%1'").arg(QLatin1String(c.field)))) << "the box names the field";
            EXPECT_EQ(count(table), before) << "a row without its name is not stored";
            EXPECT_EQ(k.grid->currentIndex().row(), k.grid->model()->rowCount() - 1) << "the grid stays on the new row";
            k.type(QStringLiteral("named"));
            k.press("First");
        });
        EXPECT_EQ(stored(c.neighbour), neighbour);
        EXPECT_EQ(count(table), before + 1) << "the named row is kept";
        EXPECT_EQ(stored(c.named), "1");
    }
}

// An event the file does not let go of stays, and so does the condition the
// user is typing under it: stored once the file is free.
TEST_F(NewRowsTest, AnEventDeleteRefusedByAHeldFileKeepsThePendingDetail)
{
    within(Place::EventPage, [&](QWidget& root) {
        auto* grid = root.findChild<QTableView*>(QStringLiteral("EventGrid"));
        auto* events = root.findChild<RowsNavigator*>(QStringLiteral("EventNavigator"));
        const Controls c = controls(root, Cases[2]);
        ASSERT_TRUE(grid && events && c.navigator && c.grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        c.press("Insert");
        c.type(QStringLiteral("66"));
        {
            HeldFile other(dir.filePath("Quantrove.mdb"));
            ASSERT_TRUE(other.held());
            QTest::mouseClick(events->findChild<QPushButton*>(QStringLiteral("Delete")), Qt::LeftButton);
            EXPECT_TRUE(boxContains(QStringLiteral("locked")));
        }
        EXPECT_EQ(grid->model()->rowCount(), 4);
        EXPECT_EQ(c.grid->model()->rowCount(), 5) << "the typed condition is still shown";
        c.press("Post");
    });
    EXPECT_EQ(count(QStringLiteral("TagEvent")), 4);
    EXPECT_EQ(stored("SELECT DataValue FROM TagCondition WHERE EventID = 1 ORDER BY ConditionID"), rows({"10", "20", "30", "40", "66"}));
}

// On the Event page, "+" of the conditions, then the event's name changed,
// then a click on the new condition to fill it: entering the grid stores the
// event, and the new condition stays to be filled.
TEST_F(NewRowsTest, ANewConditionStaysWhenItsEventIsStoredByEnteringTheGrid)
{
    within(Place::EventPage, [&](QWidget& root) {
        auto* grid = root.findChild<QTableView*>(QStringLiteral("EventGrid"));
        auto* eventName = root.findChild<QLineEdit*>(QStringLiteral("EventName"));
        const Controls c = controls(root, Cases[2]);
        ASSERT_TRUE(grid && eventName && c.navigator && c.grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        c.press("Insert");
        QTest::mouseClick(eventName, Qt::LeftButton);
        QTest::keyClicks(eventName, QStringLiteral("s"));
        c.clickRow(4);
        QCoreApplication::processEvents(); // the name edit ends as the grid takes the focus
        ASSERT_EQ(c.grid->model()->rowCount(), 5) << "the new condition is still shown";
        c.type(QStringLiteral("66"));
        c.press("First");
    });
    EXPECT_EQ(stored("SELECT EventName FROM TagEvent WHERE EventID = 1"), "Pump ons");
    EXPECT_EQ(stored("SELECT DataValue FROM TagCondition WHERE EventID = 1 ORDER BY ConditionID"), rows({"10", "20", "30", "40", "66"}));
}

INSTANTIATE_TEST_SUITE_P(EditorGrids, NewRowPerGridTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

std::vector<RowsCase> eventDetails()
{
    std::vector<RowsCase> out;
    for (const RowsCase& c : Cases)
        if (c.eventDetail) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EditorGrids, EventDetailTest, ::testing::ValuesIn(eventDetails()),
                         [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qr::test
