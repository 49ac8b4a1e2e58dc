// "Update Quantrove" on the item page: the sub-page in front is written to
// the current row and its widget is built again at once, by the same
// builders the dashboard uses when it runs.
#include "editor/pages/ItemPage.h"

#include "common/FlagScope.h"
#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "editor/pages/EditorFields.h"
#include "widgets/ColorField.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>

namespace qr {

namespace {

// Collects one font's seven controls into FontColumns; the colour field's value is narrowed to int
// for the row's int columns.
FontColumns fontOf(QComboBox* name, ColorField* color, QSpinBox* size, QCheckBox* bold, QCheckBox* italic,
                   QCheckBox* underline, QCheckBox* strikeOut)
{
    FontColumns f;
    f.name = name->currentText();
    f.color = int(color->value());
    f.size = size->value();
    f.bold = bold->isChecked();
    f.italic = italic->isChecked();
    f.underline = underline->isChecked();
    f.strikeOut = strikeOut->isChecked();
    return f;
}

// Appends seven columns named prefix plus FontName through FontStrikeOut, so the prefix "Tag"
// gives TagFontName and so on; the style flags are stored as 0 or 1.
void addFont(ColumnValues& c, const char* prefix, const FontColumns& f)
{
    const QString p = QLatin1String(prefix);
    c.push_back({p + QStringLiteral("FontName"), f.name});
    c.push_back({p + QStringLiteral("FontColor"), f.color});
    c.push_back({p + QStringLiteral("FontSize"), f.size});
    c.push_back({p + QStringLiteral("FontBold"), int(f.bold)});
    c.push_back({p + QStringLiteral("FontItalic"), int(f.italic)});
    c.push_back({p + QStringLiteral("FontUnderline"), int(f.underline)});
    c.push_back({p + QStringLiteral("FontStrikeOut"), int(f.strikeOut)});
}

} // namespace

// Reads every control of all four sub-pages into an ItemRow, whichever sub-page is in front. The
// builders and the three column lists all start from this row, so a field must be read here to
// reach either. The topic name is not part of the row; valueColumns reads eTopicName itself.
ItemRow ItemPage::rowFromPage() const
{
    ItemRow r;
    r.ID = m_currentId;
    r.Notes = eRemarks->text();
    r.DataDisplay = ComboBox2->currentText();
    r.Scaling = eNumOfVal->text();
    r.DefaultData = eDefaultData->text();
    r.ReadOnly = CheckReadOnly->isChecked();
    r.ItemName = eItemName->text();
    r.TagDataFormat = eFormat->text();
    r.EnableGauge = eGaugeEnable->isChecked();
    r.EnableOutput = EnableOutput->isChecked();
    r.EnableCharting = CheckBox1->isChecked();

    r.PosX = edPosX->value();
    r.PosY = edPosY->value();
    r.TagHeight = eHeight->value();
    r.TagWidth = eWidth->value();
    r.TagAlign = eAlign->currentText();
    r.TagBevel = eBevel->isChecked();
    r.TagFont = fontOf(eModFontName, eModFontColor, eModFontSize, eModFontBold, eModFontItalic, eModFontUnderline,
                       eModFontStrikeOut);
    r.TagBackgroundColor = int(eModFontBackground->value());

    r.GaugeType = eGaugeType->currentText();
    r.GaugeOrientation = eGaugeOrientation->currentText();
    r.GaugeX = eGaugeX->value();
    r.GaugeY = eGaugeY->value();
    r.GaugeHeight = eGaugeHeight->value();
    r.GaugeWidth = eGaugeWidth->value();
    r.GaugeColor = int(eGaugeColor->value());
    r.GaugeBackGround = int(eGaugeBackColor->value());
    r.GaugeMinValue = eGaugeMin->value();
    r.GaugeMaxValue = eGaugeMax->value();
    r.GaugeFont = fontOf(eGaugeFontName, eGaugeFontColor, eGaugeFontSize, eGaugeFontBold, eGaugeFontItalic,
                         eGaugeFontUnderline, eGaugeFontStrikeOut);

    r.ChartName = eChartName->text();
    r.ChartNumber = eChartIndex->value();
    r.ChartInterval = eInterval->value();
    r.ChartX = eGridX->value();
    r.ChartY = eGridY->value();
    r.Height = eGridHeight->value();
    r.Width = eGridWidth->value();
    r.ChartColor = int(eBackColor->value());
    r.BaseColor = int(eGridBaseColor->value());
    r.BaseValue = eBaseVal->value();
    r.MinValue = eMinVal->value();
    r.MaxValue = eMaxVal->value();
    r.GridColor = int(eGridColor->value());
    r.GridLineWidth = eGridLine->value();
    r.GridSize = eGridSize->value();
    r.LineColor = int(eLineColor->value());
    return r;
}

// Columns of the Data Sources and Format Display sub-pages. Callers put TagName, and for a new row
// PanelID, in front of these.
ColumnValues ItemPage::valueColumns() const
{
    const ItemRow r = rowFromPage();
    ColumnValues c{
        {QStringLiteral("Notes"), r.Notes},
        {QStringLiteral("ItemName"), r.ItemName},
        {QStringLiteral("TopicName"), eTopicName->text()},
        {QStringLiteral("DataDisplay"), r.DataDisplay},
        {QStringLiteral("Scaling"), r.Scaling},
        {QStringLiteral("DefaultData"), r.DefaultData},
        {QStringLiteral("ReadOnly"), int(r.ReadOnly)},
        {QStringLiteral("TagDataFormat"), r.TagDataFormat},
        {QStringLiteral("EnableOutput"), int(r.EnableOutput)},
    };
    addFont(c, "Tag", r.TagFont);
    c.push_back({QStringLiteral("TagBevel"), int(r.TagBevel)});
    c.push_back({QStringLiteral("TagHeight"), r.TagHeight});
    c.push_back({QStringLiteral("TagWidth"), r.TagWidth});
    c.push_back({QStringLiteral("TagBackgroundColor"), r.TagBackgroundColor});
    c.push_back({QStringLiteral("TagAlign"), r.TagAlign});
    c.push_back({QStringLiteral("PosX"), r.PosX});
    c.push_back({QStringLiteral("PosY"), r.PosY});
    return c;
}

// withType false leaves GaugeType out: Button6Click passes false for a new row, and applyIndicator
// passes true.
ColumnValues ItemPage::indicatorColumns(bool withType) const
{
    const ItemRow r = rowFromPage();
    ColumnValues c{{QStringLiteral("EnableGauge"), int(r.EnableGauge)}};
    if (withType) c.push_back({QStringLiteral("GaugeType"), r.GaugeType});
    c.insert(c.end(), {
        {QStringLiteral("GaugeOrientation"), r.GaugeOrientation},
        {QStringLiteral("GaugeColor"), r.GaugeColor},
        {QStringLiteral("GaugeBackGround"), r.GaugeBackGround},
        {QStringLiteral("GaugeMinValue"), r.GaugeMinValue},
        {QStringLiteral("GaugeMaxValue"), r.GaugeMaxValue},
        {QStringLiteral("GaugeHeight"), r.GaugeHeight},
        {QStringLiteral("GaugeWidth"), r.GaugeWidth},
        {QStringLiteral("GaugeX"), r.GaugeX},
        {QStringLiteral("GaugeY"), r.GaugeY},
    });
    addFont(c, "Gauge", r.GaugeFont);
    return c;
}

// All seventeen chart columns. Height and Width here are the chart's frame, taken from eGridHeight
// and eGridWidth, not the value widget's size.
ColumnValues ItemPage::chartColumns() const
{
    const ItemRow r = rowFromPage();
    return {
        {QStringLiteral("EnableCharting"), int(r.EnableCharting)},
        {QStringLiteral("ChartName"), r.ChartName},
        {QStringLiteral("ChartNumber"), r.ChartNumber},
        {QStringLiteral("ChartColor"), r.ChartColor},
        {QStringLiteral("BaseValue"), r.BaseValue},
        {QStringLiteral("MinValue"), r.MinValue},
        {QStringLiteral("MaxValue"), r.MaxValue},
        {QStringLiteral("ChartInterval"), r.ChartInterval},
        {QStringLiteral("BaseColor"), r.BaseColor},
        {QStringLiteral("GridColor"), r.GridColor},
        {QStringLiteral("GridLineWidth"), r.GridLineWidth},
        {QStringLiteral("GridSize"), r.GridSize},
        {QStringLiteral("Height"), r.Height},
        {QStringLiteral("Width"), r.Width},
        {QStringLiteral("ChartX"), r.ChartX},
        {QStringLiteral("ChartY"), r.ChartY},
        {QStringLiteral("LineColor"), r.LineColor},
    };
}

// The dashboard surface's scroll positions: stored positions are content
// coordinates, widgets stand at content minus scroll.
QPoint ItemPage::scrollOffset() const
{
    // context() is not const, hence the cast. With no dashboard, or a panel that is not a scroll
    // area, the offset is (0, 0).
    PanelHost* host = const_cast<ItemPage*>(this)->context().dashboard;
    auto* area = host ? qobject_cast<QAbstractScrollArea*>(host->panel) : nullptr;
    if (!area) return {};
    return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
}

// A field change applies at once only when all of these hold: no quiet block is open, the given
// sub-page is in front, the editor is not loading, and no layout drag is running. A missing
// layoutDragging callback counts as no drag.
bool ItemPage::liveApplyAllowed(QWidget* subPage) const
{
    EditorContext& c = const_cast<ItemPage*>(this)->context();
    return m_quiet == 0 && SubPages->currentWidget() == subPage && !c.state->LoadingEditor &&
           !(c.layoutDragging && c.layoutDragging());
}

// Reparents the widget into PanelTag, the preview strip under the buttons, and shows it there at
// the given point; null is ignored.
void ItemPage::moveToPreview(QWidget* w, QPoint at)
{
    if (!w) return;
    w->setParent(PanelTag);
    w->move(at);
    w->show();
}

// With no current row it falls back to the panel's first item row, with editor scrolling held off
// during the lookup. If that finds none, or the row no longer reads back, nothing happens. Only
// the sub-page in front is applied: with Trend Chart in front, only the chart is rebuilt and its
// columns written. The Data Sources and Format Display sub-pages both lead to the value widget.
void ItemPage::Button7Click()
{
    if (!m_currentId) {
        const FlagScope suppress(context().state->SuppressEditorScroll, true, false);
        m_currentId = firstRowOnPanel(context(), "TagItem");
    }
    const QSqlRecord stored = m_currentId ? readItem(m_currentId) : QSqlRecord();
    if (stored.isEmpty()) return;
    QWidget* front = SubPages->currentWidget();
    if (front == PageTrend) applyStripChart(stored);
    else if (front == PageIndicator) applyIndicator(stored);
    else applyValueWidget(stored);
    // The grid and the listeners are refreshed after every apply, since the row's shown values may
    // have changed.
    refreshItemList();
    emit itemsChanged();
}

// Bound to every Format Display field; each change runs a full value-widget apply when
// liveApplyAllowed passes for PageFormat.
void ItemPage::eModFontNameChange()
{
    if (liveApplyAllowed(PageFormat)) Button7Click();
}

// Rebuilds the item's value widget, then writes the value columns with TagName set to the widget's
// name. The widget is a QRadioButton for Boolean data and a QLineEdit otherwise. The stored row is
// not read here.
void ItemPage::applyValueWidget(const QSqlRecord&)
{
    const QString name = names::itemData(m_currentId);
    if (PanelHost* host = context().dashboard) {
        ComponentList& list = *host->components;
        QObject* existing = list.find(name);
        const bool boolean = ComboBox2->currentText() == QLatin1String("Boolean");
        // Output off: only a line edit or radio button under this name is freed, so an object of
        // another type stays.
        if (!EnableOutput->isChecked()) {
            if (qobject_cast<QLineEdit*>(existing) || qobject_cast<QRadioButton*>(existing)) list.freeByName(name);
        } else if (!(boolean && eGaugeEnable->isChecked())) {
            // (A Boolean shown by its indicator gets no value widget, and
            // one it has is left alone.)
            QWidget* same = boolean ? static_cast<QWidget*>(qobject_cast<QRadioButton*>(existing))
                                    : static_cast<QWidget*>(qobject_cast<QLineEdit*>(existing));
            const bool placed = same && same->parentWidget() == host->surface;
            // There are three cases. A widget on the dashboard surface goes to its field position
            // minus the scroll offset. One elsewhere, such as the preview, keeps its current
            // place. With none at all, the new widget starts at (8, 8).
            const QPoint at = placed ? QPoint(edPosX->value(), edPosY->value()) - scrollOffset()
                              : same ? same->pos()
                                     : QPoint(8, 8);
            auto* oldBox = qobject_cast<QLineEdit*>(same);
            // The text shown in an old line edit carries over to the rebuilt box; a new box shows
            // the variable name from eRemarks.
            const QString shown = oldBox ? oldBox->text() : eRemarks->text();

            ItemRow row = rowFromPage();
            row.PosX = at.x();
            row.PosY = at.y();
            BuildContext ctx(*host, context().state->CurrentPanelID);
            buildEditorValueOutput(ctx, row);
            auto* built = list.findAs<QWidget>(name);
            // Only a widget that was not on the surface goes to the preview; one on the surface
            // stays where the builder put it.
            if (!placed) moveToPreview(built, at);
            if (auto* box = qobject_cast<QLineEdit*>(built)) box->setText(shown);
            if (built) built->raise();
        }
    }
    ColumnValues columns = valueColumns();
    // TagName goes first and equals the widget name that the lookups above use.
    columns.insert(columns.begin(), {QStringLiteral("TagName"), name});
    updateItemRow(database(), m_currentId, columns);
}

} // namespace qr
