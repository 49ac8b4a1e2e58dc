// The dashboard build: names, creation order and component indexes, Tags,
// geometry and the binding records of a panel built from configuration rows.
#include "DashboardFixture.h"
#include "dashboard/WidgetLook.h"
#include "platform/AlarmBanner.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/SmoothGauge.h"
#include "widgets/StripChart.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"

#include <QComboBox>
#include <QImage>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>

namespace qr::test {
namespace {

// Adds one row set shared by several tests. Each test still starts from an empty database because
// demo() stays false.
class BuildTest : public DashboardFixture {
protected:
    // A panel with every kind of item record, two pictures' worth of
    // nothing, three labels, and a second panel that must not be built.
    void panelRows()
    {
        // Item 2 is inserted on panel 2 and then moved to panel 1, so the build must read the
        // current PanelID. Item 8's 'Dial' builds no gauge. Item 9 and label 4 sit on panel 2 and
        // must not appear. Label 1's Notes '@=Level' ties it to the Level variable, while label 2
        // names a variable that does not exist.
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One'), (2, 'Two');
INSERT INTO TagVariable (Notes, DataDisplay, DefaultData) VALUES
  ('Level', 'Float', '0'), ('Flow', 'Float', '0'), ('Pump', 'Boolean', '0'), ('Temp1', 'Float', '0'),
  ('Temp2', 'Float', '0'), ('Stamp', 'Function DateTime', ''), ('Mode', 'ASCII Strings', '[AUTO:MANUAL]'),
  ('Other', 'Float', '0');
INSERT INTO TagItem (PanelID, ID, Notes, TopicID, DataDisplay, EnableGauge, EnableOutput, EnableCharting, GaugeType,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontSize)
  VALUES (1, 1, 'Level', 7, 'Float', 1, 0, 0, 'Progress Bar', 10, 20, 200, 20, 8);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, TagDataFormat, EnableGauge, EnableOutput, EnableCharting,
                     GaugeType, TagFontColor, TagBackgroundColor, PosX, PosY, TagWidth, TagHeight,
                     ChartX, ChartY, Width, Height, ChartInterval)
  VALUES (2, 2, 'Flow', 'Float', '0.00', 1, 1, 1, 'Track Bar', 255, 65535, 30, 40, 121, 21, 300, 10, 250, 137, 0);
UPDATE TagItem SET PanelID = 1 WHERE ID = 2;
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, ReadOnly, EnableGauge, EnableOutput, GaugeType, ItemName,
                     TagFontColor, TagBackgroundColor, PosX, PosY, TagWidth, TagHeight, GaugeX, GaugeY)
  VALUES (1, 3, 'Pump', 'Boolean', 0, 1, 1, 'Toggle Switch', 'Pump on', 255, 65280, 50, 60, 80, 16, 140, 60);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, EnableCharting, ChartName, ChartNumber, LineColor)
  VALUES (1, 4, 'Temp1', 'Float', 0, 1, 'Trend', 0, 255), (1, 5, 'Temp2', 'Float', 0, 1, 'Trend', 1, 65280);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, EnableOutput)
  VALUES (1, 6, 'Stamp', 'Function DateTime', 'EDITOR', 0, 1);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, DefaultData, EnableOutput)
  VALUES (1, 7, 'Mode', 'ASCII Strings', ' [AUTO:MANUAL]', 1);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableGauge, EnableOutput, GaugeType)
  VALUES (1, 8, 'Other', 'Float', 1, 0, 'Dial'), (2, 9, 'Level', 'Float', 1, 1, 'Progress Bar');
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes) VALUES
  (1, 1, '0.0', '@=Level'), (1, 2, 'x', '@=Nope'), (1, 3, 'Title', ''), (2, 4, 'Elsewhere', '');
)"));
        // Every variable except Other is registered, so item 8 keeps ValueIndex -1. In this fresh
        // registry the seven names take indexes 1 to 7 in this order, as the expected records
        // show.
        for (const char* n : {"Level", "Flow", "Pump", "Temp1", "Temp2", "Stamp", "Mode"}) variable(n, "0");
    }
};

