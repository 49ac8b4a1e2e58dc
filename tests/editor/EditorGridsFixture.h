#pragma once
// The editor of a whole shell with rows in every table that an editor grid
// shows (users, events with conditions and item actions, subscriptions), and
// the ways to reach each grid as the user does: a page of the side panel, or
// a window opened from one.
#include "shell/ShellFixture.h"

#include "NextModal.h"

#include "editor/EditorSidePanel.h"
#include "editor/pages/PanelPage.h"
#include "platform/TableBinding.h"
#include "editor/variables/TForm21.h"
#include "shell/EditPanel.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace qr::test {

// Where a grid lives: a page of the side panel, or a window opened from one.
enum class Place { BrokerPage, EventPage, EventListWindow, VariableEditorMqttPage, PopUpPage };

inline std::string rows(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }
inline std::string rows(std::initializer_list<QString> list) { return rows(QStringList(list)); }

inline std::string shown(const QTableView& grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid.model()->rowCount(); ++r) out << grid.model()->index(r, column).data().toString();
    return rows(out);
}

// The text of the grid's current row, when that row is also the selected one.
inline std::string currentRow(const QTableView& grid, int column)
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
)") + moreRows());
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
        shell->main->show();
    }

    // Rows a test adds to the fixture's before the program starts.
    virtual QString moreRows() const { return {}; }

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
        case Place::PopUpPage: {
            const QString name = place == Place::EventPage ? QStringLiteral("PageEvent") : QStringLiteral("PagePopUp");
            side().showPage(name);
            act(*side().page(name));
            return;
        }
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

} // namespace qr::test
