#pragma once
// The chart window of a panel whose name contains "chart": the history of
// the variable of the panel's first item: this hour, the raw values of a
// period, and minute, hour and day statistics, with the export of the
// shown rows and a picture of the chart. Its details page shows today's
// statistics and edits the variable's description; its alarm page edits
// the variable's alarm settings and rebuilds the running alarm records.
#include "common/HistoryServerSettings.h"
#include "history/HistoryReads.h"
#include "history/viewers/CompactRowsModel.h"
#include "history/viewers/ViewerQueries.h"
#include "history/export/ExportDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <functional>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QPrinter;
class QLineSeries;
QT_END_NAMESPACE

namespace qr {

class AlarmBanner;
class MarkedTimer;
class VariableRegistry;
class WavePlayer;

// What the chart window uses of the main window and the program.
struct ChartWindowHost {
    const HistoryServerSettings* history = nullptr;
    AlarmBanner* banner = nullptr;      // PanAlarm: read failures are shown there
    QString configConnection;           // the configuration database
    QString programFolder;              // where the dialogs start; made current again
    int panelId = 0;                    // NextPopUpPanel
    // The main window's period pickers (day counts: date and time of the
    // period's start and end); read at creation, written back at closing.
    double* periodFrom = nullptr;
    double* periodTo = nullptr;
    WavePlayer* wave = nullptr;         // the main window's alarm player (abcWaveFile1)
    VariableRegistry* registry = nullptr; // AlarmPoints
    MarkedTimer* TimeAlarm = nullptr;   // the alarm scan timer
    std::function<void()> alarmPointsRebuilt; // the alarm scan reads its points again
    // Opens the data-log viewer on a variable's map (Image1Click).
    std::function<void(int variableId)> openDataLog;
};

// The value-axis limits of a chart from the variable's tagitem Minimum (m)
// and Maximum (M): fixed where a limit is not automatic.
struct AxisLimits {
    bool autoMin = true, autoMax = true;
    double min = 0, max = 0;
};
// Fully automatic when M is 0 or below; m..M when both are above 0; with
// m at 0 or below and M above 0 the hour chart is automatic and the charts
// of "Update Chart" end at M.
AxisLimits chartAxisLimits(double m, double M, bool updateChart);

class TForm28 : public QDialog {
    Q_OBJECT
public:
    enum Page { Hourly, Daily, Monthly, Yearly, Minutely, DataGridPage, FormDetail, FormAlarm };
    static constexpr int ChartCount = 5;

    // FormCreate: the variable's row is read off the main thread; ready()
    // turns true (and the chart of this hour is read) once it has come. No
    // variable (variableId() 0): nothing to show. A row that cannot be read
    // or found closes the window (rejected) when the answer comes.
    explicit TForm28(const ChartWindowHost& host, QWidget* parent = nullptr);
    ~TForm28() override;
    bool ready() const { return m_ready; }
    // A read of the window is on its way (the window shows a busy cursor).
    bool reading() const { return m_reads.reading(); }
    int variableId() const { return m_id; }

    QDateEdit* DateTimePicker1 = nullptr; // from date
    QTimeEdit* DateTimePicker2 = nullptr; // from time
    QDateEdit* DateTimePicker4 = nullptr; // to date
    QTimeEdit* DateTimePicker3 = nullptr; // to time
    QComboBox* Resolution = nullptr;      // "minute", "hour", "day"
    QCheckBox* CbMin = nullptr;
    QCheckBox* CbAvg = nullptr;
    QCheckBox* CbMax = nullptr;
    QToolButton* Image3 = nullptr;        // hour chart / details
    QToolButton* Image1 = nullptr;        // map
    QToolButton* Image2 = nullptr;        // "Seting Alarm"
    QStackedWidget* Pages = nullptr;
    QChart* Chart[ChartCount] = {};
    QChartView* ChartView[ChartCount] = {};
    QLineSeries* Line[ChartCount] = {};    // hour and raw charts
    QLineSeries* LineMax[ChartCount] = {}; // statistics charts
    QLineSeries* LineAvg[ChartCount] = {};
    QLineSeries* LineMin[ChartCount] = {};
    // The rows of each chart page: MyTbLog, MyTbDay, MyTbHour, MyTbMonth, MyTbMin;
    // made on the reader and held compactly, a long period being millions of rows.
    viewers::CompactRowsModel Rows[ChartCount] = {viewers::CompactRowsModel(rowColumns(Hourly)), viewers::CompactRowsModel(rowColumns(Daily)),
                                                  viewers::CompactRowsModel(rowColumns(Monthly)), viewers::CompactRowsModel(rowColumns(Yearly)),
                                                  viewers::CompactRowsModel(rowColumns(Minutely))};
    QTableView* DataGrid = nullptr;       // bound to the rows while they are exported