TEST_F(BuildTest, ComponentsAreNamedAndOrderedByTheBuildSequence)
{
    panelRows();
    build();

    struct Expected {
        const char* name;
        const char* cls;
        int tag;
    };
    // Items are built in ID order and, within an item, gauge, then output, then chart. Temp1 and
    // Temp2 share the one chart named Trend, so it appears once, and labels follow all items.
    // Gauges and labels carry their own IDs as tags, while Trend carries 5, the ID of item Temp2.
    const Expected expected[] = {
        {"DashboardPanel", "QScrollArea", 0}, {"ImgShoot", "QLabel", 0},
        {"Gauge1", "qr::ProgressBar", 1},     {"Gauge2", "qr::TrackBar", 2},
        {"ItemTagData2", "QLineEdit", 0},     {"ChartData2", "qr::StripChart", 2},
        {"Gauge3", "qr::ToggleSwitch", 3},    {"ItemTagData3", "QRadioButton", 1},
        {"Trend", "qr::StripChart", 5},       {"ItemTagData6", "QDateTimeEdit", 1},
        {"ItemTagData7", "QComboBox", 0},     {"ItemTagLabel1", "QLabel", 1},
        {"ItemTagLabel2", "QLabel", 2},       {"ItemTagLabel3", "QLabel", 3},
    };
    ASSERT_EQ(components.count(), int(std::size(expected)));
    for (int i = 0; i < components.count(); ++i) {
        SCOPED_TRACE(i);
        QObject* o = components.at(i);
        EXPECT_EQ(o->objectName(), QLatin1String(expected[i].name));
        EXPECT_STREQ(o->metaObject()->className(), expected[i].cls);
        EXPECT_EQ(ComponentList::tagOf(o), expected[i].tag);
        // The first two entries are the fixture's own. Everything built is parented to the
        // surface, not to the scroll area.
        if (i >= 2) EXPECT_EQ(qobject_cast<QWidget*>(o)->parentWidget(), surface);
    }
    // The 8 counts every item row of panel 1, including item 8 that built nothing. Images are 0
    // because panelRows adds no pictures.
    EXPECT_EQ(host->PanelItemCount, 8);
    EXPECT_EQ(host->PanelLabelCount, 3);
    EXPECT_EQ(host->PanelImageCount, 0);
}

