// The chart window: creation, its controls and pages, and closing.
#include "history/viewers/TForm28.h"

#include "common/AppException.h"
#include "common/TColor.h"
#include "history/viewers/TimePeriodAxis.h"
#include "history/viewers/ViewerQueries.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "text/DayCount.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QValueAxis>
#include <QVBoxLayout>

namespace qr {

namespace {

// Counts the chart windows made in this process. Each constructor increments it first, so every
// window reads through its own connection name: the third window gets "Form28.MyDataLog.3". It is
// never decremented, so a number is not reused after a window closes.
int windowCount = 0;

// Hands the mouse moves over a chart to the window's readout.
class MouseMoveFilter : public QObject {
public:
    // Parented to the chart view it watches, so it is deleted with that view. The action is moved
    // in and called once per mouse move.
    MouseMoveFilter(QObject* parent, std::function<void(const QPoint&)> action)
        : QObject(parent), m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only mouse moves are acted on. The action runs under guarded, so an exception from the
        // readout stays inside the filter. The event is then passed to the base filter, which does
        // not consume it, so the viewport still handles the move.
        if (e->type() == QEvent::MouseMove) {
            // The position is in the watched object's coordinates, which is the chart view's
            // viewport as chartPage installs it.
            const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
            guarded([this, pos] { m_action(pos); });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(const QPoint&)> m_action;
};

} // namespace

// Worked cases: m 10, M 50 gives a fixed 10..50. m 60, M 50 gives both limits automatic. m 0, M 50
// gives an automatic minimum and a maximum of 50 for the "Update Chart" charts, but is fully
// automatic for the hour chart. M 0 is fully automatic whatever m is.
AxisLimits chartAxisLimits(double m, double M, bool updateChart)
{
    AxisLimits a;
    if (M <= 0) return a;                  // no maximum: both limits automatic
    if (m > 0) {
        if (M <= m) return a;              // limits that make no range: automatic
        a.autoMin = a.autoMax = false;
        a.min = m;
        a.max = M;
        return a;
    }
    if (!updateChart) return a;            // the hour chart is fully automatic
    a.autoMax = false;                     // the period charts end at the maximum
    a.max = M;
    return a;
}

// m_reads is built from m_connection, so m_connection must stay declared before m_reads in the
// class. The connection name is set here before either is used.
TForm28::TForm28(const ChartWindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_host(host),
      m_connection(QStringLiteral("Form28.MyDataLog.%1").arg(++windowCount))
{
    setObjectName(QStringLiteral("Form28"));
    setWindowTitle(QStringLiteral("Chart"));
    // This colour is used for the single-line charts when the panel has no TagItem row or the
    // configuration read throws.
    QColor colour(0, 90, 200);
    QString notes;
    // These configuration reads run synchronously on the main thread. Any AppException leaves m_id
    // at 0, and the constructor then returns before any history read.
    try {
        const QSqlDatabase config = QSqlDatabase::database(m_host.configConnection, false);
        QSqlQuery item = execSql(config, QStringLiteral("SELECT Notes, TagFontColor FROM TagItem WHERE PanelID = ? ORDER BY ID LIMIT 1"),
                                 {m_host.panelId});
        // Only the panel's first TagItem by ID counts. Its Notes name the variable, and its font
        // colour becomes the line colour.
        if (item.next()) {
            notes = item.value(0).toString();
            colour = fromTColor(item.value(1).toLongLong());
        }
        if (!notes.isEmpty()) {
            // the item names its variable as the panel's widgets do (the
            // registry's rule: any case, blanks around no part of it), and
            // of rows of one name the first in the registry's order answers
            QSqlQuery v = execSql(config, QStringLiteral("SELECT ID FROM TagVariable WHERE caseless(Notes) = caseless(?) ORDER BY Notes, ID LIMIT 1"),
                                  {notes});
            if (v.next()) m_id = v.value(0).toInt();
        }
    } catch (const AppException&) {
        m_id = 0;
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);
    auto* bar = new QWidget(this);
    buildBar(bar);
    root->addWidget(bar);
    Pages = new QStackedWidget(this);
    // Pages are added in Page enum order, so a page's index equals its enum value. shownChart
    // relies on indices 0..4 being charts. Hourly and Daily get one line. Monthly, Yearly and
    // Minutely get the max, avg and min lines. Only Yearly labels its time axis with dates.
    Pages->addWidget(chartPage(Hourly, QStringLiteral("hh:mm:ss"), false, colour));
    Pages->addWidget(chartPage(Daily, QStringLiteral("hh:mm:ss"), false, colour));
    Pages->addWidget(chartPage(Monthly, QStringLiteral("hh:mm:ss"), true, colour));
    Pages->addWidget(chartPage(Yearly, QStringLiteral("dd-MM-yyyy"), true, colour));
    Pages->addWidget(chartPage(Minutely, QStringLiteral("hh:mm:ss"), true, colour));
    DataGrid = new QTableView(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->verticalHeader()->hide();
    Pages->addWidget(DataGrid);
    Pages->addWidget(buildDetailPage());
    Pages->addWidget(buildAlarmPage());
    // Every page, including the grid, details and alarm pages, gets the chart menu. Its handlers
    // check shownChart themselves and answer with a message on pages that are not charts.
    for (int i = 0; i < Pages->count(); ++i) {
        QWidget* page = Pages->widget(i);
        page->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(page, &QWidget::customContextMenuRequested, this,
                [this, page](const QPoint& p) { guarded([this, page, p] { showChartMenu(page->mapToGlobal(p)); }); });
    }
    root->addWidget(Pages, 1);
    keepColumnTitlesWholeIn(this);
    // the client area stays this size: the controls are laid out to fit it
    setFixedSize(857, 344);

    // the period of the main window's pickers
    const QDate today = fromDayCount(Clock::instance().now()).date();
    // Default period is today from 00:00:00 to 23:59:59. It is used for each end whose host
    // pointer is missing or holds 0.
    QDateTime from(today, QTime(0, 0)), to(today, QTime(23, 59, 59));
    if (m_host.periodFrom && *m_host.periodFrom != 0) from = fromDayCount(*m_host.periodFrom);
    if (m_host.periodTo && *m_host.periodTo != 0) to = fromDayCount(*m_host.periodTo);
    DateTimePicker1->setDate(from.date());
    DateTimePicker2->setTime(from.time());
    DateTimePicker4->setDate(to.date());
    DateTimePicker3->setTime(to.time());
    // every chart reads as a period before it has rows: the hour chart this
    // hour, the others the period of the pickers
    const QDateTime now = fromDayCount(Clock::instance().now());
    // Axes are set before any rows exist, so an empty chart already shows a sensible time range.
    showTimePeriod(Chart[Hourly], viewers::hourStart(now), viewers::hourEnd(now));
    for (int c : {int(Daily), int(Monthly), int(Yearly), int(Minutely)}) showTimePeriod(Chart[c], from, to);

    // The cursor stays busy while any read of this window is on its way, whether it is the first
    // row read or a chart read.
    m_reads.onBusy([this](bool reading) {
        if (reading) setCursor(Qt::BusyCursor);
        else unsetCursor();
    });
    // With no variable the window stays open with empty charts and never becomes ready.
    // Image3Click and bsSkinButton1Click then do nothing.
    if (m_id == 0) return;
    // the variable's row, off the main thread; the window is ready, and
    // shows the chart of this hour, once it has come
    const int id = m_id;
    m_reads.read(
        *m_host.history,
        [this, id](const QSqlDatabase& db) -> HistoryReads::Answer {
            // The reader part only uses db and id. All window work happens in the returned
            // closure.
            QVariantList row = tagItemRow(db, id);
            return [this, row] {
                // The window was closed before the answer came, so nothing is shown and it is not
                // rejected a second time.
                if (m_closed) return;
                if (row.isEmpty()) {
                    // reject goes through done, which runs FormCloseQuery and restores the program
                    // folder.
                    reject(); // no named row: nothing to show
                    return;
                }
                showTagItem(row);
                m_ready = true;
                // m_image3Tag is still 0 here, so this click switches to the hour chart and reads
                // this hour.
                guarded([this] { Image3Click(); });
            };
        },
        [this](const QString&) {
            // This failure callback belongs only to the first row read. The banner shows the link
            // error, and a window that never became ready is closed unless it already was.
            readFailed();
            if (!m_ready && !m_closed) reject(); // nothing to show
        });
}

// A window destroyed without going through done still clears its rows and hands its period back to
// the host.
TForm28::~TForm28()
{
    if (!m_closed) FormCloseQuery();
}

void TForm28::buildBar(QWidget* bar)
{
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    DateTimePicker1 = new QDateEdit(bar);
    DateTimePicker2 = new QTimeEdit(bar);
    DateTimePicker4 = new QDateEdit(bar);
    DateTimePicker3 = new QTimeEdit(bar);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker4}) {
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {DateTimePicker2, DateTimePicker3}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Resolution = new QComboBox(bar);
    // Index 0, "minute", is the default. bsSkinButton1Click matches on these exact texts to choose
    // the statistics page.
    Resolution->addItems({QStringLiteral("minute"), QStringLiteral("hour"), QStringLiteral("day")});
    Resolution->setCurrentIndex(0);
    CbMin = new QCheckBox(QStringLiteral("MIN"), bar);
    CbAvg = new QCheckBox(QStringLiteral("AVG"), bar);
    CbMax = new QCheckBox(QStringLiteral("MAX"), bar);
    auto* update = new QPushButton(QStringLiteral("Update Chart"), bar);
    connect(update, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton1Click(); }); });
    // Makes a flat icon button whose click calls the given member function under guarded, so a
    // throwing handler does not escape the click.
    auto image = [this, bar](QStyle::StandardPixmap icon, const QString& tip, void (TForm28::*handler)()) {
        auto* b = new QToolButton(bar);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        return b;
    };
    Image3 = image(QStyle::SP_FileDialogDetailedView, QStringLiteral("TODAY STATISTIC"), &TForm28::Image3Click);
    Image1 = image(QStyle::SP_DriveNetIcon, QStringLiteral("Open Street Map"), &TForm28::Image1Click);
    Image2 = image(QStyle::SP_MessageBoxWarning, QStringLiteral("Seting Alarm"), &TForm28::Image2Click);
    // Only the alarm button also shows its text beside the icon.
    Image2->setText(QStringLiteral("Seting Alarm"));
    Image2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QWidget* w : std::initializer_list<QWidget*>{DateTimePicker1, DateTimePicker2, DateTimePicker4, DateTimePicker3,
                                                     Resolution, CbMin, CbAvg, CbMax, update})
        l->addWidget(w);
    l->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{Image3, Image1, Image2}) l->addWidget(w);
}

