#pragma once
// "View Data Log": the history of one logged variable at a time: the chart
// of this hour (with its one-second auto refresh), of a chosen day, hourly
// and daily statistics, the variable's alarm log, the maintenance page
// with the raw rows, their summary, deletion and export, and a web map of
// the variable's place.
#include "common/HistoryServerSettings.h"
#include "history/HistoryReads.h"
#include "history/export/ExportDataSet.h"
#include "history/viewers/AlarmLogModel.h"
#include "history/viewers/CompactRowsModel.h"
#include "history/viewers/ViewerQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
QT_END_NAMESPACE

namespace qr {

class AlarmBanner;
class WebView;

struct ViewerHost {
    const HistoryServerSettings* history = nullptr;
    AlarmBanner* banner = nullptr;  // PanAlarm: read failures are shown there
    QString programFolder;
    QRect area;                     // the dashboard and the side panel
    QString configConnection;       // the configuration database (variable names)
    std::function<void()> openEventLog; // "View Data Event Log"; empty: the event-log viewer, modal
    // The map web service whose page shows the variable's place.
    QString mapService = QStringLiteral("https://www.openstreetmap.org/export/embed.html");
};

class TForm14 : public QWidget {
    Q_OBJECT
public:
    enum Page { PageHour, PageDay, PageHourStats, PageDayStats, PageAlarm, PageRawChart, PageMaintenance, PageMap };

    // fcShapeBtn1Click: nullptr (no window; the banner says the server
    // cannot be reached) when the history server cannot be opened, at once
    // while it is known to be down. The window opens on the chart of this
    // hour, drawn; every other chart shows the period of its pickers until
    // it is asked for: its map page, a page of a public web service that an
    // isolated plant network cannot reach, is loaded only when it is shown.
    static TForm14* open(const ViewerHost& host, QWidget* parent = nullptr);
    ~TForm14() override;

    // controls that hold the choices
    QComboBox* ItemPicker = nullptr; // the variable list (TbView) and its picker
    QLineEdit* eMax = nullptr;
    QLineEdit* eMin = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;  // day
    QTimeEdit* DateTimePicker2 = nullptr;  // from time of the day chart
    QTimeEdit* DateTimePicker3 = nullptr;  // to time
    QDateEdit* DateTimePicker4 = nullptr;  // statistics from
    QDateEdit* DateTimePicker5 = nullptr;  // statistics to
    QDateEdit* DateTimePicker6 = nullptr;  // alarm log from
    QDateEdit* DateTimePicker7 = nullptr;  // alarm log to
    QDateEdit* DateTimePicker8 = nullptr;  // maintenance from date
    QTimeEdit* DateTimePicker10 = nullptr; // maintenance from time
    QDateEdit* DateTimePicker9 = nullptr;  // maintenance to date
    QTimeEdit* DateTimePicker11 = nullptr; // maintenance to time
    QCheckBox* CheckBox1 = nullptr;        // "Auto Refresh"
    QCheckBox* CbMax = nullptr;            // "Maximum Data"
    QCheckBox* CbAvg = nullptr;            // "Average Data"
    QCheckBox* CbMin = nullptr;            // "Minimum Data"
    QTimer Timer1;
    int Timer1Tag = 0;
    QStackedWidget* Pages = nullptr;
    QChart* Chart[6] = {};                 // pages 1 to 4 and 6 (index 4 unused)
    int ChartTag[6] = {};
    QLineSeries* Series[6] = {};
    QLineSeries* LineMax[2] = {};          // hourly, daily statistics
    QLineSeries* LineAvg[2] = {};
    QLineSeries* LineMin[2] = {};
    QLabel* LbAlarmHeading = nullptr;
    viewers::AlarmLogModel MyViewLog;      // alarm log
    QTableView* AlarmGrid = nullptr;
    viewers::CompactRowsModel MyTagLog{    // raw rows
        {{"ID", "ID"}, {"LogID", "LogID"}, {"Tanggal", "Data Date Time"}, {"DataValue", "Data Value"}}};
    QTableView* RawGrid = nullptr;
    QLabel* LbSummary[6] = {};             // TotRec, MinDate (DBText4), MaxDate (DBText5), MinData, MaxData, AvgData
    QLabel* DBText9 = nullptr;             // when the minimum was taken
    QLabel* DBText10 = nullptr;            // when the maximum was taken
    WebView* OpenMap = nullptr;            // the map page

