// A row deleted with a navigator's Delete button leaves the database table
// and the grid beside it, and only that row: the grid then shows what the
// table holds, on the row that followed the deleted one, and a second Delete
// takes that row. Every editor grid that has a navigator, reached on a whole
// shell the way the user reaches it, its rows chosen by mouse.
#include "shell/ShellFixture.h"

#include "NextModal.h"

#include "editor/EditorSidePanel.h"
#include "editor/pages/PanelPage.h"
#include "platform/TableBinding.h"
#include "registry/editor/TForm21.h"
#include "shell/EditPanel.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace qr::test {
namespace {

// Where a grid lives: a page of the side panel, or a window opened from one.
enum class Place { BrokerPage, EventPage, EventListWindow, VariableEditorMqttPage };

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

std::string rows(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }
std::string rows(std::initializer_list<QString> list) { return rows(QStringList(list)); }

std::string shown(const QTableView& grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid.model()->rowCount(); ++r) out << grid.model()->index(r, column).data().toString();
    return rows(out);
}

// The text of the grid's current row, when that row is also the selected one.
std::string currentRow(const QTableView& grid, int column)
{
    const QModelIndex at = grid.currentIndex();
    if (!at.isValid() || !grid.selectionModel()->isRowSelected(at.row(), {})) return "<none selected>";
    return grid.model()->index(at.row(), column).data().toString().toStdString();
}

class EditorGridsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);
INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('admin', 'a', 1), ('alice', 'b', 1), ('bob', 'c', 1), ('carol', 'd', 0);
INSERT INTO TagEvent (EventID, PanelID, EventName) VALUES (1, 1, 'Pump on'), (2, 1, 'Pump off'), (3, 1, 'Tank high'), (4, 1, 'Tank low');
INSERT INTO TagCondition (EventID, ConditionSymbol, DataValue) VALUES (1, '>', '10'), (1, '>', '20'), (1, '>', '30'), (1, '>', '40');
INSERT INTO TagAction (EventID, ActionName) VALUES (1, 'horn'), (1, 'lamp'), (1, 'valve'), (1, 'log');
INSERT INTO Broker (BrokerID) VALUES (1);
INSERT INTO Subscriptions (BrokerID, TopicName) VALUES (1, 'plant/a'), (1, 'plant/b'), (1, 'plant/c'), (1, 'plant/d');
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval, TopicName) VALUES
  (1, 'Level', 'Program Variables', 'Float', '0', '', '1000', '');
)"));
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
        shell->main->show();
    }

    EditorSidePanel& side() { return *shell->editor->Panel1; }

    // Runs `act` on the window or page that holds the grid.
    void within(Place place, const std::function<void(QWidget&)>& act)
    {
        switch (place) {
        case Place::BrokerPage: {
            side().showFirstPage();
            QTest::mouseClick(side().findChild<PanelPage*>()->MQTTImg, Qt::LeftButton); // "Broker Config"
            QWidget* page = side().page(QStringLiteral("PageBroker"));
            ASSERT_EQ(side().PageControl1->currentWidget(), page);
            act(*page);
            return;
        }
        case Place::EventPage:
            side().showPage(QStringLiteral("PageEvent"));
            act(*side().page(QStringLiteral("PageEvent")));
            return;
        case Place::EventListWindow: {
            side().showPage(QStringLiteral("PageEvent"));
            bool ran = false;
            onNextModal(shell->main.get(), [&](QDialog& d) {
                act(d);
                ran = true;
            });
            QTest::mouseClick(side().page(QStringLiteral("PageEvent"))->findChild<QPushButton*>(QStringLiteral("ListEvents")),
                              Qt::LeftButton);
            EXPECT_TRUE(ran);
            return;
        }
        case Place::VariableEditorMqttPage: {
            bool ran = false;
            onNextModal(shell->main.get(), [&](QDialog& d) {
                auto* editor = qobject_cast<TForm21*>(&d);
                ASSERT_TRUE(editor && editor->mqttPage);
                editor->pages->setCurrentWidget(editor->mqttPage); // its tab, which reads the Broker row
                act(*editor->mqttPage);
                ran = true;
            });
            shell->editor->context.editVariable(1, false);
            EXPECT_TRUE(ran);
            return;
        }
        }
    }

    std::string stored(const char* query)
    {
        QSqlQuery q(shell->main->DASHBOARD());
        EXPECT_TRUE(q.exec(QString::fromLatin1(query))) << query;
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return rows(out);
    }
};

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
