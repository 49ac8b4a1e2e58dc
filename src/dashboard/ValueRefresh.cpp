/*
 * Carries the current variable values into the panel's widgets once per timer tick.
 * TimerShowValTimer guards each pass: the main window uses the run state's DesignMode as a busy
 * mark, and a pop-up uses the host's own busy flag. refreshRecords then walks the bindings in
 * order, and a Pass dispatches each one on its RefreshClass to text, date-time, state or number
 * handling. Parsed results are memoised per binding by value text. Every widget write first
 * compares with what is shown and enters the RepaintBatch, which repaints when the Pass ends.
 */
#include "dashboard/ValueRefresh.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "text/DateOrderRule.h"
#include "dashboard/LabelPass.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RepaintBatch.h"
#include "dashboard/WidgetLook.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/SmoothGauge.h"
#include "widgets/StripChart.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"
#include "widgets/ValueRange.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <limits>

namespace qr {

// Example: "12.5" gives 12.5, while "12.5 " gives 0.
double refreshNumber(const QString& v)
{
    // The reading allows trailing blanks; this one does not.
    if (v.isEmpty() || v.back() == u' ') return 0;
    double x = 0;
    return TryStrToFloat(v, x) ? x : 0;
}

// Values at or below -2147483649 give the int minimum, and so does NaN, because both tests are
// written negated; values at or above 2147483648 give the maximum. Rounding can still leave the
// range: 2147483647.7 formats as 2147483648 and is clamped to the maximum. Text that fails to
// parse gives 0.
int refreshWholeNumber(double x)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (!(x > lo - 1)) return std::numeric_limits<int>::min();
    if (!(x < hi + 1)) return std::numeric_limits<int>::max();
    qint64 n = 0;
    if (!TryStrToInt64(FormatFloat(QStringLiteral("#0"), x), n)) return 0;
    return int(qBound(qint64(std::numeric_limits<int>::min()), n, qint64(std::numeric_limits<int>::max())));
}

namespace {

// True when shown is text followed by one blank.
bool showsWithBlank(const QString& shown, const QString& text)
{
    // Example: the text "12" matches the shown "12 " and nothing else.
    return shown.size() == text.size() + 1 && shown.back() == u' ' && QStringView(shown).left(text.size()) == text;
}

// Writes text and a blank into the value box or label at the output index,
// when it shows something else. Any other widget there is left alone.
void show(RepaintBatch& batch, QObject* output, const QString& text)
{
    // Writing only on a difference keeps unchanged widgets out of the batch, and each widget is
    // held before its text changes.
    if (auto* box = qobject_cast<QLineEdit*>(output)) {
        if (!showsWithBlank(box->text(), text)) {
            batch.hold(box);
            box->setText(text + QLatin1Char(' '));
        }
    } else if (auto* label = qobject_cast<QLabel*>(output)) {
        if (!showsWithBlank(label->text(), text)) {
            batch.hold(label);
            setLabelCaption(label, text + QLatin1Char(' '));
        }
    }
}

// The same for a text that already ends with its blank.
void showShown(RepaintBatch& batch, QObject* output, const QString& shown)
{
    if (auto* box = qobject_cast<QLineEdit*>(output)) {
        if (box->text() != shown) {
            batch.hold(box);
            box->setText(shown);
        }
    } else if (auto* label = qobject_cast<QLabel*>(output)) {
        if (label->text() != shown) {
            batch.hold(label);
            setLabelCaption(label, shown);
        }
    }
}

// Takes references to the component list and the run state at construction, so host.components and
// host.state must be set. m_batch is declared last, so it is destroyed first when the pass ends.
class Pass {
public:
    explicit Pass(PanelHost& host)
        : m_host(host), m_list(*host.components), m_state(*host.state), m_popUp(host.isPopUp()), m_batch(host.surface)
    {
    }

    void record(WidgetBinding& r)
    {
        // refreshRecords has already checked ValueIndex against the value count.
        const QString& v = m_host.registry->CurrentValues.entry(r.ValueIndex).value;
        switch (r.Class) {
        case RefreshClass::Text: show(m_batch, m_list.at(r.OutputComponent), v); break;
        // Clock values are parsed as date-times only on a pop-up; the main window shows the text
        // as it is.
        case RefreshClass::Clock:
            if (m_popUp) dateTime(r, v);
            else show(m_batch, m_list.at(r.OutputComponent), v);
            break;
        case RefreshClass::DateTime: dateTime(r, v); break;
        case RefreshClass::State: state(r, v); break;
        case RefreshClass::Number: number(r, v); break;
        case RefreshClass::None: break;
        }
    }

private:
    void dateTime(WidgetBinding& r, const QString& v)
    {
        // Without a format, the raw text is shown.
        if (r.TagDataFormat.isEmpty()) {
            show(m_batch, m_list.at(r.OutputComponent), v);
            return;
        }
        // The memo is keyed by the value text, so parsing and formatting run only when that text
        // changes; a memoised date leaves x and n at 0.
        RefreshMemo& m = r.memo;
        if (!(m.valid && m.value == v)) {
            const double now = Clock::instance().now();
            // A pop-up window reads with the program's own settings
            // ("yyyy-mm-dd", "-" and ":"); the main window by the date's order.
            const std::optional<double> when = m_popUp ? TryStrToDateTime(v, DateReading{}, now) : readDateByOrderRule(v, now);
            const QString shown = FormatDateTime(r.TagDataFormat, when.value_or(now)) + QLatin1Char(' ');
            if (!when) { // the current moment: not worth remembering
                showShown(m_batch, m_list.at(r.OutputComponent), shown);
                return;
            }
            m = RefreshMemo{true, v, 0, 0, shown};
        }
        showShown(m_batch, m_list.at(r.OutputComponent), m.shown);
    }

