/*
 * A window that charts and lists one variable's history, one stacked page per view: this hour, a
 * picked day, hourly or daily statistics, alarm rows, a raw chart, maintenance rows and a map. The
 * variable list is read once off the main thread; after that, each button reads its period through
 * m_reads and shows the answer on the main thread. Each kind of read takes a number from its own
 * counter (m_hourRead, m_dayRead, m_statsRead, m_alarmRead), and an answer is shown only while its
 * number is still the latest, so a later click wins over a slower earlier read. ChartTag records
 * which chart was filled last, so picking another variable re-reads that page. Timer1 ticks each
 * second to add new rows to this hour's chart while Auto Refresh is checked. Clicks made before
 * the list arrives are kept and run once it lands.
 */
#include "history/viewers/TForm14.h"

#include "common/AppException.h"
#include "history/viewers/TForm25.h"
#include "history/viewers/TimePeriodAxis.h"
#include "history/viewers/ValueRangeAxis.h"
#include "platform/AlarmBanner.h"
#include "platform/ClickFilter.h"
#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberText.h"
#include "widgets/OddRowTint.h"
#include "widgets/web/WebView.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QValueAxis>
#include <QVBoxLayout>
#include <utility>

namespace qr {

namespace {

// Counts the windows opened, so each window's read connection gets its own name: the third window
// reads on "Form14.MyDataLog.3".
int windowCount = 0;

// A limit text that is set: not empty and its number not 0 (a text that
// is no number counts as not set).
bool limitSet(const QLineEdit* e, double& value)
{
    value = 0;
    const QString t = e->text().trimmed();
    if (t.isEmpty() || !TryStrToFloat(t, value)) return false;
    // A typed 0 counts as not set, so it is never a limit and leaves that end of the axis to
    // applyAxis's automatic rule.
    return value != 0;
}

QPushButton* button(const QString& caption, QWidget* parent, std::function<void()> action)
{
    auto* b = new QPushButton(caption, parent);
    // The action is copied into the slot and run through guarded on each click; the connection's
    // context is parent, so the slot ends with that widget.
    QObject::connect(b, &QPushButton::clicked, parent, [action] { guarded(action); });
    return b;
}

} // namespace

TForm14* TForm14::open(const ViewerHost& host, QWidget* parent)
{
    // The count is raised before use, so the first window is numbered 1.
    const QString name = QStringLiteral("Form14.MyDataLog.%1").arg(++windowCount);
    auto* w = new TForm14(host, name, parent);
    const QDate today = fromDayCount(Clock::instance().now()).date();
    w->DateTimePicker1->setDate(today);
    w->DateTimePicker2->setTime(QTime(0, 0, 0));
    w->DateTimePicker3->setTime(QTime(23, 59, 59, 999));
    // Day 1 of today's month: the statistics, alarm and maintenance periods run from it to today.
    const QDate first(today.year(), today.month(), 1);
    for (QDateEdit* d : {w->DateTimePicker4, w->DateTimePicker6, w->DateTimePicker8}) d->setDate(first);
    for (QDateEdit* d : {w->DateTimePicker5, w->DateTimePicker7, w->DateTimePicker9}) d->setDate(today);
    w->DateTimePicker10->setTime(QTime(0, 0));
    w->DateTimePicker11->setTime(QTime(23, 59, 59));
    w->Timer1.stop();
    // The axes show their periods before any data arrives.
    w->showPickedPeriods();
    w->Pages->setCurrentIndex(PageHour);
    w->show();
    // The variables, off the main thread: a window whose list cannot be
    // read closes again, the banner saying why.
    w->m_reads.read(
        *host.history, [w](const QSqlDatabase& db) -> HistoryReads::Answer {
            std::vector<viewers::TagItemRow> items = viewers::readTagItems(db);
            // The items are moved into the answer rather than copied; listed copies them once more
            // into m_items.
            return [w, items = std::move(items)] { guarded([&] { w->listed(items); }); };
        },
        [w](const QString&) {
            // The banner is optional, so it is checked before use. A window without its variable
            // list cannot serve any page, so it closes.
            if (w->m_host.banner) w->m_host.banner->showLinkError(ReadFailureLine);
            w->close();
        });
    return w;
}

// Returns true, and keeps the click, when the variable list has not arrived yet; listed runs the
// kept click. Each call overwrites m_afterList, so only the last click made while waiting
// survives.
bool TForm14::waitsForList(void (TForm14::*click)())
{
    if (m_listed) return false;
    // the operator's click is served as soon as there is a variable to
    // serve it for; meanwhile the window shows the busy cursor
    m_afterList = click;
    return true;
}

void TForm14::listed(const std::vector<viewers::TagItemRow>& items)
{
    m_listed = true;
    m_items = items;
    for (const auto& item : m_items) ItemPicker->addItem(item.ItemName, item.ID);
    // The first variable becomes current; an empty list leaves none, and the page handlers return
    // early when current() is null.
    m_current = m_items.empty() ? -1 : 0;
    if (const auto* c = current()) {
        eMin->setText(c->Minimum);
        eMax->setText(c->Maximum);
    }
    // The kept click is read and cleared in one step, so it runs at most once.
    const auto clicked = std::exchange(m_afterList, nullptr);
    // A map request that came in while the list was being read wins over any kept click and over
    // the hour chart.
    if (m_mapVariable) {
        const int id = *m_mapVariable;
        m_mapVariable.reset();
        showVariableMap(id);
        return;
    }
    // the chart of this hour from the first look, unless the operator asked
    // for another page meanwhile; a read that fails says so on the banner
    // and leaves the page with its empty period
    (this->*(clicked ? clicked : &TForm14::Button2Click))();
}

void TForm14::showPickedPeriods()
{
    const QDateTime now = fromDayCount(Clock::instance().now());
    // Chart 0 always spans the current clock hour, whatever the pickers hold.
    showTimePeriod(Chart[0], viewers::hourStart(now), viewers::hourEnd(now));
    showTimePeriod(Chart[1], viewers::pickedDateTime(DateTimePicker1->date(), DateTimePicker2->time()),
                   viewers::pickedDateTime(DateTimePicker1->date(), DateTimePicker3->time()));
    // The month axis ends one second past midnight of the last picked day.
    showTimePeriod(Chart[3], QDateTime(DateTimePicker4->date(), QTime(0, 0)),
                   QDateTime(DateTimePicker5->date(), QTime(0, 0)).addSecs(1));
    showTimePeriod(Chart[5], maintenanceFrom(), maintenanceTo());
}

TForm14::TForm14(const ViewerHost& host, const QString& connection, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_reads(this, connection)
{
    setObjectName(QStringLiteral("Form14"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The cursor shows busy while any read is under way.
    m_reads.onBusy([this](bool reading) {
        if (reading) setCursor(Qt::BusyCursor);
        else unsetCursor();
    });
    // A tick each 1000 ms; Timer1Timer stops the timer and starts it again only after its read
    // answers.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    build();
    // Runs after build, so the grids it applies to exist.
    keepColumnTitlesWholeIn(this);
    // Takes the host's area when one is given, else a fixed 1200×700.
    if (m_host.area.isValid()) setGeometry(m_host.area);
    else resize(1200, 700);
}

TForm14::~TForm14()
{
    Timer1.stop();
    MyTagLog.clear();
    MyViewLog.clear();
}

// Null when no variable is current: before the list arrives, or when the list is empty.
const viewers::TagItemRow* TForm14::current() const
{
    return m_current >= 0 && m_current < int(m_items.size()) ? &m_items[std::size_t(m_current)] : nullptr;
}

void TForm14::readFailed(const QString& error)
{
    // The error text is dropped: the banner shows one fixed line for every failed read.
    Q_UNUSED(error);
    if (m_host.banner) m_host.banner->showLinkError(ReadFailureLine);
}

// Builds a 260-pixel side panel with the variable picker, axis limits, period pickers and one
// button per page, beside the stack of pages. Pages are added in the order chart 0, 1, 2, 3, the
// alarm page, chart 5, maintenance, then the map; the Page indexes used with setCurrentIndex must
// follow that order.
void TForm14::build()
{
    setWindowTitle(QStringLiteral("View Data Log"));
    auto* root = new QHBoxLayout(this);
    auto* side = new QWidget(this);
    side->setFixedWidth(260);
    auto* s = new QVBoxLayout(side);
    ItemPicker = new QComboBox(side);
    // activated is emitted only when the operator picks an item, so the setCurrentIndex inside
    // selectVariable does not call it back.
    connect(ItemPicker, &QComboBox::activated, this, [this](int i) { guarded([this, i] { selectVariable(i); }); });
    s->addWidget(ItemPicker);
    auto* limits = new QHBoxLayout;
    eMin = new QLineEdit(side);
    eMax = new QLineEdit(side);
    limits->addWidget(new QLabel(QStringLiteral("Min"), side));
    limits->addWidget(eMin);
    limits->addWidget(new QLabel(QStringLiteral("Max"), side));
    limits->addWidget(eMax);
    s->addLayout(limits);

    auto date = [side] {
        auto* d = new QDateEdit(side);
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    auto time = [side] {
        auto* t = new QTimeEdit(side);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    CheckBox1 = new QCheckBox(QStringLiteral("Auto Refresh"), side);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { guarded([this] { CheckBox1Click(); }); });
    // Each "Update Chart" button serves its own page: this one the hour chart, the next one the
    // day chart, the third one the statistics.
    s->addWidget(button(QStringLiteral("Update Chart"), side, [this] { Button2Click(); }));
    s->addWidget(CheckBox1);
    DateTimePicker1 = date();
    DateTimePicker2 = time();
    DateTimePicker3 = time();
    s->addWidget(DateTimePicker1);
    s->addWidget(DateTimePicker2);
    s->addWidget(DateTimePicker3);
    s->addWidget(button(QStringLiteral("Update Chart"), side, [this] { bsSkinButton1Click(); }));
    DateTimePicker4 = date();
    DateTimePicker5 = date();
    s->addWidget(DateTimePicker4);
    s->addWidget(DateTimePicker5);
    CbMax = new QCheckBox(QStringLiteral("Maximum Data"), side);
    CbAvg = new QCheckBox(QStringLiteral("Average Data"), side);
    CbMin = new QCheckBox(QStringLiteral("Minimum Data"), side);
    CbAvg->setChecked(true);
    s->addWidget(CbMax);
    s->addWidget(CbAvg);
    s->addWidget(CbMin);
    s->addWidget(button(QStringLiteral("Update Chart"), side, [this] { bsSkinButton2Click(); }));
    DateTimePicker6 = date();
    DateTimePicker7 = date();
    s->addWidget(DateTimePicker6);
    s->addWidget(DateTimePicker7);
    s->addWidget(button(QStringLiteral("Show Data"), side, [this] { bsSkinButton4Click(); }));
    s->addWidget(button(QStringLiteral("Data Log Maintenance"), side, [this] { bsSkinButton5Click(); }));
    s->addWidget(button(QStringLiteral("Open Street Map"), side, [this] { Label2Click(); }));
    s->addWidget(button(QStringLiteral("View Data Event Log"), side, [this] { bsSkinButton8Click(); }));
    s->addWidget(button(QStringLiteral("Back To Quantrove"), side, [this] { close(); }));
    s->addStretch();
    root->addWidget(side);

    Pages = new QStackedWidget(this);
    Pages->addWidget(buildChartPage(0, QStringLiteral("hh:mm:ss"), false));
    Pages->addWidget(buildChartPage(1, QStringLiteral("hh:mm:ss"), false));
    // Chart 2 holds the hours of one day: a value axis from 0 to 23 with whole-number labels
    // instead of a time axis.
    Pages->addWidget(buildChartPage(2, {}, true));
    Pages->addWidget(buildChartPage(3, QStringLiteral("dd-MM-yyyy"), true));
    Pages->addWidget(buildAlarmPage());
    Pages->addWidget(buildChartPage(5, QStringLiteral("dd-MM-yyyy hh:mm"), false));
    Pages->addWidget(buildMaintenancePage());
    OpenMap = new WebView(this);
    OpenMap->setObjectName(QStringLiteral("OpenMap"));
    OpenMap->SetUserAgent(WebView::DashboardUserAgent);
    Pages->addWidget(OpenMap);
    root->addWidget(Pages, 1);
}

// Creates chart number `chart`, keeps it in Chart[chart], and gives it a time or hour axis.
// Statistics charts get three lines kept at index chart − 2 (0 for chart 2, 1 for chart 3) and a
// visible legend; every other chart gets one line in Series[chart].
QWidget* TForm14::buildChartPage(int chart, const QString& timeFormat, bool stats)
{
    auto* chartObject = new QChart;
    Chart[chart] = chartObject;
    chartObject->legend()->setVisible(stats);
    QAbstractAxis* x = nullptr;
    if (timeFormat.isEmpty()) {
        auto* v = new QValueAxis;
        v->setRange(0, 23);
        v->setLabelFormat(QStringLiteral("%d"));
        x = v;
    } else {
        auto* t = new QDateTimeAxis;
        t->setFormat(timeFormat);
        x = t;
    }
    auto* y = new QValueAxis;
    chartObject->addAxis(x, Qt::AlignBottom);
    chartObject->addAxis(y, Qt::AlignLeft);
    // Each series is added to the chart before it is attached to the axes, the order Qt Charts
    // requires for attachAxis.
    auto add = [&](const QString& name, const QColor& colour) {
        auto* s = new QLineSeries;
        s->setName(name);
        s->setColor(colour);
        chartObject->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        return s;
    };
    if (stats) {
        const int i = chart - 2;
        LineMax[i] = add(QStringLiteral("LineMax"), Qt::red);
        LineAvg[i] = add(QStringLiteral("LineAvg"), Qt::blue);
        LineMin[i] = add(QStringLiteral("LineMin"), Qt::green);
    } else {
        Series[chart] = add(QStringLiteral("Series1"), QColor(0, 90, 200));
    }
    auto* view = new QChartView(chartObject, this);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

QWidget* TForm14::buildAlarmPage()
{
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    LbAlarmHeading = new QLabel(page);
    l->addWidget(LbAlarmHeading);
    auto* shown = new DisplayTextModel(page);
    // The grid reads MyViewLog through a DisplayTextModel owned by the page; the rows themselves
    // stay in MyViewLog.
    shown->setSourceModel(&MyViewLog);
    AlarmGrid = new QTableView(page);
    AlarmGrid->setModel(shown);
    AlarmGrid->setColumnHidden(6, true);
    AlarmGrid->verticalHeader()->hide();
    AlarmGrid->setColumnWidth(2, 360);
    l->addWidget(AlarmGrid, 1);
    l->addWidget(button(QStringLiteral("Export Data To MS Excel"), page, [this] { Button5Click(); }));
    return page;
}

// Builds the maintenance page: the period pickers with Request and line-chart buttons, the raw-row
// grid, and a summary column whose From, To, Minimum and Maximum values can be clicked to reach
// their rows.
QWidget* TForm14::buildMaintenancePage()
{
    auto* page = new QWidget(this);
    auto* l = new QGridLayout(page);
    auto date = [page] {
        auto* d = new QDateEdit(page);
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    auto time = [page] {
        auto* t = new QTimeEdit(page);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    DateTimePicker8 = date();
    DateTimePicker10 = time();
    DateTimePicker9 = date();
    DateTimePicker11 = time();
    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{DateTimePicker8, DateTimePicker10, DateTimePicker9, DateTimePicker11})
        period->addWidget(w);
    period->addWidget(button(QStringLiteral("Request"), page, [this] { Button1Click(); }));
    period->addWidget(button(QStringLiteral("View Line Chart"), page, [this] { Button8Click(); }));
    l->addLayout(period, 0, 0, 1, 2);

    auto* shown = new DisplayTextModel(page);
    shown->setSourceModel(&MyTagLog);
    RawGrid = new QTableView(page);
    RawGrid->setModel(shown);
    RawGrid->setColumnHidden(0, true);
    RawGrid->setColumnHidden(1, true);
    RawGrid->setColumnWidth(2, 200);
    RawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    tintOddRows(*RawGrid, QColor(204, 252, 242));
    l->addWidget(RawGrid, 1, 0);

    auto* summary = new QWidget(page);
    auto* sl = new QVBoxLayout(summary);
    const QStringList labels{"Total Record", "From DateTime", "To DateTime", "Minimum", "Maximum", "Average"};
    for (int i = 0; i < 6; ++i) {
        sl->addWidget(new QLabel(labels[i], summary));
        LbSummary[i] = new QLabel(summary);
        sl->addWidget(LbSummary[i]);
        // DBText9 sits under the Minimum value (i is 3) and DBText10 under the Maximum value (i is
        // 4).
        if (i == 3) sl->addWidget(DBText9 = new QLabel(summary));
        if (i == 4) sl->addWidget(DBText10 = new QLabel(summary));
    }
    // the values that lead to their rows
    const std::pair<QLabel*, void (TForm14::*)()> links[] = {{LbSummary[1], &TForm14::DBText4Click},
                                                            {LbSummary[2], &TForm14::DBText5Click},
                                                            {DBText9, &TForm14::DBText9Click},
                                                            {DBText10, &TForm14::DBText10Click}};
    for (const auto& [label, handler] : links) {
        label->setCursor(Qt::PointingHandCursor);
        label->setStyleSheet(QStringLiteral("color: navy; text-decoration: underline;"));
        // The handler is captured by a new name because a structured binding cannot be captured by
        // name before C++20.
        onClick(label, [this, h = handler] { (this->*h)(); });
    }
    sl->addWidget(button(QStringLiteral("Delete All Of This Record"), summary, [this] { Button3Click(); }));
    sl->addWidget(button(QStringLiteral("Delete Selected Record"), summary,
                         [this] { Button6Click(RawGrid->currentIndex().isValid() ? RawGrid->currentIndex().row() : -1); }));
    sl->addWidget(button(QStringLiteral("Export Data To MS Excel"), summary, [this] { Button4Click(); }));
    sl->addStretch();
    l->addWidget(summary, 1, 1);
    return page;
}

// Makes the variable at index current and re-reads the page on show. A chart page is re-read only
// when its chart was the last one filled (its ChartTag is 1); the alarm and maintenance pages are
// always re-read. An index outside the list is ignored.
void TForm14::selectVariable(int index)
{
    if (index < 0 || index >= int(m_items.size())) return;
    if (CheckBox1->isChecked()) {
        // With Auto Refresh on, Timer1Tag 1 makes any further tick return at once, until
        // Button2Click sets it back to 0.
        Timer1Tag = 1;
        Timer1.stop();
    }
    m_current = index;
    if (ItemPicker->currentIndex() != index) ItemPicker->setCurrentIndex(index);
    const auto* c = current();
    // c is not null here, since the index was checked against the list.
    eMin->setText(c->Minimum);
    eMax->setText(c->Maximum);
    switch (Pages->currentIndex()) {
    case PageHour: if (ChartTag[0] == 1) Button2Click(); break;
    case PageDay: if (ChartTag[1] == 1) bsSkinButton1Click(); break;
    case PageHourStats: if (ChartTag[2] == 1) bsSkinButton2Click(); break;
    // The day-statistics page re-reads through the same handler as the hour statistics; that
    // handler picks the page from the dates.
    case PageDayStats: if (ChartTag[3] == 1) bsSkinButton2Click(); break;
    case PageRawChart: if (ChartTag[5] == 1) Button8Click(); break;
    case PageAlarm: bsSkinButton4Click(); break;
    case PageMaintenance: Button1Click(); break;
    default: break;
    }
}

// Sets chart's value axis from the limits in eMin and eMax, or from the data where they are not
// set. On the hour page a set maximum without a minimum gives 0 as the floor: eMax 100 shows 0 to
// 100; on other pages the data minimum is the floor. An empty or reversed range is widened: eMax 5
// with a data minimum of 8 shows 8 to 9.
void TForm14::applyAxis(int chart, double dataMin, double dataMax, bool hourPage)
{
    // the value-axis rule: limits from eMax and eMin when set, else automatic
    double max = 0, min = 0, vMax = 0, vMin = 0;
    bool autoMax = true, autoMin = true;
    if (limitSet(eMax, vMax)) {
        max = vMax;
        autoMax = false;
    }
    if (limitSet(eMin, vMin)) {
        if (!hourPage && max == 0) max = vMin + 1;
        min = vMin;
        autoMin = false;
    }
    if (max == 0 && min == 0) autoMax = autoMin = true;
    if (autoMax) max = dataMax;
    if (autoMin) min = hourPage && !autoMax ? 0 : dataMin;
    if (!(max > min)) max = min + 1;
    // Only the chart's first vertical axis is set, and only when it is a value axis.
    if (auto* y = qobject_cast<QValueAxis*>(Chart[chart]->axes(Qt::Vertical).value(0))) showValueRange(y, min, max);
}

void TForm14::fillSeries(QLineSeries* s, const QList<QPointF>& points) { s->replace(points); }

// Marks chart as the one filled last. ChartTag[0] also counts the timer's ticks after the hour
// changes, which is why the checks read ">= 1".
void TForm14::setOnlyTag(int chart)
{
    for (int i = 0; i < 6; ++i) ChartTag[i] = 0;
    ChartTag[chart] = 1;
}

// Reads this hour's points of the current variable. A fresh read starts after log id 0, so it
// takes all of the hour's rows; a refresh takes only rows after m_hourLastLogId. `then` runs after
// the points are shown, and only for the latest read; a failed read never runs it.
void TForm14::fillHourChart(bool refresh, std::function<void()> then)
{
    const auto* c = current();
    const QDateTime now = fromDayCount(Clock::instance().now());
    Chart[0]->setTitle(c->ItemName + QStringLiteral(" This Hour") + QStringLiteral(" [")
                       + FormatDateTime(QStringLiteral("hh:00"), Clock::instance().now()) + QLatin1Char(']'));
    if (!refresh) m_hourLastLogId = 0;
    const int id = c->ID;
    const qint64 after = m_hourLastLogId;
    const quint64 read = m_hourRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, now, after, refresh, read, then = std::move(then)](const QSqlDatabase& db) -> HistoryReads::Answer {
            // last starts at after and is filled by reference, so a read with no new rows keeps
            // the old mark.
            qint64 last = after;
            QList<QPointF> points = viewers::readHourPointsSince(db, id, now, after, last);
            return [this, points, now, last, refresh, read, then] {
                // a later read of the chart (another variable, say) answers for it
                if (!m_hourRead.isLatest(read)) return;
                // The mark moves only for the latest read, before its points are shown.
                m_hourLastLogId = last;
                guarded([&] { showHourPoints(points, now, refresh); });
                if (then) guarded(then);
            };
        },
        [this, read](const QString& error) {
            if (m_hourRead.isLatest(read)) readFailed(error);
        },
        m_hourRead.wanted(read));
}

// A fresh read replaces the line and resets the low and high marks; a refresh adds its points. The
// marks then take in the new points; on a fresh read the first point sets both: y values 5, 3, 9
// give 3 to 9, and a later refresh with 12 widens it to 3 to 12. An empty fresh read leaves 0 to
// 1.
void TForm14::showHourPoints(const QList<QPointF>& points, const QDateTime& now, bool refresh)
{
    // A refresh with nothing new leaves the line and the axis untouched.
    if (refresh && points.isEmpty()) return;
    if (!refresh) {
        m_hourLo = 0;
        m_hourHi = 1;
        Series[0]->replace(points);
        showTimePeriod(Chart[0], viewers::hourStart(now), viewers::hourEnd(now));
    } else if (Series[0]->count() == 0 || points.front().x() >= Series[0]->at(Series[0]->count() - 1).x()) {
        Series[0]->append(points);
    } else {
        // a row that waited in the queue lands inside the hour: keep time order
        QList<QPointF> all = Series[0]->points() + points;
        // The stable sort keeps points with equal times in the order they came.
        std::stable_sort(all.begin(), all.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        Series[0]->replace(all);
    }
    const bool first = !refresh;
    for (int i = 0; i < points.size(); ++i) {
        if ((first && i == 0) || points[i].y() < m_hourLo) m_hourLo = points[i].y();
        if ((first && i == 0) || points[i].y() > m_hourHi) m_hourHi = points[i].y();
    }
    applyAxis(0, m_hourLo, m_hourHi, true);
}

void TForm14::Button2Click()
{
    // No waitsForList here: before the list arrives there is no current variable, and listed runs
    // this handler itself.
    if (!current()) return;
    Pages->setCurrentIndex(PageHour);
    fillHourChart(false, [this] {
        setOnlyTag(0);
        // Ticks are served again, and the timer starts only after the first answer, so a tick
        // never refreshes a chart that has not loaded yet.
        Timer1Tag = 0;
        if (CheckBox1->isChecked()) Timer1.start();
    });
}

void TForm14::CheckBox1Click()
{
    // The timer starts only when the hour page shows a filled hour chart.
    if (CheckBox1->isChecked() && Pages->currentIndex() == PageHour && ChartTag[0] >= 1) Timer1.start();
    else if (!CheckBox1->isChecked()) Timer1.stop();
}

void TForm14::Timer1Timer()
{
    // The tick is skipped while selectVariable has paused the refresh.
    if (Timer1Tag == 1) return;
    // Stopped on every tick so that reads never overlap; each branch below starts it again.
    Timer1.stop();
    if (CheckBox1->isChecked() && Pages->currentIndex() == PageHour && current()) {
        const QString title = current()->ItemName + QStringLiteral(" This Hour") + QStringLiteral(" [")
                              + FormatDateTime(QStringLiteral("hh:00"), Clock::instance().now()) + QLatin1Char(']');
        // the timer goes on once the read answers; after a failure the
        // banner tells and the timer stays off
        const auto goOn = [this] { Timer1.start(); };
        // The title names the hour it was drawn for. While it matches the current hour, only new
        // rows are read.
        if (Chart[0]->title() == title) {
            fillHourChart(true, goOn);
        } else if (++ChartTag[0] > 60) {
            // the chart of the old hour stays for 60 more ticks
            ChartTag[0] = 1;
            fillHourChart(false, goOn);
        } else {
            Timer1.start();
        }
        return;
    }
    // On the maintenance page with its rows loaded, the timer is only restarted; on any other page
    // it stays stopped.
    if (Pages->currentIndex() == PageMaintenance && m_rawLoaded) Timer1.start();
}

// Reads the current variable's points between the two picked times of the picked day and shows
// them on the day page. The page and title change at once; the points come with the answer, and
// only the latest day read is shown.
void TForm14::bsSkinButton1Click()
{
    if (waitsForList(&TForm14::bsSkinButton1Click)) return;
    const auto* c = current();
    if (!c) return;
    Timer1.stop();
    Pages->setCurrentIndex(PageDay);
    const QDate day = DateTimePicker1->date();
    Chart[1]->setTitle(c->ItemName + QStringLiteral(" This Day") + QStringLiteral(" [") + day.toString(QStringLiteral("dd-MM-yyyy"))
                       + QLatin1Char(']'));
    const QTime t1 = DateTimePicker2->time(), t2 = DateTimePicker3->time();
    const QDateTime from = viewers::pickedDateTime(day, t1), to = viewers::pickedDateTime(day, t2);
    const int id = c->ID;
    const quint64 read = m_dayRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, from, to, day, t1, t2, read](const QSqlDatabase& db) -> HistoryReads::Answer {
            QList<QPointF> points = viewers::readPoints(db, id, from, to);
            return [this, points, day, t1, t2, read] {
                if (m_dayRead.isLatest(read)) guarded([&] { showDayPoints(points, day, t1, t2); });
            };
        },
        [this, read](const QString& error) {
            if (m_dayRead.isLatest(read)) readFailed(error);
        },
        m_dayRead.wanted(read));
}

// Replaces the day line and sets the axes: time from t1 to t2 on the picked day, values from the
// data's low to high (0 to 1 when there are no points).
void TForm14::showDayPoints(const QList<QPointF>& points, const QDate& day, const QTime& t1, const QTime& t2)
{
    fillSeries(Series[1], points);
    showTimePeriod(Chart[1], QDateTime(day, t1), QDateTime(day, t2));
    double lo = 0, hi = 1;
    for (int i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i].y() < lo) lo = points[i].y();
        if (i == 0 || points[i].y() > hi) hi = points[i].y();
    }
    applyAxis(1, lo, hi, false);
    setOnlyTag(1);
}

// Reads the statistics of the current variable: hourly for one day when both dates are the same,
// daily between the dates otherwise.
void TForm14::bsSkinButton2Click()
{
    if (waitsForList(&TForm14::bsSkinButton2Click)) return;
    const auto* c = current();
    if (!c) return;
    Timer1.stop();
    const QDate from = DateTimePicker4->date(), to = DateTimePicker5->date();
    const bool oneDay = from == to;
    const int id = c->ID;
    const quint64 read = m_statsRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, from, to, oneDay, read](const QSqlDatabase& db) -> HistoryReads::Answer {
            std::vector<viewers::StatRow> rows = oneDay ? viewers::readHourStats(db, id, from) : viewers::readDayStats(db, id, from, to);
            return [this, rows = std::move(rows), from, to, read] {
                if (m_statsRead.isLatest(read)) guarded([&] { showStats(rows, from, to); });
            };
        },
        [this, read](const QString& error) {
            if (m_statsRead.isLatest(read)) readFailed(error);
        },
        m_statsRead.wanted(read));
}

