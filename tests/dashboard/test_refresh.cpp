// The value refresh: texts, positions, colours and strip-chart samples after
// passes driven directly, with a manual clock.
#include "DashboardFixture.h"
#include "dashboard/WidgetLook.h"
#include "platform/FileLog.h"
#include "widgets/ProgressBar.h"
#include "widgets/SmoothGauge.h"
#include "widgets/StripChart.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>

namespace qr::test {
namespace {

// Each test starts with one empty panel. Helpers add TagItem rows bound to variables and read back
// value-box texts and strip-chart samples.
class RefreshTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');"));
    }

    // One item on panel 1 bound to variable "V".
    void item(const QString& display, const QString& mask, const QString& gaugeType = QString(), bool output = true,
              bool charting = false, int chartInterval = 0)
    {
        QSqlQuery q(db);
        // Every item gets gauge scale -1000..1000, value range -100..100, font colour 111 and
        // background colour 222. The numeric cases and the colour test rely on these numbers.
        q.prepare(QStringLiteral(
            "INSERT INTO TagItem (PanelID, Notes, DataDisplay, TagDataFormat, EnableOutput, EnableGauge, GaugeType, "
            "GaugeMinValue, GaugeMaxValue, EnableCharting, ChartInterval, MinValue, MaxValue, TagFontColor, TagBackgroundColor) "
            "VALUES (1, 'V', ?, ?, ?, ?, ?, -1000, 1000, ?, ?, -100, 100, 111, 222)"));
        q.addBindValue(display);
        q.addBindValue(mask);
        q.addBindValue(output ? 1 : 0);
        // An empty gauge type turns the gauge off, so the item gets no Gauge widget.
        q.addBindValue(gaugeType.isEmpty() ? 0 : 1);
        q.addBindValue(gaugeType);
        q.addBindValue(charting ? 1 : 0);
        q.addBindValue(chartInterval);
        ASSERT_TRUE(q.exec());
    }

    // The next item, bound to a variable of its own ("V" + its ID) holding value.
    void numberedItem(const char* display, const char* mask, const char* value)
    {
        // The item is first inserted bound to 'V'. The UPDATE then rebinds it to 'V' plus its ID,
        // which works only if the IDs run 1, 2, ... in insertion order.
        item(QString::fromLatin1(display), QString::fromLatin1(mask));
        const int id = ++itemCount; // the items get the IDs 1, 2, ... in order
        QSqlQuery(db).exec(QStringLiteral("UPDATE TagItem SET Notes = 'V%1' WHERE ID = %1").arg(id));
        variable(QStringLiteral("V%1").arg(id), QString::fromLatin1(value));
    }
    int itemCount = 0;

    QString boxText(int itemId = 1) const { return widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(itemId))->text(); }

    // Copies one channel's samples in order. The first sample is the starting point written by the
    // build, 0 in every test here.
    std::vector<int> samples(const QString& chart, int channel = 0) const
    {
        std::vector<int> s;
        auto* c = widget<StripChart>(chart);
        for (int i = 0; i < c->sampleCount(channel); ++i) s.push_back(c->sample(channel, i));
        return s;
    }
};