TEST_F(BuildTest, RecordsCarryTheirRowsAndTheIndexesOfAllTheirItemsWidgets)
{
    panelRows();
    build();

    struct Expected {
        int itemId;
        const char* notes;
        const char* gaugeType;
        int colorOrChannel;
        const char* chart;  // component name at ChartComponent, or a number kept from TopicID
        const char* output;
        const char* gauge;  // component name, or the label's ID for a label record
        int valueIndex;
    };
    // A record is made for each widget an item gets, so item 2 yields three records and item 3
    // two, with the chart record of item 2 leaving GaugeType empty. Item 1 has no chart and keeps
    // its TopicID 7 in ChartComponent. ColorOrChannel holds the TagFontColor 255 for Flow and Pump
    // and the ChartNumber for the Trend members. Only label 1 gets a record, with ItemID 0.
    const Expected expected[] = {
        {1, "Level", "Progress Bar", 0, "7", "-", "Gauge1", 1},
        {2, "Flow", "Track Bar", 255, "ChartData2", "ItemTagData2", "Gauge2", 2},
        {2, "Flow", "Track Bar", 255, "ChartData2", "ItemTagData2", "Gauge2", 2},
        {2, "Flow", "", 255, "ChartData2", "ItemTagData2", "Gauge2", 2},
        {3, "Pump", "Toggle Switch", 255, "0", "ItemTagData3", "Gauge3", 3},
        {3, "Pump", "Toggle Switch", 255, "0", "ItemTagData3", "Gauge3", 3},
        {4, "Temp1", "Trend", 0, "Trend", "-", "-", 4},
        {5, "Temp2", "Trend", 1, "Trend", "-", "-", 5},
        {6, "Stamp", "", 0, "0", "ItemTagData6", "-", 6},
        {7, "Mode", "", 0, "0", "ItemTagData7", "-", 7},
        {8, "Other", "Dial", 0, "0", "-", "-", -1},
        {0, "Level", "", 0, "0", "ItemTagLabel1", "1", 1},
    };
    // Records are compared in build order, so a change in the build sequence shows up here as a
    // mismatch by index.
    const WidgetBindings& b = host->bindings;
    ASSERT_EQ(b.size(), std::size(expected));
    for (size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        const WidgetBinding& r = b[i];
        EXPECT_EQ(r.ItemID, e.itemId);
        EXPECT_EQ(r.Notes, QLatin1String(e.notes));
        EXPECT_EQ(r.GaugeType, QLatin1String(e.gaugeType));
        EXPECT_EQ(r.ColorOrChannel, e.colorOrChannel);
        // An expected chart entry that starts with a digit is compared as the raw number in
        // ChartComponent; any other entry is compared as the name of the component at that index.
        const bool chartIsNumber = QByteArray(e.chart).front() >= '0' && QByteArray(e.chart).front() <= '9';
        EXPECT_EQ(chartIsNumber ? QString::number(r.ChartComponent) : nameAt(r.ChartComponent), QLatin1String(e.chart));
        EXPECT_EQ(nameAt(r.OutputComponent), QLatin1String(e.output));
        // A label record keeps the label's own ID in GaugeComponent instead of a component index.
        EXPECT_EQ(r.isLabelRecord() ? QString::number(r.GaugeComponent) : nameAt(r.GaugeComponent), QLatin1String(e.gauge));
        EXPECT_EQ(r.ValueIndex, e.valueIndex);
        // The build takes no chart point, so every record starts at 0.
        EXPECT_EQ(r.LastChartPoint, 0);
    }
    // Each record copies the three flags of its item.
    for (int i : {1, 2, 3}) {
        // Indexes 1 to 3 are the three records of item 2, whose row enables gauge, output and
        // charting alike.
        EXPECT_TRUE(b[size_t(i)].EnableGauge && b[size_t(i)].EnableOutput && b[size_t(i)].EnableCharting);
    }
    // The label record is last and is output only. Its TagDataFormat equals the label caption
    // '0.0', and its DataDisplay matches the Float display of the Level variable row.
    const WidgetBinding& label = b.back();
    EXPECT_TRUE(label.EnableOutput);
    EXPECT_FALSE(label.EnableGauge || label.EnableCharting);
    EXPECT_EQ(label.TagDataFormat, QStringLiteral("0.0"));
    EXPECT_EQ(label.DataDisplay, QStringLiteral("Float"));
}

