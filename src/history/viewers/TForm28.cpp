#include "history/viewers/TForm28.h"

#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "history/export/GridExport.h"
#include "history/viewers/ViewerQueries.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QValueAxis>

namespace qr {

namespace {

int windowCount = 0;

QColor delphiColor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

} // namespace

TForm28::TForm28(const HistoryServerSettings& settings, AlarmBanner* banner, const QString& configConnection, int panelId,
                 QWidget* parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint), m_connection(QStringLiteral("Form28.MyDataLog.%1").arg(++windowCount)),
      m_banner(banner)
{
    setObjectName(QStringLiteral("Form28"));
    resize(873, 383);
    QColor colour(0, 90, 200);
    QString notes;
    try {
        const QSqlDatabase config = QSqlDatabase::database(configConnection, false);
        QSqlQuery item = execSql(config, QStringLiteral("SELECT Notes, TagFontColor FROM TagItem WHERE PanelID = ? ORDER BY ID LIMIT 1"),
                                 {panelId});
        if (item.next()) {
            notes = item.value(0).toString();
            colour = delphiColor(item.value(1).toInt());
        }
        if (!notes.isEmpty()) {
            QSqlQuery v = execSql(config, QStringLiteral("SELECT ID FROM TagVariable WHERE Notes = ?"), {notes});
            if (v.next()) m_id = v.value(0).toInt();
        }
    } catch (const AppException&) {
        notes.clear();
    }

    auto* l = new QGridLayout(this);
    auto* bar = new QHBoxLayout;
    const QDate today = fromDayCount(Clock::instance().now()).date();
    DateTimePicker1 = new QDateEdit(today, this);
    DateTimePicker2 = new QTimeEdit(QTime(0, 0), this);
    DateTimePicker4 = new QDateEdit(today, this);
    DateTimePicker3 = new QTimeEdit(QTime(23, 59, 59), this);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker4}) d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    for (QTimeEdit* t : {DateTimePicker2, DateTimePicker3}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Resolution = new QComboBox(this);
    Resolution->addItems({QStringLiteral("minute"), QStringLiteral("hour"), QStringLiteral("day")});
    CbMin = new QCheckBox(QStringLiteral("MIN"), this);
    CbAvg = new QCheckBox(QStringLiteral("AVG"), this);
    CbMax = new QCheckBox(QStringLiteral("MAX"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{DateTimePicker1, DateTimePicker2, DateTimePicker4, DateTimePicker3, Resolution,
                                                     CbMin, CbAvg, CbMax})
        bar->addWidget(w);
    auto add = [this, bar](const QString& caption, std::function<void()> f) {
        auto* b = new QPushButton(caption, this);
        connect(b, &QPushButton::clicked, this, [f] { guarded(f); });
        bar->addWidget(b);
    };
    add(QStringLiteral("Update Chart"), [this] { bsSkinButton1Click(); });
    add(QStringLiteral("This Hour"), [this] { showHour(); });
    add(QStringLiteral("Export to Excel"), [this] { ExporttoExcel1Click(); });
    add(QStringLiteral("Save to Image"), [this] { SavetoImage1Click(); });
    add(QStringLiteral("Print Preview"), [this] { PrintPreview1Click(); });
    l->addLayout(bar, 0, 0);
    Pages = new QStackedWidget(this);
    Pages->addWidget(chartPage(Hourly, QStringLiteral("hh:mm:ss"), false, colour));
    Pages->addWidget(chartPage(Daily, QStringLiteral("hh:mm:ss"), false, colour));
    Pages->addWidget(chartPage(Monthly, QStringLiteral("dd-MM hh:mm"), true, colour));
    Pages->addWidget(chartPage(Yearly, QStringLiteral("dd-MM-yyyy"), true, colour));
    Pages->addWidget(chartPage(Minutely, QStringLiteral("hh:mm"), true, colour));
    l->addWidget(Pages, 1, 0);

    if (m_id == 0) return;
    if (HistoryConnection::openFrom(m_connection, settings) != HistoryConnection::Result::Open) return;
    try {
        QSqlQuery t = execSql(QSqlDatabase::database(m_connection, false),
                              QStringLiteral("SELECT ItemName, Minimum, Maximum FROM tagitem WHERE ID = ? AND ItemName <> ''"),
                              {m_id});
        if (!t.next()) return;
        m_itemName = t.value(0).toString();
        m_minimum = t.value(1).toDouble();
        m_maximum = t.value(2).toDouble();
    } catch (const AppException&) {
        return;
    }
    m_ready = true;
    showHour();
}

TForm28::~TForm28()
{
    DataGrid.clear();
    HistoryConnection::remove(m_connection);
}

QWidget* TForm28::chartPage(int index, const QString& format, bool stats, const QColor& colour)
{
    auto* chart = new QChart;
    Chart[index] = chart;
    auto* x = new QDateTimeAxis;
    x->setFormat(format);
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto series = [&](const QString& name, const QColor& c) {
        auto* s = new QLineSeries;
        s->setName(name);
        s->setColor(c);
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        return s;
    };
    if (stats) {
        LineMax[index] = series(QStringLiteral("LineMax"), Qt::red);
        LineAvg[index] = series(QStringLiteral("LineAvg"), Qt::blue);
        LineMin[index] = series(QStringLiteral("LineMin"), Qt::green);
    } else {
        Line[index] = series(QStringLiteral("Series1"), colour);
        chart->legend()->hide();
    }
    return new QChartView(chart, this);
}

void TForm28::applyAxis(int chart, double lo, double hi)
{
    // limits from the variable's tagitem Minimum and Maximum where above 0
    double min = lo, max = hi;
    if (m_minimum > 0) {
        min = m_minimum;
        max = m_minimum + 100;
    }
    if (m_maximum > 0) max = m_maximum;
    if (!(max > min)) max = min + 1;
    if (auto* y = qobject_cast<QValueAxis*>(Chart[chart]->axes(Qt::Vertical).value(0))) y->setRange(min, max);
}

bool TForm28::readFailed()
{
    HistoryConnection::disconnect(m_connection);
    if (m_banner) m_banner->showLinkError(QStringLiteral(" MariaDB SQL Server Fail To Connecting"));
    return false;
}

void TForm28::fillGrid(const QStringList& fields, const QList<QVariantList>& rows)
{
    DataGrid.clear();
    DataGrid.setColumnCount(int(fields.size()));
    for (int c = 0; c < fields.size(); ++c) {
        DataGrid.setHeaderData(c, Qt::Horizontal, fields[c], FieldNameRole);
        DataGrid.setHeaderData(c, Qt::Horizontal, fields[c]);
    }
    for (const QVariantList& r : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : r) {
            auto* i = new QStandardItem;
            i->setData(v, Qt::EditRole);
            items << i;
        }
        DataGrid.appendRow(items);
    }
}

