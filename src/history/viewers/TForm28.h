#pragma once
// The chart window of a panel whose name contains "chart": the history of
// the variable of the panel's first item: this hour, the raw values of a
// period, and minute, hour and day statistics, with the export of the
// shown rows and a picture of the chart.
#include "common/HistoryServerSettings.h"
#include "history/export/ExportDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QTimeEdit>

QT_BEGIN_NAMESPACE
class QChart;
class QPrinter;
class QLineSeries;
QT_END_NAMESPACE

namespace qr {

class AlarmBanner;

class TForm28 : public QDialog {
    Q_OBJECT
public:
    enum Page { Hourly, Daily, Monthly, Yearly, Minutely };

    // FormCreate: false (and nothing to show) when the panel, its first
    // item's variable or the history server cannot be found.
    TForm28(const HistoryServerSettings& settings, AlarmBanner* banner, const QString& configConnection, int panelId,
            QWidget* parent = nullptr);
    ~TForm28() override;
    bool ready() const { return m_ready; }

    QDateEdit* DateTimePicker1 = nullptr; // from date
    QTimeEdit* DateTimePicker2 = nullptr; // from time
    QDateEdit* DateTimePicker4 = nullptr; // to date
    QTimeEdit* DateTimePicker3 = nullptr; // to time
    QComboBox* Resolution = nullptr;      // "minute", "hour", "day"
    QCheckBox* CbMin = nullptr;
    QCheckBox* CbAvg = nullptr;
    QCheckBox* CbMax = nullptr;
    QStackedWidget* Pages = nullptr;
    QChart* Chart[5] = {};
    QLineSeries* Line[5] = {};    // hour and raw charts
    QLineSeries* LineMax[5] = {}; // statistics charts
    QLineSeries* LineAvg[5] = {};
    QLineSeries* LineMin[5] = {};
    QStandardItemModel DataGrid; // the rows of the shown chart, for the export

    QString itemName() const { return m_itemName; }
    void showHour();             // Image3Click, first branch
    void bsSkinButton1Click();   // "Update Chart"
    void ExporttoExcel1Click();  // "Export to Excel"
    void SavetoImage1Click();    // "Save to Image"
    void PrintPreview1Click();   // "Print Preview"
    // Draws the shown chart on one page of the printer.
    void printChart(QPrinter* printer);

private:
    QWidget* chartPage(int index, const QString& format, bool stats, const QColor& colour);
    void applyAxis(int chart, double lo, double hi);
    void fillGrid(const QStringList& fields, const QList<QVariantList>& rows);
    bool readFailed();

    QString m_connection;
    AlarmBanner* m_banner;
    bool m_ready = false;
    int m_id = 0;
    QString m_itemName;
    double m_minimum = 0, m_maximum = 0;
};

} // namespace qr