TEST_F(BuildTest, WidgetsTakeTheirGeometryLookAndStacking)
{
    panelRows();
    build();

    auto* bar = widget<ProgressBar>("Gauge1");
    EXPECT_EQ(bar->geometry(), QRect(10, 20, 200, 20));
    auto* box = widget<QLineEdit>("ItemTagData2");
    EXPECT_EQ(box->geometry(), QRect(30, 40, 121, 21));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight); // the column's default "Right Justify"
    // The background and font colours come from TagBackgroundColor 65535 and TagFontColor 255 of
    // item 2's row, and the hint is its Notes.
    EXPECT_EQ(colorOf(box), 65535);
    EXPECT_EQ(fontColorOf(box), 255);
    EXPECT_EQ(hintOf(box), QStringLiteral("Flow"));
    auto* chart = widget<StripChart>("ChartData2");
    EXPECT_EQ(chart->geometry(), QRect(300, 10, 250, 137));
    EXPECT_EQ(chart->channelCount(), 1);
    EXPECT_EQ(chart->bufferSize(), 9999);
    EXPECT_EQ(chart->sampleCount(0), 1) << "a chart starts with one point 0 while no history is read";

    auto* toggle = widget<ToggleSwitch>("Gauge3");
    EXPECT_EQ(toggle->geometry(), QRect(140, 60, 26, 26)) << "the gauge size columns are not used";
    EXPECT_EQ(toggle->style(), ToggleSwitch::BottomLeft);
    EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);
    auto* radio = widget<QRadioButton>("ItemTagData3");
    EXPECT_EQ(radio->geometry(), QRect(50, 60, 80, 16));
    EXPECT_EQ(radio->text(), QStringLiteral("Pump on"));
    EXPECT_FALSE(radio->isChecked());
    EXPECT_EQ(colorOf(radio), 255) << "a radio item starts in its font colour";

    auto* trend = widget<StripChart>("Trend");
    ASSERT_EQ(trend->channelCount(), 2);
    EXPECT_EQ(trend->channelColor(0), 255);
    EXPECT_EQ(trend->channelColor(1), 65280);

    auto* combo = widget<QComboBox>("ItemTagData7");
    // Mode's DefaultData begins with a space before the bracketed list and still gives the two
    // choices.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("MANUAL"));
    EXPECT_EQ(combo->height(), 21 + 4);

    // Stacking: widgets brought to the front lie above those built before
    // them; the smooth gauge and wheel kinds go to the back.
    const QObjectList order = surface->children();
    // The bar, box and radio are built in that order and brought to the front in turn, so their
    // stacking follows build order.
    EXPECT_LT(order.indexOf(bar), order.indexOf(box));
    EXPECT_LT(order.indexOf(box), order.indexOf(radio));
}