void TForm28::showHour()
{
    if (!m_ready) return;
    Pages->setCurrentIndex(Hourly);
    const double now = Clock::instance().now();
    Chart[Hourly]->setTitle(m_itemName + QStringLiteral(" This Hour") + QStringLiteral(" [") + FormatDateTime(QStringLiteral("hh:00"), now)
                            + QLatin1Char(']'));
    QList<QPointF> points;
    try {
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!db.isOpen()) HistoryConnection::open(m_connection);
        points = viewers::readHourPoints(db, m_id, fromDayCount(now));
    } catch (const AppException&) {
        readFailed();
        return;
    }
    Line[Hourly]->replace(points);
    QList<QVariantList> rows;
    double lo = 0, hi = 1;
    for (int i = 0; i < points.size(); ++i) {
        rows.append({QDateTime::fromMSecsSinceEpoch(qint64(points[i].x())), points[i].y()});
        if (i == 0 || points[i].y() < lo) lo = points[i].y();
        if (i == 0 || points[i].y() > hi) hi = points[i].y();
    }
    fillGrid({QStringLiteral("DataDateTime"), QStringLiteral("DataValue")}, rows);
    const QDateTime start = fromDayCount(now);
    const QDateTime hour(start.date(), QTime(start.time().hour(), 0));
    if (auto* x = qobject_cast<QDateTimeAxis*>(Chart[Hourly]->axes(Qt::Horizontal).value(0))) x->setRange(hour, hour.addSecs(3600));
    applyAxis(Hourly, lo, hi);
}