TEST_F(RefreshTest, NumbersAreReadFormattedAndRoundedForGauges)
{
    struct Case {
        const char* value;
        const char* mask;
        const char* shown;
        int whole;
        double exact;
    };
    // whole is the rounded value, with halves going away from zero: 12.5 gives 13, 2.5 gives 3 and
    // -2.5 gives -3. Text that does not read as a number shows as "0". Every shown text ends in a
    // blank.
    const Case cases[] = {
        {"12.5", "0.00", "12.50 ", 13, 12.5},
        {"12.5", "", "12.5 ", 13, 12.5},
        {"7.6", "", "7.6 ", 8, 7.6},
        {"2.5", "", "2.5 ", 3, 2.5},
        {"-2.5", "", "-2.5 ", -3, -2.5},
        {"abc", "", "0 ", 0, 0},
        {"", "0.0", "0.0 ", 0, 0},
        {" 42", "", "42 ", 42, 42},          // a leading blank reads
        {"42 ", "", "0 ", 0, 0},             // a trailing blank does not
        {"1,5", "", "0 ", 0, 0},             // nor a decimal comma
        {"1E3", "#,##0", "1,000 ", 1000, 1000},
        {"1E300", "", "1E300 ", 1000, 1e300}, // whole number limited; the gauge stops at its scale
    };
    // Only the first item has output, so ItemTagData1 is its value box. Its output and gauge each
    // give one binding, which are bindings 0 and 1.
    item("Double", QString(), "Track Bar");
    item("Double", QString(), "Gauge Bar", false);
    item("Double", QString(), "Progress Bar", false);
    variable("V", "0");
    build();
    auto* track = widget<TrackBar>("Gauge1");
    auto* smooth = widget<SmoothGauge>("Gauge2");
    // Widening the smooth gauge's range lets value() report even 1e300 unclipped, while the track
    // and progress bars stay on the -1000..1000 scale.
    smooth->setMinimumValue(-1e301);
    smooth->setMaximumValue(1e301);
    auto* bar = widget<ProgressBar>("Gauge3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (int r : {0, 1}) { // both records of the first item show in its value box
            // Mask and memo are reset on both records, so nothing remembered from the previous
            // case carries into this one.
            host->bindings[size_t(r)].TagDataFormat = QString::fromLatin1(c.mask);
            host->bindings[size_t(r)].memo = {};
        }
        set("V", QString::fromLatin1(c.value));
        pass();
        EXPECT_EQ(boxText(), QLatin1String(c.shown));
        // Positions are the whole number clamped to the gauge scale: 1E300 gives 1000.
        EXPECT_EQ(track->position(), qBound(-1000, c.whole, 1000));
        EXPECT_EQ(bar->position(), qBound(-1000, c.whole, 1000));
        EXPECT_DOUBLE_EQ(smooth->value(), c.exact);
        EXPECT_FALSE(bar->isHidden());
    }
}

TEST_F(RefreshTest, TextAndDateTimeValuesAreShownThroughTheirMasks)
{
    struct Case {
        const char* display;
        const char* mask;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"ASCII Strings", "", "ON", "ON "},
        {"Function Time", "0.00", "10:30:00", "10:30:00 "},   // the text class has no mask
        {"Function DateTime", "hh:nn", "2024-05-12 10:30:00", "10:30 "},
        {"Function DateTime", "yyyy-mm-dd", "12/05/2024", "2024-12-05 "}, // month first
        {"Function DateTime", "yyyy-mm-dd", "5/12/2024", "2024-12-05 "},  // day first
        {"Function DateTime", "dd/mm/yyyy", "2024/05/12", "12-05-2024 "}, // "/" writes the program's "-"
        {"Function DateTime", "", "12/05/2024 junk", "12/05/2024 junk "},
        {"Function DateTime", "yyyy-mm-dd hh:nn", "not a date", "2026-12-13 12:00 "}, // the current moment
    };
    // Each case gets its own item and variable, so every case is shown by a single build and pass.
    // Value box i+1 holds case i.
    for (const Case& c : cases) numberedItem(c.display, c.mask, c.value);
    build();
    pass();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(boxText(i + 1), QLatin1String(cases[i].shown));
    }
}