TEST_F(BuildTest, GaugeKindsTakeTheirColumns)
{
    // Each row exercises one gauge kind. All rows use GaugeColor 111, GaugeBackGround 222 and
    // GaugeFontColor 333, so each expectation shows which column a property reads.
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableGauge, EnableOutput, GaugeType, GaugeOrientation,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeColor, GaugeBackGround, GaugeMinValue, GaugeMaxValue,
                     GaugeFontColor, GaugeFontSize, GaugeFontItalic, GaugeFontUnderline, GaugeFontStrikeOut) VALUES
  (1, 1, 'A', 'Float', 1, 0, 'Progress Bar', 'Vertical', 1, 2, 20, 100, 111, 222, -5, 50, 333, 8, 0, 0, 1),
  (1, 2, 'A', 'Float', 1, 0, 'Track Bar', 'Horizontal', 1, 2, 150, 30, 111, 222, 0, 80, 333, 6, 1, 0, 0),
  (1, 3, 'A', 'Float', 1, 0, 'Track Bar', 'Horizontal', 1, 2, 150, 30, 111, 222, 0, 80, 333, 6, 1, 1, 0),
  (1, 4, 'A', 'Float', 1, 0, 'Gauge Bar', 'Vertical', 1, 2, 150, 150, 111, 222, 0, 200, 333, 10, 0, 0, 0),
  (1, 5, 'A', 'Float', 1, 0, 'Circle Bar', 'Vertical', 1, 2, 90, 90, 111, 222, 0, 100, 333, 40, 0, 0, 1),
  (1, 6, 'A', 'Float', 1, 0, 'Analog Bar', 'Horizontal', 1, 2, 160, 120, 111, 222, 0, 300, 333, 9, 0, 0, 0),
  (1, 7, 'A', 'Float', 1, 0, 'Compass', 'Horizontal', 1, 2, 160, 160, 111, 222, 10, 360, 333, 9, 0, 0, 0);
)"));
    build();

    auto* bar = widget<ProgressBar>("Gauge1");
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minValue(), -5);
    EXPECT_EQ(bar->maxValue(), 50);
    EXPECT_FALSE(bar->smooth()) << "strike-out makes the bar blocky";
    EXPECT_EQ(bar->step(), 10);
    // The bar takes its colour from the background column, its start colour from GaugeColor and
    // its end colour from the font colour column.
    EXPECT_EQ(bar->color(), 222);
    EXPECT_EQ(bar->startColor(), 111);
    EXPECT_EQ(bar->endColor(), 333);

    // Italic alone on item 2 gives top-left ticks, while item 3 sets both italic and underline.
    // The gutter width equals item 2's GaugeFontSize 6 and its colour the font colour column.
    EXPECT_EQ(widget<TrackBar>("Gauge2")->tickMarks(), TrackBar::TicksTopLeft);
    EXPECT_EQ(widget<TrackBar>("Gauge3")->tickMarks(), TrackBar::TicksBottomRight) << "underline wins over italic";
    EXPECT_EQ(widget<TrackBar>("Gauge2")->gutterWidth(), 6);
    EXPECT_EQ(widget<TrackBar>("Gauge2")->gutterColor(), 333);

    auto* smooth = widget<SmoothGauge>("Gauge4");
    // The smooth gauge draws a fixed 180 to 360 arc. Its maximum is GaugeMaxValue, its needle
    // GaugeColor, and its point size the GaugeFontSize 10.
    EXPECT_EQ(smooth->arcStartAngle(), 180);
    EXPECT_EQ(smooth->arcStopAngle(), 360);
    EXPECT_EQ(smooth->maximumValue(), 200);
    EXPECT_EQ(smooth->needleColor(), 111);
    EXPECT_EQ(smooth->fontColor(), 333);
    EXPECT_EQ(smooth->font().pointSize(), 10);

    // The wheel's inner size is its GaugeFontSize 40; its row also sets strike-out.
    auto* wheel = widget<ProgressWheel>("Gauge5");
    EXPECT_EQ(wheel->startAngle(), 270);
    EXPECT_EQ(wheel->progressModel(), 1);
    EXPECT_EQ(wheel->gradientMode(), ProgressWheel::GradientAngle);
    EXPECT_EQ(wheel->colorDoneMin(), TColorNone);
    EXPECT_EQ(wheel->innerSize(), 40);
    EXPECT_FALSE(wheel->isHidden());

    auto* analog = widget<AnalogGauge>("Gauge6");
    // The scale is GaugeMaxValue 300, the face the background column 222 and the centre the
    // GaugeColor 111.
    EXPECT_EQ(analog->scale(), 300);
    EXPECT_EQ(analog->faceColor(), 222);
    EXPECT_EQ(analog->centerColor(), 111);

    auto* compass = widget<AngularMeter>("Gauge7");
    EXPECT_EQ(compass->minValue(), 0) << "the compass starts at 0 whatever the minimum column says";
    EXPECT_EQ(compass->maxValue(), 360);
    // Unlike the smooth gauge, the compass needle takes the background column 222, not GaugeColor.
    EXPECT_EQ(compass->needleColor(), 222);
    EXPECT_EQ(compass->angle(), 180);
    EXPECT_FALSE(compass->isHidden());

    // Sent to the back: the smooth gauge and the wheel lie below the bars.
    const QObjectList order = surface->children();
    EXPECT_LT(order.indexOf(wheel), order.indexOf(bar));
    EXPECT_LT(order.indexOf(smooth), order.indexOf(bar));
}

TEST_F(BuildTest, ValueOutputKindFollowsDisplayScalingAndChoiceList)
{
    struct Case {
        const char* display;
        const char* scaling;
        int readOnly;
        const char* defaultData;
        const char* cls;
    };
    // A date picker needs Scaling exactly 'EDITOR' on a writable row. A bracketed choice list that
    // ends the DefaultData turns even a read-only date row into a combo box, and a Boolean row
    // stays a radio item even when read-only.
    const Case cases[] = {
        {"Boolean", "", 1, "0", "QRadioButton"},
        {"Function DateTime", "EDITOR", 0, "", "QDateTimeEdit"},
        {"Function DateTime", "EDITOR", 1, "", "QLineEdit"},        // read-only
        {"Function DateTime", "editor", 0, "", "QLineEdit"},        // letter case counts
        {"Function DateTime", "EDITOR", 1, "[A:B]", "QComboBox"},   // goes on to the choice test
        {"ASCII Strings", "", 1, "[ON:OFF]", "QComboBox"},
        {"ASCII Strings", "", 1, "[ON:OFF]x", "QLineEdit"},        // list followed by more text
        {"ASCII Strings", "", 1, "ON]", "QLineEdit"},              // "]" but no "["
        {"Float", "", 1, "0", "QLineEdit"},
    };
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');"));
    // IDs follow the case order, so ItemTagData(i+1) below is case i.
    int id = 1;
    for (const Case& c : cases) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, DefaultData, EnableOutput) "
                                 "VALUES (1, ?, 'V', ?, ?, ?, ?, 1)"));
        q.addBindValue(id++);
        q.addBindValue(QString::fromLatin1(c.display));
        q.addBindValue(QString::fromLatin1(c.scaling));
        q.addBindValue(c.readOnly);
        q.addBindValue(QString::fromLatin1(c.defaultData));
        ASSERT_TRUE(q.exec());
    }
    build();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        QObject* o = component(QStringLiteral("ItemTagData%1").arg(i + 1));
        ASSERT_TRUE(o);
        EXPECT_STREQ(o->metaObject()->className(), cases[i].cls);
    }
}