// Fills slot `index` of Chart, ChartView, the series arrays and the readout arrays, so index must
// be 0..4. The view takes ownership of the chart, and the axes are owned by the chart once added.
QWidget* TForm28::chartPage(int index, const QString& format, bool stats, const QColor& colour)
{
    auto* chart = new QChart;
    Chart[index] = chart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* x = new QDateTimeAxis;
    x->setFormat(format);
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Each series is added to the chart before attachAxis, because a series can only attach to
    // axes of the chart it belongs to.
    auto series = [&](const QString& name, const QColor& c) {
        auto* s = new QLineSeries;
        s->setName(name);
        s->setColor(c);
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        return s;
    };
    // Max is added first, so on statistics charts it is the series the mouse readout maps
    // positions with.
    if (stats) {
        LineMax[index] = series(QStringLiteral("LineMax"), Qt::red);
        LineAvg[index] = series(QStringLiteral("LineAvg"), Qt::blue);
        LineMin[index] = series(QStringLiteral("LineMin"), Qt::green);
    } else {
        Line[index] = series(QStringLiteral("Series1"), colour);
        chart->legend()->hide();
    }
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    ChartView[index] = view;
    // the readout: a line and a text over the chart, hidden until the mouse moves
    ReadoutLine[index] = new QGraphicsLineItem;
    ReadoutLine[index]->setPen(QPen(QColor(255, 0, 128)));
    ReadoutText[index] = new QGraphicsSimpleTextItem;
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{ReadoutLine[index], ReadoutText[index]}) {
        item->setZValue(100);
        item->hide();
        view->scene()->addItem(item);
    }
    // Tracking is turned on for the viewport too, so moves without a pressed button reach the
    // filter installed on it.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(new MouseMoveFilter(view, [this, index](const QPoint& p) { DBChartMouseMove(index, p); }));
    return view;
}

