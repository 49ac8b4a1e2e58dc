#pragma once
// One WidgetBinding ties the widgets of one dashboard item (or one label bound
// with "@=") to a variable. The builder appends the records in build order;
// the component-index pass fills the component indexes, the binding pass the
// variable's index in CurrentValues, and the value refresh walks them every
// 100 ms.
#include <QString>
#include <vector>

namespace qr {

// How the refresh treats a record, chosen once from its DataDisplay text.
// Clock: the clock values (date, time, year ... second); the main window
// shows their text as it is, a pop-up window reads it as a date and time
// and shows it with the display format.
enum class RefreshClass { None, Text, Clock, DateTime, State, Number };

// The gauge kinds, from the GaugeType text (exact comparison).
enum class GaugeKind { None, ProgressBar, TrackBar, GaugeBar, CircleBar, AnalogBar, Compass, ToggleSwitch };

RefreshClass refreshClassOf(const QString& dataDisplay);
GaugeKind gaugeKindOf(const QString& gaugeType);
QString gaugeTypeText(GaugeKind kind); // "" for None

// What a refresh pass remembers of a record between passes, so that an
// unchanged value costs a comparison and nothing more. It holds only results
// that are pure functions of the value text and the mask.
struct RefreshMemo {
    bool valid = false;
    QString value;    // the value text the fields below were made from
    double x = 0;     // the number read from it
    int n = 0;        // x rounded to a whole number
    QString shown;    // the output text, with its trailing blank
};

struct WidgetBinding {
    // Texts are fixed-capacity texts: the builder cuts them to these lengths.
    static constexpr int NotesLength = 255;
    static constexpr int DataTypeLength = 20;
    static constexpr int TextLength = 255;

    int ItemID = 0;             // TagItem.ID; 0 for a label record
    QString Notes;              // the variable's name
    int ChartComponent = 0;     // strip chart's component index (starts as TopicID for items)
    QString DataType;
    QString DataDisplay;
    QString Scaling;            // trimmed
    bool EnableOutput = false;
    QString TagDataFormat;      // display mask; a label's caption for a label record
    bool EnableCharting = false;
    bool EnableGauge = false;
    QString GaugeType;          // gauge and output records: GaugeType; strip-chart record: ChartName
    int ColorOrChannel = 0;     // TagFontColor, or the channel of a named strip chart
    int BackgroundColor = 0;    // TagBackgroundColor
    int ChartInterval = 0;      // ms between strip-chart points; 0 = a point on every change
    // The last strip-chart sample: with ChartInterval the monotonic time of
    // the last point (64-bit, never wrapping), else the last value plotted.
    qint64 LastChartPoint = 0;
    bool ChartPointTaken = false; // a timed point was taken since the build
    int OutputComponent = -1;   // index of "ItemTagData" + ID, or of the label
    int GaugeComponent = -1;    // index of "Gauge" + ID; a label record: the TagLabel.ID
    int ValueIndex = -1;        // entry of the variable in CurrentValues

    // Derived once from DataDisplay and GaugeType (call derive() after setting them).
    RefreshClass Class = RefreshClass::None;
    GaugeKind Gauge = GaugeKind::None;
    RefreshMemo memo;

    void derive()
    {
        Class = refreshClassOf(DataDisplay);
        Gauge = gaugeKindOf(GaugeType);
        memo = RefreshMemo{};
    }
    bool isLabelRecord() const { return ItemID == 0; }
};

using WidgetBindings = std::vector<WidgetBinding>;

} // namespace qr