TEST_F(BuildTest, ReadOnlyDashboardClearsTagsAndDisablesTheChoosingInputs)
{
    panelRows();
    // editModbus feeds the host's readOnly callback, so this build is read-only; the radio's and
    // date picker's tags become 0.
    editModbus = true;
    build();
    EXPECT_EQ(ComponentList::tagOf(component("ItemTagData3")), 0);
    EXPECT_EQ(widget<QRadioButton>("ItemTagData3")->cursor().shape(), Qt::PointingHandCursor)
        << "the cursor follows the row's own read-only column";
    EXPECT_EQ(ComponentList::tagOf(component("ItemTagData6")), 0);
    EXPECT_FALSE(widget<QDateTimeEdit>("ItemTagData6")->isEnabled());
    EXPECT_FALSE(widget<QComboBox>("ItemTagData7")->isEnabled());
}

TEST_F(BuildTest, DatePickerStartsFromTheValueReadByItsDateOrder)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, EnableOutput)
  VALUES (1, 1, 'D', 'Function DateTime', 'EDITOR', 0, 1);
)"));
    struct Case {
        const char* value; // nullptr: no entry for the variable
        QDate date;
    };
    // Both an unparsable value and a missing variable fall back to the date of the installed
    // manual clock.
    const Case cases[] = {
        {"2024-05-12 10:30:00", QDate(2024, 5, 12)},
        {"2024/05/12", QDate(2024, 5, 12)},
        {"12/05/2024", QDate(2024, 12, 5)}, // month first
        {"12-05-2024", QDate(2024, 12, 5)},
        {"5/12/2024", QDate(2024, 12, 5)},  // day first
        {"no date", QDate(2026, 12, 13)},   // the moment of the attempt
        {nullptr, QDate(2026, 12, 13)},     // today
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // The reset drops the variable set by the previous case, so the last case really has no
        // entry for D.
        registry.reset(QStringLiteral("op"));
        if (c.value) variable("D", QString::fromLatin1(c.value));
        build();
        EXPECT_EQ(widget<QDateTimeEdit>("ItemTagData1")->date(), c.date);
    }
}

TEST_F(BuildTest, ComboBoxSelectsTheCurrentValueOnceTheMainTickRuns)
{
    // The quotes around MAN are dropped, giving MANUAL, and the third choice is written 'Off '
    // with a trailing space yet still matches the value 'off'.
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, DefaultData, EnableOutput)
  VALUES (1, 1, 'M', 'ASCII Strings', '[AUTO:"MAN"UAL:Off ]', 1);
)"));
    variable("M", "off");
    // With the main tick off, the build leaves the combo box on its first choice.
    mainTickEnabled = false;
    build();
    auto* combo = widget<QComboBox>("ItemTagData1");
    EXPECT_EQ(combo->currentIndex(), 0) << "at the first build the first choice stays selected";
    EXPECT_EQ(combo->itemText(1), QStringLiteral("MANUAL"));

    mainTickEnabled = true;
    build();
    combo = widget<QComboBox>("ItemTagData1");
    EXPECT_EQ(combo->currentIndex(), 2) << "equal ignoring letter case";
    set("M", "STOP");
    build();
    EXPECT_EQ(widget<QComboBox>("ItemTagData1")->currentIndex(), -1);
}