// Fills the three statistics lines of the hour or day chart, chosen by whether from equals to. The
// axis takes the lowest minimum and the highest maximum of the rows. With no box checked the
// average line is shown anyway. Only the day chart gets a time period; the hour chart keeps its
// fixed 0 to 23 axis.
void TForm14::showStats(const std::vector<viewers::StatRow>& rows, const QDate& from, const QDate& to)
{
    const auto* c = current();
    // current() is checked again, since the answer arrives later.
    if (!c) return;
    const bool oneDay = from == to;
    const int chart = oneDay ? 2 : 3;
    Pages->setCurrentIndex(oneDay ? PageHourStats : PageDayStats);
    if (oneDay) {
        Chart[2]->setTitle(c->ItemName + QStringLiteral(" This Day") + QStringLiteral(" [") + from.toString(QStringLiteral("dd-MM-yyyy"))
                           + QLatin1Char(']'));
    } else {
        // A multi-day view sets the day page's times back to the whole day.
        DateTimePicker2->setTime(QTime(0, 0, 0));
        DateTimePicker3->setTime(QTime(23, 59, 59));
        Chart[3]->setTitle(c->ItemName + QStringLiteral(" This Month") + QStringLiteral(" [")
                           + FormatDateTime(QStringLiteral("MMM YYYY"), toDayCount(from)) + QLatin1Char(']'));
    }
    const int i = chart - 2;
    QList<QPointF> mx, av, mn;
    double lo = 0, hi = 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        mx.append({rows[r].x, rows[r].max});
        av.append({rows[r].x, rows[r].avg});
        mn.append({rows[r].x, rows[r].min});
        if (r == 0 || rows[r].min < lo) lo = rows[r].min;
        if (r == 0 || rows[r].max > hi) hi = rows[r].max;
    }
    LineMax[i]->replace(mx);
    LineAvg[i]->replace(av);
    LineMin[i]->replace(mn);
    const bool none = !CbMax->isChecked() && !CbAvg->isChecked() && !CbMin->isChecked();
    LineMax[i]->setVisible(CbMax->isChecked());
    LineAvg[i]->setVisible(CbAvg->isChecked() || none);
    LineMin[i]->setVisible(CbMin->isChecked());
    if (!oneDay) showTimePeriod(Chart[3], QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)).addSecs(1));
    applyAxis(chart, lo, hi, false);
    setOnlyTag(chart);
}