    // Page "FormDetail": the tagitem row and today's statistics.
    QLineEdit* TagField[10] = {};         // ID, ItemName, Description, Units, Minimum, Maximum, Location,
                                          // Latitude, Longitude, Elevation
    QLabel* StatMinimum = nullptr;
    QLabel* StatMinimumTaken = nullptr;
    QLabel* StatAverage = nullptr;
    QLabel* StatMaximum = nullptr;
    QLabel* StatMaximumTaken = nullptr;
    QLabel* StatModus = nullptr;
    QLabel* StatRecorded = nullptr;
    QLabel* StatRecordedPeriod = nullptr;
    QLabel* StatLastData = nullptr;
    QLabel* StatLastTime = nullptr;

    // Page "FormAlarm": the TagVariable row's alarm settings.
    QCheckBox* EnableAlarm = nullptr;     // "Enable Alarm  Logger"
    QSpinBox* AlarmPriority = nullptr;
    QLineEdit* LowLimit = nullptr;
    QLineEdit* LowMessage = nullptr;
    QLineEdit* HighLimit = nullptr;
    QLineEdit* HighMessage = nullptr;
    QCheckBox* EnableSound = nullptr;     // "Enable Alarm  Sournd"
    QLineEdit* eSoundClip = nullptr;
    QPushButton* btnSound = nullptr;      // "Test Alarm"

    // The value readout of the chart under the mouse.
    QGraphicsLineItem* ReadoutLine[ChartCount] = {};
    QGraphicsSimpleTextItem* ReadoutText[ChartCount] = {};

    QString itemName() const { return m_itemName; }
    void Image3Click();          // hour chart, or the details page
    void bsSkinButton1Click();   // "Update Chart"
    void ExporttoExcel1Click();  // "Export to Excel"
    void SavetoImage1Click();    // "Save to Image"
    void PrintPreview1Click();   // "Print Preview"
    void bsSkinButton2Click();   // "Update Tag"
    void Image1Click();          // the data-log viewer on the map
    void Image2Click();          // "Seting Alarm"
    void bsSkinButton3Click();   // alarm "Save"
    void bsSkinButton4Click();   // alarm "Cancel"
    void btnSoundClick();        // "Test Alarm"
    void eSoundClipBeforeExecute();
    void eSoundClipAfterExecute(const QString& fileName);
    // The mouse moving over a chart (DBChart1MouseMove .. DBChart5MouseMove):
    // pos in the chart view's viewport, as its event filter hands it on.
    void DBChartMouseMove(int chart, const QPoint& pos);
    void FormCloseQuery();       // queries closed, the period handed back
    // Draws the shown chart on one page of the printer. Printed to a file,
    // the file is replaced only by a whole document; throws AppException
    // (told in a box by the preview) when it cannot be.
    void printChart(QPrinter* printer);
    // Shows the print preview; a test may answer in its place.
    std::function<void(TForm28&)> runPrintPreview;

    void done(int result) override;

private:
    void buildBar(QWidget* bar);
    QWidget* chartPage(int index, const QString& format, bool stats, const QColor& colour);
    QWidget* buildDetailPage();
    QWidget* buildAlarmPage();
    void showChartMenu(const QPoint& globalPos);
    void applyAxis(int chart, bool updateChart, double dataMin, double dataMax);
    static std::vector<viewers::CompactRowsModel::Column> rowColumns(int chart);
    // A raw chart as its reader hands it over: every row for the grid, the
    // line thinned to what the chart can show, the extremes of all rows.
    struct PointsChart {
        SharedCompactRows rows;
        QList<QPointF> line;
        double lo = 0, hi = 1;
    };
    static std::shared_ptr<const PointsChart> pointsChart(QList<QPointF> points, bool withMsec);
    void readFailed();
    void closeQueries();
    static QVariantList tagItemRow(const QSqlDatabase& db, int id); // empty: no named row
    void showTagItem(const QVariantList& row);
    void showTodayStats();
    void showTodayStats(const viewers::TodayStats& s);
    void showHourPoints(const PointsChart& shown, double now);
    void showStats(const QList<QVariantList>& found, SharedCompactRows rows, const QDateTime& from, const QDateTime& to, int page);
    int shownChart() const;       // the chart of the shown page; -1 on other pages
    void restoreProgramFolder() const;

    ChartWindowHost m_host;
    QString m_connection;
    bool m_ready = false;
    bool m_closed = false;
    int m_id = 0;
    int m_image3Tag = 0;
    bool m_tagEdited = false;     // the description fields were changed
    bool m_alarmEditing = false;  // the alarm settings row is in edit state
    QString m_itemName;
    double m_minimum = 0, m_maximum = 0;
    HistoryReads m_reads{this, m_connection}; // the charts' and details' reads, off the main thread
    // Only the latest chart read is made and shows its answer or failure:
    // buttons pressed again while the server is slow wait for no read passed by.
    LatestRead m_chartRead;
};

} // namespace qr