// A pop-up window reads clock values as a date and time with the program's
// own settings and shows them with their display format; the main window
// shows their text as it is.
TEST_F(RefreshTest, PopUpWindowShowsClockValuesWithTheirDisplayFormat)
{
    struct Case {
        const char* display;
        const char* mask;
        const char* value;
        const char* popUp;
        const char* main;
    };
    const Case cases[] = {
        {"Function Date", "dd-mm-yyyy", "2024-05-12", "12-05-2024 ", "2024-05-12 "},
        {"Function Time", "hh:nn", "10:30:00", "10:30 ", "10:30:00 "},
        {"Function Hour", "hh", "7", "07 ", "7 "},
        {"Function Minute", "nn", "5", "00 ", "5 "}, // "5" reads as the hour
        {"Function Year", "yyyy", "2024", "2026 ", "2024 "}, // no full date: the current moment
        {"Function Second", "", "9", "9 ", "9 "},           // no format: as it is
        {"Function DateTime", "yyyy-mm-dd", "12/05/2024", "2026-12-13 ", "2024-12-05 "}, // "/" is not the program's
    };
    for (const Case& c : cases) numberedItem(c.display, c.mask, c.value);
    for (const bool popUp : {false, true}) {
        // The same items are rebuilt and refreshed once per role, and only the host role changes
        // between the two runs.
        host->role = popUp ? HostRole::PopUp : HostRole::MainWindow;
        host->shownPanelId = 1;
        build();
        pass();
        for (int i = 0; i < int(std::size(cases)); ++i) {
            SCOPED_TRACE(std::string(popUp ? "pop-up: " : "main: ") + cases[i].display);
            EXPECT_EQ(boxText(i + 1), QLatin1String(popUp ? cases[i].popUp : cases[i].main));
        }
    }
}

TEST_F(RefreshTest, BooleanValuesColourRadioItemsAndSetSwitches)
{
    // A Boolean item's value box is a radio button, and its gauge is a toggle switch.
    item("Boolean", QString(), "Toggle Switch");
    variable("V", "0");
    build();
    auto* radio = widget<QRadioButton>("ItemTagData1");
    auto* toggle = widget<ToggleSwitch>("Gauge1");
    struct Step {
        const char* value;
        qint64 color;
        ToggleSwitch::PositionStyle style;
    };
    // The radio item takes 222, the item's background colour, for "1" and "2", and 111, its font
    // colour, for "0" and the empty text. The switch is BottomLeft only for "0".
    const Step steps[] = {
        {"1", 222, ToggleSwitch::TopRight},
        {"2", 222, ToggleSwitch::TopRight},   // the radio item keeps its colour
        {"0", 111, ToggleSwitch::BottomLeft},
        {"", 111, ToggleSwitch::TopRight},    // the empty text is "on" for a switch
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        set("V", QString::fromLatin1(s.value));
        pass();
        EXPECT_EQ(colorOf(radio), s.color);
        EXPECT_EQ(toggle->style(), s.style);
        EXPECT_FALSE(radio->isChecked()) << "the refresh never checks a radio item";
    }
}

TEST_F(RefreshTest, BoundLabelsUseTheirCaptionAsMask)
{
    sql(QStringLiteral(R"(
INSERT INTO TagVariable (Notes, DataDisplay) VALUES ('F', 'Float'), ('B', 'Boolean'), ('S', 'ASCII Strings');
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes) VALUES (1, 1, '0.0', '@=F'), (1, 2, 'Pump', '@=B'), (1, 3, 'x', '@=S');
)"));
    variable("F", "12.46");
    variable("B", "1");
    variable("S", "ON");
    build();
    pass();
    // The caption '0.0' works as a mask, so 12.46 shows as "12.5 ". The ASCII Strings label shows
    // its value unmasked.
    EXPECT_EQ(widget<QLabel>("ItemTagLabel1")->text(), QStringLiteral("12.5 "));
    EXPECT_EQ(widget<QLabel>("ItemTagLabel2")->text(), QStringLiteral("Pump")) << "Boolean labels are not written";
    EXPECT_EQ(widget<QLabel>("ItemTagLabel3")->text(), QStringLiteral("ON "));
}

TEST_F(RefreshTest, KindsWithoutRefreshClassAreNeverWritten)
{
    // The value 55 never reaches this value box or the progress bar, which stay empty and at 0.
    item("Function Counter", QString(), "Progress Bar");
    variable("V", "55");
    build();
    pass();
    EXPECT_EQ(boxText(), QString());
    EXPECT_EQ(widget<ProgressBar>("Gauge1")->position(), 0);
}