// Reads the current variable's alarm rows between the two picked dates into the alarm grid. The
// grid is emptied first, so the previous variable's rows are not shown while the read runs.
void TForm14::bsSkinButton4Click()
{
    if (waitsForList(&TForm14::bsSkinButton4Click)) return;
    const auto* c = current();
    if (!c) return;
    Pages->setCurrentIndex(PageAlarm);
    Timer1.stop();
    LbAlarmHeading->setText(QStringLiteral("Alarm Data Log : ") + c->ItemName);
    MyViewLog.clear();
    const int id = c->ID;
    const QString from = DateTimePicker6->date().toString(QStringLiteral("yyyy-MM-dd"));
    // The end date runs to 23:59:59, so the whole last day is included.
    const QString to = DateTimePicker7->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    const quint64 read = m_alarmRead.next();
    m_reads.read(
        *m_host.history,
        [this, id, from, to, read](const QSqlDatabase& db) -> HistoryReads::Answer {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            q.prepare(QStringLiteral("SELECT Tanggal, AlarmMessage, DataValue, LowLimit, HighLimit, AlarmFlag FROM viewalarm "
                                     "WHERE ID = ? AND (Tanggal >= ? AND Tanggal <= ?)"));
            q.addBindValue(id);
            q.addBindValue(from);
            q.addBindValue(to);
            if (!q.exec()) throw databaseError(q.lastError().text());
            // The rows go to the grid as they are made here, a few dozen
            // bytes each, and reach it in one step: a period may hold a
            // million alarms.
            auto found = std::make_shared<AlarmLogRows>();
            found->reserve(q.size());
            while (q.next())
                found->append(q.value(0).toDateTime(), q.value(1).toString(), q.value(2), q.value(3), q.value(4),
                              q.value(5).toInt());
            found->finish();
            // The rows move to the grid as one shared pointer: the grid and any later export share
            // them without copying them on the main thread.
            return [this, rows = SharedAlarmRows(std::move(found)), read] {
                if (m_alarmRead.isLatest(read)) guarded([&] { MyViewLog.setRows(rows); });
            };
        },
        [this, read](const QString& error) {
            if (m_alarmRead.isLatest(read)) readFailed(error);
        },
        m_alarmRead.wanted(read));
}