    void state(WidgetBinding& r, const QString& v)
    {
        // Only "0" counts as off. The switch turns TopRight for any other text, while the radio is
        // repainted only for exactly "0" or "1". Example: "2" moves the switch to TopRight and
        // leaves the radio's colour alone.
        const bool off = v == QLatin1String("0");
        if (r.EnableGauge && r.Gauge == GaugeKind::ToggleSwitch) {
            if (auto* s = qobject_cast<ToggleSwitch*>(m_list.at(r.GaugeComponent))) {
                m_batch.hold(s);
                s->setStyle(off ? ToggleSwitch::BottomLeft : ToggleSwitch::TopRight);
            }
        }
        if (r.EnableOutput && (off || v == QLatin1String("1"))) {
            if (auto* radio = qobject_cast<QRadioButton*>(m_list.at(r.OutputComponent))) {
                // Off shows ColorOrChannel and on shows BackgroundColor; the toggle reads this
                // colour back to choose the value it writes.
                const qint64 color = off ? r.ColorOrChannel : r.BackgroundColor;
                if (colorOf(radio) != color) {
                    m_batch.hold(radio);
                    setColor(radio, color);
                }
            }
        }
    }

    void number(WidgetBinding& r, const QString& v)
    {
        RefreshMemo& m = r.memo;
        // Parsing, rounding and formatting run only when the value text changes. Charting, the
        // gauge and the output run on every pass, and the gauge and output compare before they
        // write.
        if (!(m.valid && m.value == v)) {
            m.valid = true;
            m.value = v;
            m.x = refreshNumber(v);
            m.n = refreshWholeNumber(m.x);
            m.shown.clear();
            if (r.EnableOutput)
                m.shown = (r.TagDataFormat.isEmpty() ? FloatToStr(m.x) : FormatFloat(r.TagDataFormat, m.x)) + QLatin1Char(' ');
        }
        // A pop-up window adds strip-chart points whenever they are due.
        if (r.EnableCharting && (m_popUp || m_state.ChartFeedReady)) chart(r, m.n);
        if (r.EnableGauge) gauge(r, m.x, m.n);
        if (r.EnableOutput) showShown(m_batch, m_list.at(r.OutputComponent), m.shown);
    }

    void chart(WidgetBinding& r, int n)
    {
        // With an interval, a point is taken only once more than ChartInterval ms have passed.
        // Example: with the last point at 5000 and an interval of 1000, now at 6000 is skipped and
        // 6001 adds a point. Without an interval, LastChartPoint holds the last sample, and only a
        // change of n adds a point.
        if (r.ChartInterval != 0) {
            const qint64 now = Clock::instance().monotonicMs();
            if (r.ChartPointTaken && now - r.LastChartPoint <= r.ChartInterval) return;
            r.LastChartPoint = now;
            r.ChartPointTaken = true;
        } else {
            if (n == r.LastChartPoint) return;
            r.LastChartPoint = n;
        }
        if (auto* scope = qobject_cast<StripChart*>(m_list.at(r.ChartComponent))) {
            m_batch.hold(scope);
            // An empty GaugeType sends the sample to channel 0; otherwise it goes to
            // ColorOrChannel.
            scope->addSample(r.GaugeType.isEmpty() ? 0 : r.ColorOrChannel, n);
        }
    }

    void gauge(WidgetBinding& r, double x, int n)
    {
        QObject* g = m_list.at(r.GaugeComponent);
        switch (r.Gauge) {
        case GaugeKind::ProgressBar:
            if (auto* bar = qobject_cast<ProgressBar*>(g)) {
                // The bar keeps its position on its scale; compare with where n lands.
                // A new position repaints the bar in place; a bar written to is shown.
                if (bar->position() != clampToScale(n, bar->minValue(), bar->maxValue())) {
                    m_batch.hold(bar);
                    bar->setPosition(n);
                    if (bar->isHidden()) bar->show();
                }
            }
            break;
        case GaugeKind::CircleBar:
            if (auto* wheel = qobject_cast<ProgressWheel*>(g))
                if (wheel->position() != n) {
                    m_batch.hold(wheel);
                    wheel->setPosition(n);
                }
            break;
        case GaugeKind::AnalogBar:
            if (auto* analog = qobject_cast<AnalogGauge*>(g))
                if (analog->position() != double(float(n))) {
                    m_batch.hold(analog);
                    analog->setPosition(double(float(n)));
                }
            break;
        case GaugeKind::Compass:
            if (auto* compass = qobject_cast<AngularMeter*>(g))
                if (compass->position() != n) {
                    m_batch.hold(compass);
                    compass->setPosition(n);
                }
            break;
        case GaugeKind::TrackBar:
            if (auto* track = qobject_cast<TrackBar*>(g))
                if (track->position() != n) {
                    m_batch.hold(track);
                    track->setPosition(n);
                }
            break;
        case GaugeKind::GaugeBar:
            if (auto* smooth = qobject_cast<SmoothGauge*>(g))
                if (smooth->value() != x) {
                    m_batch.hold(smooth);
                    smooth->setValue(x);
                }
            break;
        case GaugeKind::ToggleSwitch:
        // Toggle switches are driven by state(), not here.
        case GaugeKind::None: break;
        }
    }