TEST_F(RefreshTest, StripChartOnChangeSamplesWholeNumbersThatDiffer)
{
    item("Float", QString(), QString(), false, true, 0);
    variable("V", "0");
    build();
    // With ChartInterval 0, a sample is added only when the rounded value differs from the last
    // sample. 5.2 and 5.4 round to 5 and add nothing, 5.6 adds 6, and -3 is added once.
    for (const char* v : {"5", "5.2", "5.4", "5.6", "-3", "-3", "-3"}) {
        set("V", QString::fromLatin1(v));
        pass();
    }
    // The build's starting point 0, then 5, 6 and -3 once.
    EXPECT_EQ(samples("ChartData1"), (std::vector<int>{0, 5, 6, -3}));
}

TEST_F(RefreshTest, StripChartWithIntervalSamplesAtMostOncePerInterval)
{
    item("Float", QString(), QString(), false, true, 1000);
    variable("V", "7");
    build();
    pass(); // the first pass samples at once
    clock.advanceMs(600);
    pass();
    clock.advanceMs(600);
    pass(); // 1200 ms since the first
    state.ChartFeedReady = false;
    clock.advanceMs(5000);
    pass();
    state.ChartFeedReady = true;
    pass(); // no catching up for the time missed
    pass();
    // The trace is: the build gives 0, the first pass at 0 ms gives 7, 600 ms adds nothing, and
    // 1200 ms gives 7. At 6200 ms the feed is off and nothing is added. The pass after it is
    // turned on gives 7, and the next pass at the same time adds nothing.
    EXPECT_EQ(samples("ChartData1"), (std::vector<int>{0, 7, 7, 7}));
}

TEST_F(RefreshTest, EachRecordOfAnItemAddsItsOwnSample)
{
    item("Float", QString(), "Track Bar", true, true, 0);
    variable("V", "4");
    build();
    // Output, gauge and charting give this one item three bindings, and each adds its own sample
    // in a single pass.
    ASSERT_EQ(host->bindings.size(), 3u);
    pass();
    EXPECT_EQ(samples("ChartData1"), (std::vector<int>{0, 4, 4, 4}));
}

TEST_F(RefreshTest, SharedChartSamplesEachMembersChannel)
{
    // Both items name the chart 'Trend'. ChartNumber 0 and 1 pick the channel each writes, in one
    // chart widget.
    sql(QStringLiteral(R"(
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, EnableCharting, ChartName, ChartNumber, ChartInterval,
                     MinValue, MaxValue)
  VALUES (1, 1, 'A', 'Float', 0, 1, 'Trend', 0, 0, 0, 100), (1, 2, 'B', 'Float', 0, 1, 'Trend', 1, 0, 0, 100);
)"));
    variable("A", "10");
    variable("B", "20");
    build();
    pass();
    EXPECT_EQ(samples("Trend", 0), (std::vector<int>{0, 10}));
    EXPECT_EQ(samples("Trend", 1), (std::vector<int>{0, 20}));
}

TEST_F(RefreshTest, GateKeepsEveryWidgetAndTheHiddenDashboardAsTheyAre)
{
    item("Float", QString());
    variable("V", "1");
    build();
    panel->hide();
    cover->show();
    state.PanelReady = true;
    set("V", "9");
    // Each entry closes one gate when called with true and reopens it with false. A closed gate
    // alone must keep the value box empty and the covered dashboard hidden.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> gates = {
        {"stop marker", [this](bool on) { timer->setTag(on ? tag::Stopped : tag::Running); }},
        {"busy mark", [this](bool on) { state.DesignMode = on; }},
        {"panel busy", [this](bool on) { state.PanelBusy = on ? 1 : 0; }},
        {"editor open", [this](bool on) { editorOpen = on; }},
        {"run halted", [this](bool on) { state.RuntimeHalted = on; }},
    };
    for (const auto& [name, close] : gates) {
        SCOPED_TRACE(name);
        close(true);
        pass();
        EXPECT_EQ(boxText(), QString());
        EXPECT_TRUE(panel->isHidden());
        close(false);
    }
    // With every gate open, one pass writes "9 ", swaps the cover for the panel and leaves
    // DesignMode false.
    pass();
    EXPECT_EQ(boxText(), QStringLiteral("9 "));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(cover->isHidden());
    EXPECT_FALSE(state.DesignMode);
}

