// The editor's "REST Client" page over a real configuration database and a
// dashboard with the REST grids plugged in: a new grid's row, an update that
// stores the page and makes the grid's table and view again at once, a
// delete that takes the column rows along, and the list following the
// operator but not a row being filled in.
#include "dashboard/DashboardFixture.h"
#include "dashboard/RuntimeNames.h"
#include "editor/pages/RestClientPage.h"
#include "links/rest/RestGrids.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "platform/Dialogs.h"
#include "widgets/ColorField.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QListWidget>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace qr;
using namespace qr::test;

namespace {

// Each test gets a fresh RestClientPage over the fixture database, which holds two panels, and
// over a dashboard with the REST grids plugged in; only panel 1's grids ever reach the page's
// list.
class RestClientPageTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        // Panel 2 exists so that a grid stored on it (grid 6 in the delete test) can be shown to
        // stay out of the list while panel 1 is edited.
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Main'), (2, 'Other');"));
        dataScreenOwner = std::make_unique<QObject>();
        // The grids are parented to dataScreenOwner, which TearDown frees only after the dashboard
        // fixture has been torn down.
        rest::RestGrids::plugInto(*host, dataScreen, dataScreenOwner.get());
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.dialogs = &dialogs;
        // The page is built only after every context field is filled, because its constructor
        // takes the context.
        page = std::make_unique<RestClientPage>(context);
    }
    void TearDown() override
    {
        // The page goes first, while the dashboard and database its context points at still exist.
        page.reset();
        DashboardFixture::TearDown();
        // Freed last, so anything parented to it outlives the dashboard's teardown.
        dataScreenOwner.reset();
    }

    // The page is filled with state.LoadingEditor up, then the flag is dropped, so field changes
    // made later in a test run as operator edits.
    void load()
    {
        state.LoadingEditor = true;
        page->loadPage();
        state.LoadingEditor = false;
    }
    template <class T>
    T* field(const char* name)
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    QString row(int id, const QString& columns)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT %1 FROM TagGrid WHERE ID = %2").arg(columns).arg(id));
        if (!q.next()) return QStringLiteral("<none>");
        QStringList v;
        for (int i = 0; i < q.record().count(); ++i) v << q.value(i).toString();
        return v.join(QLatin1Char('|'));
    }
    // The mouse comes over the list or leaves it.
    void hover(QWidget* w, bool over)
    {
        QEvent e(over ? QEvent::Enter : QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    int count(const QString& table)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
        // -1 when the query yields no row, so a broken table cannot pass for an empty one.
        return q.next() ? q.value(0).toInt() : -1;
    }

    ComponentList dataScreen;
    std::unique_ptr<QObject> dataScreenOwner;
    ScriptedDialogs dialogs;
    EditorContext context;
    std::unique_ptr<RestClientPage> page;
};