TEST_F(BuildTest, ProgressBarWithoutFontSizeLiesBehindWidgetsButAboveBackgroundPictures)
{
    // Images 1 and 3 are backgrounds written in different letter case, and image 2 is an ordinary
    // picture. Item 2 is a progress bar with GaugeFontSize 0, and item 1 has an output only.
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, Visible)
  VALUES (1, 1, 'Background', 'p.png', 1), (1, 2, 'logo', 'p.png', 1), (1, 3, 'BACKGROUND', 'p.png', 1);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, EnableGauge, GaugeType, GaugeFontSize)
  VALUES (1, 1, 'A', 'Float', 1, 0, '', 8), (1, 2, 'A', 'Float', 0, 1, 'Progress Bar', 0);
)"));
    // A real 4x4 PNG is saved in the temporary folder so the three pictures can load from
    // ProgramFolder.
    QImage(4, 4, QImage::Format_RGB888).save(dir.filePath(QStringLiteral("p.png")));
    state.ProgramFolder = dir.path() + QLatin1Char('/');
    build();
    const QObjectList order = surface->children();
    auto at = [&](const char* name) { return order.indexOf(component(QLatin1String(name))); };
    EXPECT_LT(at("Image3"), at("Image1")) << "the background picture met later lies behind the earlier one";
    EXPECT_LT(at("Image1"), at("Gauge2"));
    EXPECT_LT(at("Gauge2"), at("Image2"));
    EXPECT_LT(at("Gauge2"), at("ItemTagData1"));
}

TEST_F(BuildTest, NamedChartRenumbersItsItemsWhenTheFirstMemberIsNotChannelZero)
{
    // Trend's members carry ChartNumber 2 and 3, so the first member is not channel 0; Other's
    // single member already is.
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, EnableCharting, ChartName, ChartNumber, LineColor)
  VALUES (1, 1, 'A', 'Float', 0, 1, 'Trend', 2, 10), (1, 2, 'B', 'Float', 0, 1, 'Trend', 3, 20),
         (1, 3, 'C', 'Float', 0, 1, 'Other', 0, 30);
)"));
    build();
    // Reads the table back because the renumbering is written to the database, not only to the
    // records.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID, ChartNumber FROM TagItem ORDER BY ID")));
    std::vector<std::pair<int, int>> numbers;
    while (q.next()) numbers.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}}));

    ASSERT_EQ(host->bindings.size(), 3u);
    EXPECT_EQ(host->bindings[0].ColorOrChannel, 0) << "the first member samples the channel it draws on";
    EXPECT_EQ(host->bindings[1].ColorOrChannel, 1);
    auto* trend = widget<StripChart>("Trend");
    ASSERT_EQ(trend->channelCount(), 2);
    // Channel colours come from each member's LineColor, 10 and 20.
    EXPECT_EQ(trend->channelColor(0), 10);
    EXPECT_EQ(trend->channelColor(1), 20);
    // The item on chart Other gets a separate chart component of that name.
    EXPECT_EQ(nameAt(host->bindings[2].ChartComponent), QStringLiteral("Other"));
}

TEST_F(BuildTest, ChartNameThatCannotNameAComponentGivesTheItemItsOwnChart)
{
    // '2 Trend' starts with a digit and 'ImgShoot' already names the fixture's label, so neither
    // can become a chart name and each item gets ChartData followed by its ID.
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, EnableCharting, ChartName)
  VALUES (1, 1, 'A', 'Float', 0, 1, '2 Trend'), (1, 2, 'A', 'Float', 0, 1, 'ImgShoot');
)"));
    build();
    EXPECT_TRUE(widget<StripChart>("ChartData1"));
    EXPECT_TRUE(widget<StripChart>("ChartData2"));
    EXPECT_EQ(nameAt(host->bindings[0].ChartComponent), QStringLiteral("ChartData1"));
    EXPECT_EQ(nameAt(host->bindings[1].ChartComponent), QStringLiteral("ChartData2"));
    // Members of a named chart carry the chart name in GaugeType, but an item given its own chart
    // leaves it empty.
    EXPECT_TRUE(host->bindings[1].GaugeType.isEmpty());
}