    const std::vector<viewers::TagItemRow>& variables() const { return m_items; }
    int currentIndex() const { return m_current; }
    void selectVariable(int index); // navigator and item picker
    // A read of the window is on its way (the window shows a busy cursor).
    bool reading() const { return m_reads.reading(); }

    void Button2Click();        // chart of this hour
    void bsSkinButton1Click();  // chart of the chosen day
    void bsSkinButton2Click();  // statistics
    void bsSkinButton4Click();  // alarm log
    void bsSkinButton5Click();  // maintenance page
    void Button1Click();        // request raw rows and summary
    void Button8Click();        // line chart of the raw rows
    void Button3Click();        // delete the period's rows
    void Button6Click(int row); // delete one row
    void Button4Click();        // export raw rows
    void Button5Click();        // export alarm log
    void Label2Click();         // map page
    // Loads the map of the current variable again while the map page is
    // shown; the map is asked of its web service only once its page is.
    void FormActivate();
    // The chart window's way in: the list on this variable (its first row
    // when the variable is not listed) and its map page at zoom 16.
    void showVariableMap(int variableId);
    // The summary values: the first and the last raw row, and the rows in
    // which the minimum and the maximum were taken.
    void DBText4Click();
    void DBText5Click();
    void DBText9Click();
    void DBText10Click();
    void bsSkinButton8Click();  // "View Data Event Log"
    void Timer1Timer();
    void CheckBox1Click();

    QString mapAddress(int zoom) const;
    std::vector<GridColumn> rawColumns() const;
    std::vector<GridColumn> alarmColumns() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    TForm14(const ViewerHost& host, const QString& connection, QWidget* parent);
    void build();
    QWidget* buildChartPage(int chart, const QString& timeFormat, bool stats);
    QWidget* buildAlarmPage();
    QWidget* buildMaintenancePage();
    const viewers::TagItemRow* current() const;
    void readFailed(const QString& error);
    void applyAxis(int chart, double dataMin, double dataMax, bool hourPage);
    void fillSeries(QLineSeries* s, const QList<QPointF>& points);
    // The hour chart, read off the main thread; `refresh` reads only the
    // rows written since the last read; `then` runs once it is drawn.
    void fillHourChart(bool refresh, std::function<void()> then);
    void showHourPoints(const QList<QPointF>& points, const QDateTime& now, bool refresh);
    void showDayPoints(const QList<QPointF>& points, const QDate& day, const QTime& t1, const QTime& t2);
    void showStats(const std::vector<viewers::StatRow>& rows, const QDate& from, const QDate& to);
    void listed(const std::vector<viewers::TagItemRow>& items);
    // True (and the click kept for then) while the variable list is on its way.
    bool waitsForList(void (TForm14::*click)());
    void setOnlyTag(int chart);
    // Each time axis shows the period its pickers hold (the hour chart this
    // hour), so a chart without rows yet reads as one.
    void showPickedPeriods();
    QDateTime maintenanceFrom() const;
    QDateTime maintenanceTo() const;
    void request(std::function<void()> then = {});
    void showRawPeriod(SharedCompactRows rows, viewers::RawLine line, const QVariantList& sum, const QVariantList& minTaken,
                       const QVariantList& maxTaken);
    void drawRawChart();
    void selectRawRow(int row);
    void selectRawLogId(qint64 logId);

    ViewerHost m_host;
    std::vector<viewers::TagItemRow> m_items;
    int m_current = -1;
    bool m_rawLoaded = false; // the maintenance button's Tag
    bool m_rawReading = false;    // the latest "Request" is unanswered
    bool m_chartAfterRaw = false; // "View Line Chart" clicked meanwhile
    qint64 m_hourLastLogId = 0;
    double m_hourLo = 0, m_hourHi = 1;
    QString m_summaryMinDate, m_summaryMaxDate;
    qint64 m_minTakenLogId = 0, m_maxTakenLogId = 0;
    int m_activateZoom = 18; // 16 once the chart window opened the map
    HistoryReads m_reads;    // the window's reads and deletions, off the main thread
    // Only the latest read of a page is made and shows its answer: keys held
    // down the variable list wait for no read of a variable moved past.
    LatestRead m_hourRead, m_dayRead, m_statsRead, m_alarmRead, m_rawRead;
    std::optional<int> m_mapVariable; // the map asked for while the list is on its way
    bool m_listed = false;
    viewers::RawLine m_rawLine; // the chart of MyTagLog's rows
    void (TForm14::*m_afterList)() = nullptr; // the last click made while the list was on its way
};

} // namespace qr