TEST_F(RestClientPageTest, NewGridIsStoredAndUpdateRemakesItsViewAtOnce)
{
    load();
    // Cleared so that only the message from the update click below is counted.
    dialogs.shown.clear();
    page->bsSkinButton16Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "No REST Client To Updated On Panel");

    // After bsSkinButton14Click the page holds an unstored new row, with shown id 0, until the
    // update below gives it its name.
    page->bsSkinButton14Click();
    EXPECT_TRUE(page->newRowPending());
    EXPECT_EQ(page->shownGridId(), 0);
    EXPECT_FALSE(state.LoadingEditor) << "the other pages go on storing what is typed on them";
    EXPECT_EQ(count("TagGrid"), 0) << "a new row is stored once it has its name";
    EXPECT_EQ(field<QLineEdit>("ePassQuery")->echoMode(), QLineEdit::Password);

    field<QLineEdit>("eGridName")->setText(QStringLiteral("Weather"));
    field<QLineEdit>("eAPIName")->setText(QStringLiteral("api/{City}"));
    field<QLineEdit>("ePassQuery")->setText(QStringLiteral("s3cret"));
    field<QSpinBox>("eGridPosX")->setValue(100);
    field<QSpinBox>("eTableWidth")->setValue(250);
    field<QSpinBox>("eRefreshInterval")->setValue(2000);
    page->bsSkinButton16Click();
    EXPECT_FALSE(page->newRowPending());
    const int id = page->shownGridId();
    ASSERT_GT(id, 0);
    // PanelID 1 is the panel being edited; X 100, width 250 and interval 2000 are the typed
    // values, and the other columns are what the page put in the fields it fills for a new row.
    EXPECT_EQ(row(id, "PanelID, GridName, ServerName, ServerPort, SSL, Interval, RestTimeOut, HeaderColor, BodyColor, "
                      "GridFontName, GridHeight, GridWidth, PosX, PosY, EnableOutput, EnableChart, ChartType, GridXStep, GridColor"),
              "1|Weather|localhost|80|0|2000|5000|-16777201|16777215|Bahnschrift SemiBold|120|250|100|32|1|0|Line|10|12632256");
    EXPECT_EQ(row(id, "APIName, Password"), "api/{City}|s3cret");
    EXPECT_EQ(field<QListWidget>("bsSkinDBGrid6")->item(0)->text(), "Weather");
    auto* grid = components.findAs<rest::ResultGrid>(names::tableGrid(id));
    ASSERT_TRUE(grid) << "made at once, without a rebuild";
    // The geometry is built from PosX, PosY, GridWidth and GridHeight: 100, 32, 250 and 120.
    EXPECT_EQ(grid->geometry(), QRect(100, 32, 250, 120));

    field<QCheckBox>("eGridEnableOutput")->setChecked(false);
    page->bsSkinButton16Click();
    // Output turned off and updated again: the grid's component is removed from the dashboard.
    EXPECT_EQ(components.find(names::tableGrid(id)), nullptr) << "a grid no longer shown is freed";
}

TEST_F(RestClientPageTest, DeleteTakesTheColumnRowsAlong)
{
    sql(QStringLiteral(R"(
INSERT INTO TagGrid (ID, PanelID, GridName) VALUES (4, 1, 'A'), (5, 1, 'B'), (6, 2, 'Elsewhere');
INSERT INTO TagColumns (ID, Columns, Caption) VALUES (4, 0, 'x'), (4, 1, 'y'), (5, 0, 'z');
)"));
    // Built before the page loads, so TableGrid4 exists and the delete is seen to take it away.
    build();
    load();
    ASSERT_TRUE(components.find(names::tableGrid(4)));
    EXPECT_EQ(field<QListWidget>("bsSkinDBGrid6")->count(), 2) << "the edited panel's grids";

    // Only the first confirmation is scripted as Cancel, and it leaves all 3 rows; the second
    // click, with that answer used up, deletes.
    dialogs.answers = {Answer::Cancel};
    page->Label188Click();
    EXPECT_EQ(dialogs.shown.back().text, "Are You Sure To Delete This Data Grid ?");
    EXPECT_EQ(count("TagGrid"), 3);
    page->Label188Click();
    EXPECT_EQ(row(4, "GridName"), "<none>");
    // 3 column rows minus grid 4's two leaves 1.
    EXPECT_EQ(count("TagColumns"), 1) << "only grid 5's column is left";
    EXPECT_EQ(components.find(names::tableGrid(4)), nullptr);
    // The page moves to grid 5, the one grid left on panel 1.
    EXPECT_EQ(page->shownGridId(), 5);
}

TEST_F(RestClientPageTest, ListLoadsRowsChosenByTheOperatorButNotOverANewRow)
{
    sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, GridName, ServerName) VALUES (4, 1, 'A', 'one'), (5, 1, 'B', 'two');"));
    load();
    auto* list = field<QListWidget>("bsSkinDBGrid6");
    // With no Enter sent, the move to row 1 leaves the fields on grid 4, which loadPage showed
    // first.
    list->setCurrentRow(1);
    EXPECT_EQ(field<QLineEdit>("eServerName")->text(), "one") << "a row reached without the mouse over the list loads nothing";
    EXPECT_EQ(page->shownGridId(), 4);
    hover(list, true);
    // Row 0 first, so that the move to row 1 is a real change of the current row.
    list->setCurrentRow(0);
    list->setCurrentRow(1);
    EXPECT_EQ(field<QLineEdit>("eServerName")->text(), "two");
    EXPECT_EQ(page->shownGridId(), 5);
    hover(list, false);
    list->setCurrentRow(0);
    EXPECT_EQ(page->shownGridId(), 5) << "keyboard scrolling after the mouse left reloads nothing";
    // Over the list again, so only the pending new row can keep the next move from loading.
    hover(list, true);

    page->bsSkinButton14Click();
    field<QLineEdit>("eGridName")->setText(QStringLiteral("N"));
    field<QLineEdit>("eServerName")->setText(QStringLiteral("new"));
    // Cancel on the question keeps the typed text, and the list drops its current row.
    dialogs.answers = {Answer::Cancel}; // stay with what is typed
    list->setCurrentRow(0);
    EXPECT_EQ(field<QLineEdit>("eServerName")->text(), "new") << "what is being typed stays";
    EXPECT_EQ(list->currentRow(), -1) << "the list goes back from the row it was moved to";
    page->bsSkinButton16Click();
    const int fresh = page->shownGridId();
    EXPECT_EQ(row(fresh, "GridName, ServerName"), "N|new") << "stored into the new row";
    EXPECT_EQ(row(4, "ServerName"), "one") << "not into the row the list moved to";
}