TEST_F(BuildTest, PanelWithoutRowBuildsNothingAndEmptiesTheBindings)
{
    panelRows();
    build(1);
    ASSERT_FALSE(host->bindings.empty());
    const int before = components.count();
    // Panel 99 has no TagPanel row. The records and host->rest are emptied, yet the component list
    // keeps every component of the earlier build.
    build(99);
    EXPECT_TRUE(host->bindings.empty());
    EXPECT_EQ(host->rest.count(), 0);
    EXPECT_EQ(components.count(), before);
}

// A build clears the banner's text, but a red banner never stands without
// text: an alarm that is not yet acknowledged shows its line again.
TEST_F(BuildTest, BuildClearsTheBannerExceptTheLineOfAnUnacknowledgedAlarm)
{
    panelRows();
    AlarmBanner banner(window.get());
    host->banner = &banner;
    const QString alarm = QStringLiteral("13-Dec-2026 12:00:00  Level high");

    // The link error text is cleared by the build.
    banner.showLinkError(QStringLiteral("Korvane server link lost"));
    build(1);
    EXPECT_EQ(banner.text(), "") << "a lime banner is cleared";

    banner.showAlarmLine(alarm);
    banner.showLinkError(QStringLiteral("Strip chart of item 2 shows no history"));
    // Panel 2 exists in panelRows, so this build runs fully; the banner stays active and shows the
    // alarm line again in place of the link error.
    build(2);
    EXPECT_TRUE(banner.active());
    EXPECT_EQ(banner.text(), alarm);

    banner.setActive(false); // acknowledged
    banner.setText(QStringLiteral("13-Dec-2026 12:00:05  Acknowledged"));
    // Once the alarm is acknowledged, no alarm line is kept, so the build clears the
    // acknowledgement text as well.
    build(1);
    EXPECT_EQ(banner.text(), "");
    banner.setActive(true); // red again without a new alarm line: nothing old comes back
    build(1);
    EXPECT_EQ(banner.text(), "");
}

TEST_F(BuildTest, RebuildReusesAGaugeOfTheSameKindAndReplacesOneOfAnother)
{
    panelRows();
    build();
    QObject* gauge = component("Gauge1");
    const int index = components.indexOf(gauge);
    // The second build keeps the same object and list index for Gauge1 because its gauge kind is
    // unchanged.
    build();
    EXPECT_EQ(component("Gauge1"), gauge);
    EXPECT_EQ(components.indexOf(QStringLiteral("Gauge1")), index);

    // Changing the kind to Compass makes the next build create an AngularMeter under the same
    // name.
    sql(QStringLiteral("UPDATE TagItem SET GaugeType = 'Compass' WHERE ID = 1;"));
    build();
    EXPECT_TRUE(widget<AngularMeter>("Gauge1"));
    // The replaced gauge goes to the end of the list; the date picker and the
    // combo box, always made anew, follow it.
    EXPECT_EQ(components.indexOf(QStringLiteral("Gauge1")), components.count() - 3);
    // The record now points at the new gauge's index, not the old one.
    EXPECT_EQ(nameAt(host->bindings[0].GaugeComponent), QStringLiteral("Gauge1"));
}

TEST_F(BuildTest, BindingPassMatchesNamesIgnoringCaseAndLeavesMissingOnesAtMinusOne)
{
    panelRows();
    // The reset leaves only LEVEL, in upper case, in the registry.
    registry.reset(QStringLiteral("op"));
    variable("LEVEL", "1");
    build();
    // Level matches LEVEL ignoring case, while the Flow record has no variable and stays at -1.
    EXPECT_EQ(host->bindings[0].ValueIndex, 1);
    EXPECT_EQ(host->bindings[1].ValueIndex, -1);
}

} // namespace
} // namespace qr::test
