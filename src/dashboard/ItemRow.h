#pragma once
// A TagItem row as the item pass reads it (texts as stored).
#include <QString>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

namespace qr {

struct FontColumns {
    QString name;
    int color = 0;
    int size = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
};

struct ItemRow {
    int ID = 0;
    QString Notes;          // the variable's name
    int TopicID = 0;
    QString DataType, DataDisplay, Scaling, DefaultData;
    bool ReadOnly = false;
    QString ItemName;       // caption of a radio item
    QString TagDataFormat;
    bool EnableGauge = false, EnableOutput = false, EnableCharting = false;

    // value output
    int PosX = 0, PosY = 0, TagHeight = 0, TagWidth = 0;
    QString TagAlign;
    bool TagBevel = false;
    FontColumns TagFont;    // TagFontName, TagFontColor, TagFontSize and the four styles
    int TagBackgroundColor = 0;

    // gauge
    QString GaugeType, GaugeOrientation;
    int GaugeX = 0, GaugeY = 0, GaugeHeight = 0, GaugeWidth = 0;
    int GaugeColor = 0, GaugeBackGround = 0, GaugeMinValue = 0, GaugeMaxValue = 0;
    FontColumns GaugeFont;  // GaugeFontName, GaugeFontColor, GaugeFontSize and the four styles

    // strip chart
    QString ChartName;
    int ChartNumber = 0, ChartInterval = 0;
    int ChartX = 0, ChartY = 0, Height = 0, Width = 0;
    int ChartColor = 0, BaseColor = 0, BaseValue = 0, MinValue = 0, MaxValue = 0;
    int GridColor = 0, GridLineWidth = 0, GridSize = 0, LineColor = 0;

    bool horizontal() const { return GaugeOrientation == QLatin1String("Horizontal"); }
};

// The panel's TagItem rows in ascending ID order. Throws EDatabaseError when
// the table cannot be read.
std::vector<ItemRow> readItemRows(const QSqlDatabase& db, int panelId);

} // namespace qr