TEST_F(RestClientPageTest, DoubleClickOnTheQueryParameterEditsItInTheDialogAndApplies)
{
    sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, GridName, ParamName) VALUES (4, 1, 'A', '  q={City}  ');"));
    load();
    auto* query = field<QPlainTextEdit>("eParamName");
    QString offered;
    // The dialog is replaced: it records the text it is offered, then returns true with new text
    // padded by blanks.
    page->paramEditor = [&](QWidget*, QString& text) {
        offered = text;
        text = QStringLiteral(" city=Oslo ");
        return true;
    };
    QTest::mouseDClick(query->viewport(), Qt::LeftButton);
    EXPECT_EQ(offered, "q={City}") << "the box's text without its outer blanks";
    // The dialog's answer is trimmed too: " city=Oslo " becomes "city=Oslo".
    EXPECT_EQ(query->toPlainText(), "city=Oslo");
    EXPECT_EQ(row(4, "ParamName"), "city=Oslo") << "applied at once";

    // A dialog that returns false: its text is ignored even though it was changed.
    page->paramEditor = [](QWidget*, QString& text) {
        text = QStringLiteral("ignored");
        return false;
    };
    QTest::mouseDClick(query->viewport(), Qt::LeftButton);
    EXPECT_EQ(query->toPlainText(), "city=Oslo") << "closed otherwise: nothing changes";
    EXPECT_EQ(row(4, "ParamName"), "city=Oslo");
}

TEST_F(RestClientPageTest, ColoursArePickedAsColoursAndAFontNotInstalledIsNamedWithItsStandIn)
{
    sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, GridName, HeaderColor, BodyColor, GridFontName) "
                       "VALUES (4, 1, 'A', -16777201, 255, 'No Such Font Family');"));
    load();
    for (const char* name : {"eGridHdColor", "eGridBgColor", "eGridBgColor2", "eGridFontColor", "eHeaderFontColor"}) {
        EXPECT_NE(field<ColorField>(name), nullptr) << name;
        EXPECT_EQ(field<QSpinBox>(name), nullptr) << name << " is no number field";
    }
    EXPECT_EQ(field<ColorField>("eGridHdColor")->value(), -16777201);
    EXPECT_EQ(field<ColorField>("eGridBgColor")->value(), 255);

    // The family Qt resolves for a family that is not installed; the combo box shows this one.
    const QString standIn = QFontInfo(QFont(QStringLiteral("No Such Font Family"))).family();
    EXPECT_EQ(field<QFontComboBox>("eGridFontName")->currentFont().family(), standIn);
    auto* note = field<QLabel>("eGridFontNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(page.get()));
    EXPECT_TRUE(note->text().contains("No Such Font Family") && note->text().contains(standIn)) << note->text().toStdString();

    // the stored name stays unless another font is chosen
    field<ColorField>("eGridBgColor")->setValue(65280);
    page->bsSkinButton16Click();
    EXPECT_EQ(row(4, "HeaderColor, BodyColor, GridFontName"), "-16777201|65280|No Such Font Family");

    // an installed font shows as itself, without a note
    sql(QStringLiteral("UPDATE TagGrid SET GridFontName = '%1' WHERE ID = 4;").arg(standIn));
    load();
    EXPECT_FALSE(note->isVisibleTo(page.get()));
}

} // namespace