// Builds the map address for the current variable's coordinates, or for the fixed default pair
// when either coordinate is blank. The point is passed both as the view centre (lon, lat) and as
// the marker (mlon, mlat).
QString TForm14::mapAddress(int zoom) const
{
    QString lat = QStringLiteral("-6.175392"), lon = QStringLiteral("106.827153"); // the default location
    if (const auto* c = current(); c && !c->Latitude.trimmed().isEmpty() && !c->Longitude.trimmed().isEmpty()) {
        lat = c->Latitude.trimmed();
        lon = c->Longitude.trimmed();
    }
    QUrl url(m_host.mapService);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("lon"), lon);
    q.addQueryItem(QStringLiteral("lat"), lat);
    q.addQueryItem(QStringLiteral("zoom"), QString::number(zoom));
    q.addQueryItem(QStringLiteral("mlon"), lon);
    q.addQueryItem(QStringLiteral("mlat"), lat);
    q.addQueryItem(QStringLiteral("icon"), QStringLiteral("5"));
    q.addQueryItem(QStringLiteral("iframe"), QStringLiteral("1"));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

void TForm14::Label2Click()
{
    // The timer is stopped only when the map page is entered from another page.
    if (Pages->currentIndex() != PageMap) Timer1.stop();
    OpenMap->stop();
    OpenMap->navigateNoCache(mapAddress(16));
    Pages->setCurrentIndex(PageMap);
}