void TForm28::bsSkinButton1Click()
{
    if (!m_ready) return;
    const QTime ft = DateTimePicker2->time(), tt = DateTimePicker3->time();
    const QDateTime from(DateTimePicker1->date(), QTime(ft.hour(), ft.minute(), ft.second()));
    const QDateTime to(DateTimePicker4->date(), QTime(tt.hour(), tt.minute(), tt.second()));
    const QString period = QStringLiteral(" [") + from.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" to ")
                           + to.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" ]");
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen()) HistoryConnection::open(m_connection);
    const bool stats = CbMin->isChecked() || CbAvg->isChecked() || CbMax->isChecked();
    double lo = 0, hi = 1;
    QList<QVariantList> rows;
    if (!stats) {
        QList<QPointF> points;
        try {
            points = viewers::readPoints(db, m_id, from, to);
        } catch (const AppException&) {
            readFailed();
            return;
        }
        Pages->setCurrentIndex(Daily);
        Chart[Daily]->setTitle(m_itemName + period);
        Line[Daily]->replace(points);
        for (int i = 0; i < points.size(); ++i) {
            rows.append({QDateTime::fromMSecsSinceEpoch(qint64(points[i].x())), points[i].y()});
            if (i == 0 || points[i].y() < lo) lo = points[i].y();
            if (i == 0 || points[i].y() > hi) hi = points[i].y();
        }
        fillGrid({QStringLiteral("DataDateTime"), QStringLiteral("DataValue")}, rows);
        if (auto* x = qobject_cast<QDateTimeAxis*>(Chart[Daily]->axes(Qt::Horizontal).value(0))) x->setRange(from, to);
        applyAxis(Daily, lo, hi);
        return;
    }
    const QString resolution = Resolution->currentText();
    const int page = resolution == QStringLiteral("hour") ? Monthly : resolution == QStringLiteral("day") ? Yearly : Minutely;
    const QString group = page == Minutely ? QStringLiteral("CAST(date_format(DataDateTime, '%Y-%m-%d %H:%i:00') AS DATETIME)")
                          : page == Monthly ? QStringLiteral("CAST(date_format(DataDateTime, '%Y-%m-%d %H:00') AS DATETIME)")
                                            : QStringLiteral("DATE(DataDateTime)");
    QList<QPointF> mx, av, mn;
    try {
        QSqlQuery q = execSql(db,
                              QStringLiteral("SELECT %1 AS JAM, MAX(DataValue) AS MaxData, AVG(DataValue) AS AvgData, "
                                             "MIN(DataValue) AS MinData FROM taglog WHERE ID = ? AND DataDateTime >= ? AND "
                                             "DataDateTime <= ? GROUP BY 1 ORDER BY 1")
                                  .arg(group),
                              {m_id, viewers::sqlDateTime(from), viewers::sqlDateTime(to)});
        while (q.next()) {
            const QDateTime t = page == Yearly ? QDateTime(q.value(0).toDate(), QTime(0, 0)) : q.value(0).toDateTime();
            const double x = double(t.toMSecsSinceEpoch());
            const double vmax = q.value(1).toDouble(), vavg = q.value(2).toDouble(), vmin = q.value(3).toDouble();
            if (rows.isEmpty() || vmin < lo) lo = vmin;
            if (rows.isEmpty() || vmax > hi) hi = vmax;
            mx.append({x, vmax});
            av.append({x, vavg});
            mn.append({x, vmin});
            rows.append({t, vmax, vavg, vmin});
        }
    } catch (const AppException&) {
        readFailed();
        return;
    }
    Pages->setCurrentIndex(page);
    if (page == Minutely) Chart[page]->setTitle(m_itemName + period);
    else if (page == Monthly)
        Chart[page]->setTitle(m_itemName + QStringLiteral(" This Day") + QStringLiteral(" [") + to.toString(QStringLiteral("dd-MM-yyyy"))
                              + QLatin1Char(']'));
    else
        Chart[page]->setTitle(m_itemName + QStringLiteral(" This Month") + QStringLiteral(" [")
                              + FormatDateTime(QStringLiteral("MMM YYYY"), toDayCount(to.date())) + QLatin1Char(']'));
    LineMax[page]->replace(mx);
    LineAvg[page]->replace(av);
    LineMin[page]->replace(mn);
    const bool all = page == Yearly; // the per-day chart shows all three
    LineMax[page]->setVisible(all || CbMax->isChecked());
    LineAvg[page]->setVisible(all || CbAvg->isChecked());
    LineMin[page]->setVisible(all || CbMin->isChecked());
    if (auto* x = qobject_cast<QDateTimeAxis*>(Chart[page]->axes(Qt::Horizontal).value(0)); x && !mx.isEmpty())
        x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(mx.front().x())),
                    QDateTime::fromMSecsSinceEpoch(qint64(mx.back().x())).addSecs(page == Yearly ? 86400 : 60));
    fillGrid({QStringLiteral("JAM"), QStringLiteral("MaxData"), QStringLiteral("AvgData"), QStringLiteral("MinData")}, rows);
    applyAxis(page, lo, hi);
}

void TForm28::ExporttoExcel1Click()
{
    exportGrid({ExportDataSet(&DataGrid), columnsOf(ExportDataSet(&DataGrid)), QStringLiteral("DataPoint"),
                QStringLiteral("DATA LOGGER"), QString()});
}

void TForm28::SavetoImage1Click()
{
    int filter = 1;
    const QString file = Dialogs::instance().saveFile(QStringLiteral("Save to Image"), QStringLiteral("Bitmap (*.bmp);;PNG (*.png)"),
                                                      QString(), filter);
    if (file.isEmpty()) return;
    auto* view = qobject_cast<QChartView*>(Pages->currentWidget());
    if (view) view->grab().save(file);
}

void TForm28::printChart(QPrinter* printer)
{
    auto* view = qobject_cast<QChartView*>(Pages->currentWidget());
    if (!view) return;
    QPainter painter(printer);
    const QRect page = painter.viewport();
    QSize size = view->size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    view->render(&painter, QRect(page.topLeft(), size));
}

void TForm28::PrintPreview1Click()
{
    QPrintPreviewDialog preview(this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printChart(p); });
    preview.exec();
}

} // namespace qr
