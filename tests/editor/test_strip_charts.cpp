// The "Trend Chart" sub-page: an item's own strip chart, charts shared under
// a chart name, the chart name check, and what the rows say afterwards.
#include "ItemEditorFixture.h"
#include "widgets/ColorField.h"
#include "widgets/StripChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTableWidget>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>

namespace qr::test {
namespace {

class StripChartTest : public ItemEditorFixture {
protected:
    StripChart* chart(const QString& name) { return widget<StripChart>(name); }
    StripChart* own(int id) { return chart(QStringLiteral("ChartData%1").arg(id)); }

    // Charting on for the current item, under a chart name (empty: its own).
    void chartOn(const QString& name = QString())
    {
        front(page->PageTrend);
        page->CheckBox1->setChecked(true);
        page->eChartName->setText(name);
        if (!name.isEmpty()) page->eChartNameExit();
        page->Button7Click();
    }
};

TEST_F(StripChartTest, OwnChartIsStyledFromThePageAndMovesOnceOnTheSurface)
{
    const int id = create(1);
    chartOn();
    StripChart* c = own(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parentWidget(), page->PanelTag);
    EXPECT_EQ(c->geometry(), QRect(8, 8, 250, 137));
    EXPECT_EQ(c->channelCount(), 1);
    EXPECT_EQ(c->channelColor(0), 0x00FFFF);
    EXPECT_EQ(c->sampleCount(0), 1);
    EXPECT_EQ(c->gridColor(), 0x008000);
    EXPECT_EQ(ComponentList::tagOf(c), id);
    EXPECT_EQ(col(id, "EnableCharting"), 1);

    page->eBackColor->setValue(0x202020); // live: a new chart with the new look
    c = own(id);
    EXPECT_EQ(c->color(), 0x202020);
    EXPECT_EQ(col(id, "ChartColor"), 0x202020);

    dropOnSurface(c, 5, 5);
    panel->verticalScrollBar()->setValue(40);
    page->eGridY->setValue(240);
    c = own(id);
    EXPECT_EQ(c->parentWidget(), surface);
    EXPECT_EQ(c->pos(), QPoint(0, 200));
    EXPECT_EQ(col(id, "ChartY"), 240);

    page->CheckBox1->setChecked(false);
    page->Button7Click();
    EXPECT_EQ(own(id), nullptr);
    EXPECT_EQ(col(id, "EnableCharting"), 0);
}

TEST_F(StripChartTest, SharedChartIsFoundedJoinedAndLeft)
{
    const int owner = create(1);
    dialogs->answers = {Answer::Yes}; // "Trend Chart Is Not Found..!" - create it
    chartOn(QStringLiteral("Trend1"));
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Trend Chart Is Not Found..!\r\nCreated This Chart..??")));
    StripChart* shared = chart(QStringLiteral("Trend1"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(col(owner, "ChartNumber"), 0);
    page->eGridHeight->setValue(90); // the owner gives the chart its look
    shared = chart(QStringLiteral("Trend1"));
    dropOnSurface(shared, 30, 40);

    // a further member: the check numbers it and copies the chart's look
    const int member = create(4);
    chartOn(QStringLiteral("trend1"));
    EXPECT_EQ(page->eChartName->text(), "Trend1");
    EXPECT_EQ(page->eChartIndex->value(), 1);
    EXPECT_EQ(page->eGridHeight->value(), 90);
    EXPECT_EQ(chart(QStringLiteral("Trend1")), shared); // drawn into, not replaced
    EXPECT_EQ(shared->channelCount(), 2); // its own channel, once
    EXPECT_EQ(shared->channelColor(1), 0x00FFFF);
    EXPECT_EQ(own(member), nullptr);
    EXPECT_EQ(col(member, "ChartNumber"), 1);
    EXPECT_EQ(text(member, "ChartName"), "Trend1");
    EXPECT_EQ(col(member, "Height"), 90);

    // the check again, for an item already in the chart: last number + 1
    page->eChartName->setText(QStringLiteral("Trend1"));
    page->eChartNameExit();
    EXPECT_EQ(page->eChartIndex->value(), 2);

    // the member leaves: the chart stays, its row is cleared
    page->CheckBox1->setChecked(false);
    page->Button7Click();
    EXPECT_EQ(chart(QStringLiteral("Trend1")), shared);
    EXPECT_EQ(text(member, "ChartName"), QString());
    EXPECT_EQ(col(member, "ChartNumber"), 0);
    EXPECT_EQ(col(member, "EnableCharting"), 0);

    // deleting the owner leaves the shared chart until the next build
    page->selectItem(owner);
    page->Label24Click();
    EXPECT_EQ(chart(QStringLiteral("Trend1")), shared);
}

TEST_F(StripChartTest, ChartNameRefusedOrUnusableGivesNoSharedChart)
{
    const int id = create(1);
    dialogs->answers = {Answer::No};
    front(page->PageTrend);
    page->eChartName->setText(QStringLiteral("Nowhere"));
    page->eChartNameExit();
    EXPECT_EQ(page->eChartName->text(), QString());

    // a name that is another component's stays in the row but the item
    // draws into its own chart, as the dashboard build does
    dialogs->answers = {Answer::Yes};
    chartOn(QStringLiteral("DashboardPanel"));
    EXPECT_NE(own(id), nullptr);
    EXPECT_EQ(qobject_cast<StripChart*>(component(QStringLiteral("DashboardPanel"))), nullptr);
    EXPECT_EQ(text(id, "ChartName"), "DashboardPanel");
}

TEST_F(StripChartTest, ChartPickerListsThePanelsChartsWithTheirMembers)
{
    create(1);
    chartOn(QStringLiteral("Trend1"));
    create(4);
    chartOn(QStringLiteral("Trend1"));
    const int id = create(1);
    front(page->PageTrend);
    QString members;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "List Trend Chart");
        auto* list = form->findChild<QTableWidget*>();
        members = list->item(0, 1)->text();
        form->accept();
    });
    page->eChartNameButtonClick();
    EXPECT_EQ(members, "2");
    EXPECT_EQ(page->eChartName->text(), "Trend1");
    EXPECT_EQ(text(id, "ChartName"), QString()); // written by the check and "Update Quantrove", not the pick
}

} // namespace
} // namespace qr::test