void TForm14::FormActivate()
{
    // Each time the window is activated while the map shows, the map reloads at m_activateZoom.
    if (Pages->currentIndex() == PageMap) OpenMap->navigateNoCache(mapAddress(m_activateZoom));
}

// Shows the map of the variable with that id. While the list is still being read the id is kept
// for listed; an id that is not in the list falls back to the first variable.
void TForm14::showVariableMap(int variableId)
{
    if (m_reads.reading() && m_items.empty()) {
        // the list is still on its way: the map follows it
        m_mapVariable = variableId;
        return;
    }
    int index = 0;
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[std::size_t(i)].ID == variableId) {
            index = i;
            break;
        }
    // An empty list leaves the window as it is.
    if (m_items.empty()) return;
    selectVariable(index);
    m_activateZoom = 16;
    Timer1.stop();
    Pages->setCurrentIndex(PageMap);
    FormActivate();
}

bool TForm14::event(QEvent* e)
{
    // FormActivate runs before the usual handling, and the event is passed on either way.
    if (e->type() == QEvent::WindowActivate) guarded([this] { FormActivate(); });
    return QWidget::event(e);
}

void TForm14::bsSkinButton8Click()
{
    // The host's own event-log handler wins when it is given.
    if (m_host.openEventLog) {
        m_host.openEventLog();
        return;
    }
    // Otherwise a modal event log lives on the stack; exec returns only once it is closed.
    TForm25 events(*m_host.history, m_host.banner, m_host.configConnection, this);
    events.setPeriodFromViewer(fromDayCount(Clock::instance().now()));
    events.exec();
}

void TForm14::closeEvent(QCloseEvent* e)
{
    // The timer, the map and the reads are stopped before the close goes ahead; WA_DeleteOnClose
    // then deletes the window.
    Timer1.stop();
    OpenMap->stop();
    m_reads.disconnect();
    QWidget::closeEvent(e);
}

} // namespace qr
