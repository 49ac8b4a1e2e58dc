// A row deleted with a navigator's Delete button leaves the database table
// and the grid beside it, and only that row: the grid then shows what the
// table holds, on the row that followed the deleted one, and a second Delete
// takes that row. Every editor grid that has a navigator, reached on a whole
// shell the way the user reaches it, its rows chosen by mouse.
#include "EditorGridsFixture.h"

namespace qr::test {
namespace {

struct GridCase {
    const char* name;
    Place place;
    const char* grid;
    const char* navigator;
    int column;           // the grid column compared with the table
    const char* rows;     // that column in the table, in the grid's order
    QStringList seeded;   // four rows
};

const GridCase Cases[] = {
    {"BrokerUsers", Place::BrokerPage, "UserGrid", "UserNavigator", 0, "SELECT UserName FROM TagUser ORDER BY UserID",
     {"admin", "alice", "bob", "carol"}},
    {"EventPageEvents", Place::EventPage, "EventGrid", "EventNavigator", 0,
     "SELECT EventName FROM TagEvent WHERE PanelID = 1 ORDER BY PanelID, EventID", {"Pump on", "Pump off", "Tank high", "Tank low"}},
    {"EventPageConditions", Place::EventPage, "ConditionGrid", "ConditionNavigator", 2,
     "SELECT DataValue FROM TagCondition WHERE EventID = 1 ORDER BY ConditionID", {"10", "20", "30", "40"}},
    {"EventListEvents", Place::EventListWindow, "EventGrid", "EventNavigator", 0,
     "SELECT EventName FROM TagEvent WHERE PanelID = 1 ORDER BY PanelID, EventID", {"Pump on", "Pump off", "Tank high", "Tank low"}},
    {"EventListConditions", Place::EventListWindow, "ConditionGrid", "ConditionNavigator", 2,
     "SELECT DataValue FROM TagCondition WHERE EventID = 1 ORDER BY ConditionID", {"10", "20", "30", "40"}},
    {"EventListItemActions", Place::EventListWindow, "ItemActionGrid", "ItemActionNavigator", 0,
     "SELECT ActionName FROM TagAction WHERE EventID = 1 ORDER BY ActionID", {"horn", "lamp", "valve", "log"}},
    {"MqttSubscriptions", Place::VariableEditorMqttPage, "SubscriptionGrid", "SubscriptionNavigator", 0,
     "SELECT TopicName FROM Subscriptions WHERE BrokerID = 1 ORDER BY ID", {"plant/a", "plant/b", "plant/c", "plant/d"}},
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridDeleteTest : public EditorGridsTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridDeleteTest, NavigatorDeleteTakesTheChosenRowFromTheTableAndTheGrid)
{
    const GridCase& c = GetParam();
    const QStringList& r = c.seeded;
    within(c.place, [&](QWidget& root) {
        auto* grid = root.findChild<QTableView*>(QString::fromLatin1(c.grid));
        auto* navigator = root.findChild<RowsNavigator*>(QString::fromLatin1(c.navigator));
        ASSERT_TRUE(grid && navigator);
        auto* remove = navigator->findChild<QPushButton*>(QStringLiteral("Delete"));
        ASSERT_TRUE(remove);
        ASSERT_EQ(stored(c.rows), rows(r));
        ASSERT_EQ(shown(*grid, c.column), rows(r));

        // the second row, chosen with the mouse
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, c.column)).center());
        ASSERT_EQ(currentRow(*grid, c.column), r[1].toStdString());

        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(stored(c.rows), rows({r[0], r[2], r[3]}));
        EXPECT_EQ(shown(*grid, c.column), stored(c.rows));
        EXPECT_EQ(currentRow(*grid, c.column), r[2].toStdString());

        // a second press takes the row now shown as current
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(stored(c.rows), rows({r[0], r[3]}));
        EXPECT_EQ(shown(*grid, c.column), stored(c.rows));
        EXPECT_EQ(currentRow(*grid, c.column), r[3].toStdString());

        // the first row: the one after it is shown current and marked so
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, c.column)).center());
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(stored(c.rows), rows({r[3]}));
        EXPECT_EQ(shown(*grid, c.column), stored(c.rows));
        EXPECT_EQ(currentRow(*grid, c.column), r[3].toStdString());
    });
}

// A new row begun with the navigator's Insert and dropped with its Cancel
// leaves nothing: no empty login stored, no other row gone from the grid.
TEST_F(EditorGridsTest, NavigatorCancelOfANewRowLeavesTableAndGridAsTheyWere)
{
    const GridCase& c = Cases[0]; // the broker's users
    within(c.place, [&](QWidget& root) {
        auto* grid = root.findChild<QTableView*>(QString::fromLatin1(c.grid));
        auto* navigator = root.findChild<RowsNavigator*>(QString::fromLatin1(c.navigator));
        ASSERT_TRUE(grid && navigator);
        QTest::mouseClick(navigator->findChild<QPushButton*>(QStringLiteral("Insert")), Qt::LeftButton);
        ASSERT_EQ(grid->model()->rowCount(), 5);
        QTest::mouseClick(navigator->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
        EXPECT_EQ(stored(c.rows), rows(c.seeded));
        EXPECT_EQ(shown(*grid, c.column), rows(c.seeded));
        EXPECT_EQ(currentRow(*grid, c.column), c.seeded.last().toStdString());
    });
}

INSTANTIATE_TEST_SUITE_P(EditorGrids, GridDeleteTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qr::test
