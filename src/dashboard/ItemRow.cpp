/*
 * Loads a panel's TagItem rows into ItemRow values, one per row, in ascending ID order. RowReader
 * keeps the query's record so each column is found by its name. font reads the seven font columns
 * that share a prefix such as Tag or Gauge. readItemRows runs a forward-only prepared query,
 * throws when it fails, and copies every column by name.
 */
#include "dashboard/ItemRow.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr {

namespace {

// Column positions looked up once per query, read by name afterwards.
class RowReader {
public:
    // Holds a reference to the query, so a reader must not outlive it; the record is taken here,
    // after exec, when the result's columns are known.
    explicit RowReader(const QSqlQuery& q) : m_q(q), m_rec(q.record()) {}
    // A column absent from the result gives index -1, for which QSqlQuery::value returns an
    // invalid QVariant, so text reads an empty string and number reads 0.
    QString text(const char* column) const { return m_q.value(m_rec.indexOf(QLatin1String(column))).toString(); }
    int number(const char* column) const { return m_q.value(m_rec.indexOf(QLatin1String(column))).toInt(); }
    // Any nonzero stored value counts as true, for example 1 or -1.
    bool flag(const char* column) const { return number(column) != 0; }

private:
    const QSqlQuery& m_q;
    QSqlRecord m_rec;
};

FontColumns font(const RowReader& r, const char* prefix)
{
    // Builds the full column name, for example "Tag" + "FontColor" gives "TagFontColor"; constData
    // is passed on while the temporary array still lives.
    auto col = [prefix](const char* s) { return QByteArray(prefix) + s; };
    FontColumns f;
    f.name = r.text(col("FontName").constData());
    f.color = r.number(col("FontColor").constData());
    f.size = r.number(col("FontSize").constData());
    f.bold = r.flag(col("FontBold").constData());
    f.italic = r.flag(col("FontItalic").constData());
    f.underline = r.flag(col("FontUnderline").constData());
    f.strikeOut = r.flag(col("FontStrikeOut").constData());
    return f;
}

} // namespace

std::vector<ItemRow> readItemRows(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    // Rows are read once, in order, so the result need not be kept for scrolling back.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM TagItem WHERE PanelID = :p ORDER BY ID"));
    q.bindValue(QStringLiteral(":p"), panelId);
    // On a failed exec no rows are returned; the driver's error text travels in the thrown
    // exception.
    if (!q.exec()) throw databaseError(q.lastError().text());
    std::vector<ItemRow> rows;
    const RowReader r(q);
    // A panel with no items leaves the loop at once and returns an empty vector.
    while (q.next()) {
        ItemRow i;
        i.ID = r.number("ID");
        i.Notes = r.text("Notes");
        i.TopicID = r.number("TopicID");
        i.DataType = r.text("DataType");
        i.DataDisplay = r.text("DataDisplay");
        i.Scaling = r.text("Scaling");
        i.DefaultData = r.text("DefaultData");
        i.ReadOnly = r.flag("ReadOnly");
        i.ItemName = r.text("ItemName");
        i.TagDataFormat = r.text("TagDataFormat");
        i.EnableGauge = r.flag("EnableGauge");
        i.EnableOutput = r.flag("EnableOutput");
        i.EnableCharting = r.flag("EnableCharting");
        i.PosX = r.number("PosX");
        i.PosY = r.number("PosY");
        i.TagHeight = r.number("TagHeight");
        i.TagWidth = r.number("TagWidth");
        i.TagAlign = r.text("TagAlign");
        i.TagBevel = r.flag("TagBevel");
        i.TagFont = font(r, "Tag");
        i.TagBackgroundColor = r.number("TagBackgroundColor");
        i.GaugeType = r.text("GaugeType");
        i.GaugeOrientation = r.text("GaugeOrientation");
        i.GaugeX = r.number("GaugeX");
        i.GaugeY = r.number("GaugeY");
        i.GaugeHeight = r.number("GaugeHeight");
        i.GaugeWidth = r.number("GaugeWidth");
        i.GaugeColor = r.number("GaugeColor");
        i.GaugeBackGround = r.number("GaugeBackGround");
        i.GaugeMinValue = r.number("GaugeMinValue");
        i.GaugeMaxValue = r.number("GaugeMaxValue");
        i.GaugeFont = font(r, "Gauge");
        i.ChartName = r.text("ChartName");
        i.ChartNumber = r.number("ChartNumber");
        i.ChartInterval = r.number("ChartInterval");
        i.ChartX = r.number("ChartX");
        i.ChartY = r.number("ChartY");
        i.Height = r.number("Height");
        i.Width = r.number("Width");
        i.ChartColor = r.number("ChartColor");
        i.BaseColor = r.number("BaseColor");
        i.BaseValue = r.number("BaseValue");
        i.MinValue = r.number("MinValue");
        i.MaxValue = r.number("MaxValue");
        i.GridColor = r.number("GridColor");
        i.GridLineWidth = r.number("GridLineWidth");
        i.GridSize = r.number("GridSize");
        i.LineColor = r.number("LineColor");
        rows.push_back(std::move(i));
    }
    return rows;
}

} // namespace qr