// exec blocks until an entry is chosen or the menu is dismissed. Each entry runs its handler under
// guarded.
void TForm28::showChartMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Export to Excel"), this, [this] { guarded([this] { ExporttoExcel1Click(); }); });
    menu.addAction(QStringLiteral("Save to Image"), this, [this] { guarded([this] { SavetoImage1Click(); }); });
    menu.addAction(QStringLiteral("Print Preview"), this, [this] { guarded([this] { PrintPreview1Click(); }); });
    menu.exec(globalPos);
}

// Only the rows of each chart are emptied. The series keep their points until a new answer or a
// failure replaces or clears them.
void TForm28::closeQueries()
{
    for (viewers::CompactRowsModel& r : Rows) r.clear();
}

// The banner line is shown only when the host supplied a banner.
void TForm28::readFailed()
{
    m_reads.disconnect();
    if (m_host.banner) m_host.banner->showLinkError(ReadFailureLine);
}

// An empty programFolder leaves the current directory as it is.
void TForm28::restoreProgramFolder() const
{
    if (!m_host.programFolder.isEmpty()) QDir::setCurrent(m_host.programFolder);
}

// m_closed is set first, so late answers return early and done and the destructor do not run this
// again. The pickers go back to the host as day counts for the next chart window.
void TForm28::FormCloseQuery()
{
    m_closed = true;
    closeQueries();
    m_reads.disconnect();
    // the next chart window starts with this period
    const QTime ft = DateTimePicker2->time(), tt = DateTimePicker3->time();
    if (m_host.periodFrom) *m_host.periodFrom = toDayCount(DateTimePicker1->date(), ft);
    if (m_host.periodTo) *m_host.periodTo = toDayCount(DateTimePicker4->date(), tt);
}

// Closing runs under guarded, so a throw from FormCloseQuery cannot stop the dialog from finishing
// or the program folder from being restored.
void TForm28::done(int result)
{
    if (!m_closed) guarded([this] { FormCloseQuery(); });
    restoreProgramFolder();
    QDialog::done(result);
}

} // namespace qr