    PanelHost& m_host;
    const ComponentList& m_list;
    RunState& m_state;
    const bool m_popUp;
    // The widgets the pass writes repaint together when it ends.
    RepaintBatch m_batch;
};

void newsTicker(PanelHost& host)
{
    // The ticker is fed from the variable MyNews, and a value of "0" leaves the current text. The
    // text is set through the widget's "text" property.
    if (!host.newsTicker || !(host.showNewsTicker && host.showNewsTicker())) return;
    const int i = host.registry->indexOf(QStringLiteral("MyNews"));
    if (i < 0) return;
    const QString news = host.registry->IsiData(i);
    if (news != QLatin1String("0") && host.newsTicker->property("text").toString() != news)
        host.newsTicker->setProperty("text", news);
}

// One file-log line per record and kind of failure; the pass goes on.
void logOnce(PanelHost& host, int record, const char* kind, const QString& message)
{
    // Example: record 7 failing with an exception of class name X gets the key "7/X"; a different
    // kind on the same record logs again.
    const QString key = QString::number(record) + QLatin1Char('/') + QLatin1String(kind);
    if (host.loggedFailures.contains(key)) return;
    host.loggedFailures.insert(key);
    FileLog::write(QStringLiteral("Value refresh: record %1 (%2): %3").arg(record).arg(host.bindings[size_t(record)].Notes, message));
}

// The records of one pass; a failing record is logged once and the pass
// goes on with the next.
void refreshRecords(PanelHost& host, const std::function<bool()>& stopped)
{
    // A negative ValueIndex means no value, and the binding is skipped. An index at or past the
    // value count is thrown as a list-index error, so it is logged like any other failure. The
    // stop test runs after every binding, skipped ones included.
    if (!host.registry) return;
    Pass pass(host);
    const int valueCount = host.registry->CurrentValues.count();
    for (size_t i = 0; i < host.bindings.size(); ++i) {
        WidgetBinding& r = host.bindings[i];
        if (r.ValueIndex >= 0) {
            try {
                if (r.ValueIndex >= valueCount) throw listIndexError(r.ValueIndex);
                pass.record(r);
            } catch (const AppException& e) {
                logOnce(host, int(i), qPrintable(e.className()), e.message());
            } catch (const std::exception& e) {
                logOnce(host, int(i), "Exception", QString::fromLocal8Bit(e.what()));
            }
        }
        if (stopped && stopped()) break;
    }
}

// A pop-up window's pass: guarded only by its own busy mark, which is
// released however the pass ends.
void popUpPass(PanelHost& host)
{
    // A pass already running, or a missing run state, returns at once, because Pass needs the
    // state.
    if (host.busy || !host.state) return;
    host.busy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{host.busy};
    // The stop function is empty, so a pop-up pass always runs to the end.
    refreshRecords(host, {});
}

} // namespace

void TimerShowValTimer(PanelHost& host)
{
    if (host.isPopUp()) return popUpPass(host);
    RunState& st = *host.state;
    MarkedTimer* timer = host.refreshTimer;
    auto stopped = [timer] { return timer && timer->tag() == tag::Stopped; };

    // DesignMode also serves as the busy mark set below, so a call that arrives during a pass
    // returns here.
    if (stopped() || st.DesignMode || st.PanelBusy == 1 || host.isEditorOpen() || st.RuntimeHalted) return;

    // PassEnd sets PanelReady at the end of every pass. So a panel that is hidden while PanelReady
    // holds is shown at the start of the next pass, with the cover hidden and the panel raised.
    if (st.PanelReady && host.panel && host.panel->isHidden()) {
        host.panel->show();
        if (host.cover) host.cover->hide();
        host.panel->raise();
        host.panel->update();
    }

    // The busy mark; the end of the pass runs however the pass ends.
    st.DesignMode = true;
    // Declared after DesignMode is set, so its destructor clears the mark on every exit, including
    // the early return without a registry.
    struct PassEnd {
        RunState& st;
        ~PassEnd()
        {
            st.PanelReady = true;
            st.DesignMode = false;
        }
    } end{st};

    if (!host.registry) return;
    newsTicker(host);
    refreshRecords(host, stopped);
}

} // namespace qr
