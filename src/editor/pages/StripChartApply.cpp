// The item's strip chart: its own chart "ChartData" + ID or a chart shared
// by several items under a chart name, the chart name check and the chart
// picker.
#include "editor/pages/ItemPage.h"

#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "editor/dialogs/TrendPicker.h"
#include "widgets/ColorField.h"
#include "platform/Dialogs.h"
#include "platform/SqlExec.h"
#include "widgets/StripChart.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>

namespace qr {

namespace {

// Frees the strip chart under name (nothing when it is another kind).
void freeChart(ComponentList& list, const QString& name)
{
    // Empty names and names of components that are not strip charts are left alone, so this never
    // frees a component of another kind.
    if (!name.isEmpty() && list.findAs<StripChart>(name)) list.freeByName(name);
}

} // namespace

void ItemPage::eGridColorChange()
{
    // The live apply runs only when the trend page allows it and charting is ticked; Button7Click
    // then does the work.
    if (liveApplyAllowed(PageTrend) && CheckBox1->isChecked()) Button7Click();
}

// Compares the stored ChartName and ChartNumber with the page to free any chart the item has left,
// rebuilds or reuses the chart on the dashboard from the page's values, and finally writes the
// chart columns of the item.
void ItemPage::applyStripChart(const QSqlRecord& stored)
{
    const QString storedName = stored.value(QStringLiteral("ChartName")).toString();
    const int storedNumber = stored.value(QStringLiteral("ChartNumber")).toInt();
    // The name of the item's own chart, used whenever it shares no chart.
    const QString own = names::chartData(m_currentId);
    if (PanelHost* host = context().dashboard) {
        ComponentList& list = *host->components;
        if (CheckBox1->isChecked()) {
            QString chartName = eChartName->text();
            // A chart name that cannot name a component, or names another
            // kind of component, gives the item its own chart, as the
            // dashboard build does.
            if (!chartName.isEmpty()) {
                QObject* other = list.find(chartName);
                if (!names::isValidComponentName(chartName) || (other && !qobject_cast<StripChart*>(other)))
                    chartName.clear();
            }
            // The member number within a shared chart; 0 marks the item that owns the chart, as
            // eChartNameExit sets it when a new chart is founded.
            const int index = eChartIndex->value();
            QString name;
            if (!chartName.isEmpty()) {
                // Joining a shared chart, the item's own chart (if one exists) is freed.
                freeChart(list, own);
                name = chartName;
            } else {
                // A stored name with number 0 means the item owned that shared chart; having left
                // it, that chart is freed.
                if (!storedName.isEmpty() && storedNumber == 0) freeChart(list, storedName); // left the chart it owned
                name = own;
            }
            StripChart* chart = list.findAs<StripChart>(name);
            bool placed;
            // A further member (shared name, number not 0) keeps the chart found under the name;
            // an owner or an own chart is freed and made again, so its style starts fresh.
            const bool furtherMember = !chartName.isEmpty() && index != 0;
            if (furtherMember) {
                placed = true; // a further member draws into the owner's chart
            } else {
                // Placed means the old chart sat on the dashboard surface; a chart that was
                // missing, or that sat elsewhere, starts unplaced.
                placed = chart && chart->parentWidget() == host->surface;
                if (chart) list.freeByName(name);
                chart = nullptr;
            }
            // Example: eGridX 100, eGridY 50 with a scroll offset of (0, 30) puts a placed chart
            // at (100, 20); an unplaced chart goes to (8, 8) on PanelTag.
            const QPoint at = placed ? QPoint(eGridX->value(), eGridY->value()) - scrollOffset() : QPoint(8, 8);
            ItemRow row = rowFromPage();
            row.ChartX = at.x();
            row.ChartY = at.y();
            BuildContext ctx(*host, context().state->CurrentPanelID);
            if (!chart) chart = ctx.recreate<StripChart>(name, m_currentId);
            // The chart stays hidden while it is reparented and styled, and is raised and shown
            // only at the end.
            chart->hide();
            if (placed) chart->setParent(host->surface);
            else chart->setParent(PanelTag);
            chart->setActive(false);
            styleStripChart(ctx, chart, row);
            ComponentList::setTag(chart, m_currentId);
            // A further member draws on its own channel (its number), as in
            // the dashboard build; applying it again adds no channel.
            int channel = 0;
            // Example: index 3 on a chart with one channel adds channels until there are four and
            // draws on channel 3; applying again finds four channels and adds none.
            if (furtherMember) {
                while (chart->channelCount() <= index) chart->addChannel();
                channel = index;
            } else {
                // A freshly made chart gets one channel, so the owner or the own chart draws on
                // channel 0.
                chart->addChannel();
            }
            chart->setChannelColor(channel, row.LineColor);
            chart->addStartPoint(channel, 0);
            chart->raise();
            chart->show();
        } else {
            // Unticked: only an owner (number 0) frees a chart, the shared one or its own, while a
            // further member leaves the owner's chart standing; the name and index are then
            // cleared with QuietFields held.
            if (storedNumber == 0) freeChart(list, storedName.isEmpty() ? own : storedName);
            QuietFields quiet(*this);
            eChartName->clear();
            eChartIndex->setValue(0);
        }
    } else if (!CheckBox1->isChecked()) {
        QuietFields quiet(*this);
        eChartName->clear();
        eChartIndex->setValue(0);
    }
    // The chart columns are written in every case, also when no dashboard is open.
    updateItemRow(database(), m_currentId, chartColumns());
}

void ItemPage::eChartNameExit()
{
    // Runs when the chart name field is left; an empty name needs no lookup.
    const QString chartName = eChartName->text();
    if (chartName.isEmpty()) return;
    QSqlQuery q = execSql(
        database(),
        QStringLiteral("SELECT ChartName,ChartNumber,ChartColor,MinValue,MaxValue,BaseValue,ChartInterval,LastTick,BaseColor,"
                       "GridColor,GridLineWidth,GridSize,Height,Width,LineColor,ChartX,ChartY FROM TagItem "
                       "WHERE PanelID = ? AND EnableCharting <> 0 AND ChartName <> '' AND caseless(ChartName) = caseless(?) ORDER BY ChartNumber, ID"),
        {context().state->CurrentPanelID, chartName});
    QSqlRecord last;
    while (q.next()) last = q.record(); // the member with the highest number
    if (!last.isEmpty()) {
        auto n = [&](const char* column) { return last.value(QLatin1String(column)).toInt(); };
        {
            QuietFields quiet(*this);
            CheckBox1->setChecked(true);
            eChartName->setText(last.value(QStringLiteral("ChartName")).toString());
            // The item joins as the next member: with members 0 and 1 present it gets number 2,
            // and it copies that member's look and position.
            eChartIndex->setValue(n("ChartNumber") + 1);
            eBackColor->setValue(n("ChartColor"));
            eBaseVal->setValue(n("BaseValue"));
            eMinVal->setValue(n("MinValue"));
            eMaxVal->setValue(n("MaxValue"));
            eInterval->setValue(n("ChartInterval"));
            eGridBaseColor->setValue(n("BaseColor"));
            eGridColor->setValue(n("GridColor"));
            eGridLine->setValue(n("GridLineWidth"));
            eGridSize->setValue(n("GridSize"));
            eGridHeight->setValue(n("Height"));
            eGridWidth->setValue(n("Width"));
            eGridX->setValue(n("ChartX"));
            eGridY->setValue(n("ChartY"));
            eLineColor->setValue(n("LineColor"));
        }
        // Called once, after QuietFields has gone out of scope, so the copied values are applied a
        // single time rather than once for each field set.
        eGridColorChange(); // the copied look applies live, once
        eGridColor->setFocus();
        return;
    }
    Dialogs& dialogs = context().boxes();
    // Yes makes this item the chart's founder with number 0; any other answer clears the name and
    // puts the focus back on it.
    if (dialogs.ask(QStringLiteral("Trend Chart Is Not Found..!\r\nCreated This Chart..??"), true) == Answer::Yes) {
        QuietFields quiet(*this);
        eChartIndex->setValue(0); // this item founds the chart
        eGridColor->setFocus();
    } else {
        QuietFields quiet(*this);
        eChartName->clear();
        eChartName->setFocus();
    }
}

void ItemPage::eChartNameButtonClick()
{
    // The point (18, 149) in the name field's coordinates is mapped through the window to screen
    // coordinates, where the picker opens.
    const QPoint at = window()->mapToGlobal(eChartName->mapTo(window(), QPoint(18, 149)));
    // The name changes only when a chart was picked; the focus returns to the field either way.
    if (const std::optional<QString> name = pickTrendChart(context(), at)) eChartName->setText(*name);
    eChartName->setFocus();
}

} // namespace qr