TEST_F(RefreshTest, PassSetsPanelReadyButRevealsOnlyAfterItWasSet)
{
    item("Float", QString());
    variable("V", "1");
    build();
    panel->hide();
    state.PanelReady = false;
    // Reveal depends on PanelReady being true when a pass starts: this pass only sets it, and the
    // next pass shows the panel.
    pass();
    EXPECT_TRUE(panel->isHidden()) << "the pass that sets PanelReady does not reveal";
    EXPECT_TRUE(state.PanelReady);
    pass();
    EXPECT_FALSE(panel->isHidden());
}

TEST_F(RefreshTest, StopMarkerEndsThePassBetweenRecords)
{
    item("Float", QString());
    item("Float", QString());
    variable("V", "3");
    build();
    // The first write to box 1 sets the stop marker. The pass checks the marker before record 2,
    // so box 2 stays empty while DesignMode is still released and PanelReady set.
    QObject::connect(widget<QLineEdit>("ItemTagData1"), &QLineEdit::textChanged, [this] { timer->setTag(tag::Stopped); });
    pass();
    EXPECT_EQ(boxText(1), QStringLiteral("3 "));
    EXPECT_EQ(boxText(2), QString());
    EXPECT_FALSE(state.DesignMode);
    EXPECT_TRUE(state.PanelReady);
}

TEST_F(RefreshTest, RecordThatFailsIsLoggedOnceAndThePassGoesOn)
{
    QTemporaryDir logDir;
    FileLog::open(logDir.path() + QLatin1Char('/'), QStringLiteral("test"));
    item("Float", QString());
    item("Float", QString());
    variable("V", "3");
    build();
    // Record 0 fails in both passes, yet the log gets a single "Value refresh" entry and record 1
    // is still written.
    host->bindings[0].ValueIndex = 999; // an index the value list no longer has
    pass();
    pass();
    FileLog::close();
    EXPECT_EQ(boxText(2), QStringLiteral("3 "));
    EXPECT_FALSE(state.DesignMode) << "the busy mark is released";
    QFile log(logDir.filePath(QStringLiteral("LOG/test.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("Value refresh")), 1);
}

TEST_F(RefreshTest, NewsTickerFollowsMyNewsExceptZero)
{
    QLabel ticker;
    ticker.setText(QStringLiteral("old"));
    host->newsTicker = &ticker;
    // MyNews "0" never replaces the ticker text, with the ticker switched either off or on.
    variable("MyNews", "0");
    build();
    pass();
    EXPECT_EQ(ticker.text(), QStringLiteral("old")) << "ticker switched off";
    showNewsTicker = true;
    pass();
    EXPECT_EQ(ticker.text(), QStringLiteral("old"));
    set("MyNews", "Shift change at 14:00");
    pass();
    EXPECT_EQ(ticker.text(), QStringLiteral("Shift change at 14:00"));
}

TEST_F(RefreshTest, UnchangedValuesLeaveTheWidgetsUntouched)
{
    item("Float", QStringLiteral("0.0"), "Progress Bar");
    variable("V", "5");
    build();
    pass();
    auto* box = widget<QLineEdit>("ItemTagData1");
    auto* bar = widget<ProgressBar>("Gauge1");
    int textWrites = 0, hides = 0;
    QObject::connect(box, &QLineEdit::textChanged, [&] { ++textWrites; });
    // Counts Hide events on the bar. The window is shown first, so that hiding the bar produces
    // such an event.
    struct HideCounter : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide) ++*n;
            return false;
        }
    } counter;
    counter.n = &hides;
    bar->installEventFilter(&counter);
    window->show();
    // Three passes with the same value cause no text write and no hide. A new value then causes
    // exactly one write.
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(textWrites, 0);
    EXPECT_EQ(hides, 0);
    set("V", "6");
    pass();
    EXPECT_EQ(textWrites, 1);
    EXPECT_EQ(box->text(), QStringLiteral("6.0 "));
}

} // namespace
} // namespace qr::test
