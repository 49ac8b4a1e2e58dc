#pragma once
// "View Data Event Log": the occurrences of panel events in a period (one
// row of viewevent each), the action rows of the selected occurrence with
// their variables' names, deletion of an occurrence and the export of its
// rows. An occurrence's rows are found by its event name and time, in LogID
// order, so rows of other events written in between never mix in. The
// history is read off the main thread (HistoryReads): a search, a pick and
// a delete show their rows, or their failure, when the server answers, and
// the window shows a busy cursor meanwhile.
#include "common/HistoryServerSettings.h"
#include "history/HistoryReads.h"
#include "history/export/ExportDataSet.h"
#include "history/viewers/CompactRowsModel.h"

#include <QDateEdit>
#include <QDialog>
#include <QSqlDatabase>
#include <QLabel>
#include <QTableView>
#include <QTimeEdit>

namespace qr {

class AlarmBanner;

class TForm25 : public QDialog {
    Q_OBJECT
public:
    // The window's own connection from the viewer's settings; `configConnection`
    // names the configuration database (variable names).
    TForm25(const HistoryServerSettings& settings, AlarmBanner* banner, QString configConnection, QWidget* parent = nullptr);
    ~TForm25() override;

    QDateEdit* FromDate = nullptr;
    QTimeEdit* FromTime = nullptr;
    QDateEdit* ToDate = nullptr;
    QTimeEdit* ToTime = nullptr;
    viewers::CompactRowsModel MrEvent{// occurrences
                                      {{"HARI", "Date"}, {"JAM", "Time"}, {"EventName", "Event Log Name"},
                                       {"DataDateTime", "DataDateTime"}, {"TotalItem", "TotalItem"},
                                       {"StartLogID", "StartLogID"}, {"Stamp", "Stamp"}}};
    viewers::CompactRowsModel DtEvent{// an occurrence's rows
                                      {{"LogID", "LogID"}, {"EventName", "EventName"}, {"DataDateTime", "DataDateTime"},
                                       {"ID", "Tag ID"}, {"PostToServer", "PostToServer"}, {"DataValue", "Data Value"},
                                       {"ItemName", "Tag Name"}}};
    QTableView* EventGrid = nullptr;
    QTableView* DetailGrid = nullptr;
    QLabel* LbEventName = nullptr;
    QLabel* LbDateTime = nullptr;

    // Opening from the data-log viewer: the first of this month to now.
    void setPeriodFromViewer(const QDateTime& now);
    void Button1Click();           // "Request"
    void selectOccurrence(int row); // MrEventAfterScroll
    void Button3Click();           // "Delete This Event Log"
    void Button4Click();           // "Export Data To MS Excel"
    std::vector<GridColumn> detailColumns() const;
    // A read of this window is on its way.
    bool reading() const { return m_reads.reading(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showOccurrences(SharedCompactRows found);

    HistoryServerSettings m_settings;
    HistoryReads m_reads{this, QStringLiteral("Form25.MyDataLog")};
    AlarmBanner* m_banner;
    QString m_config;
    int m_current = -1;
    // The newest pick's number, read on the reader too: a pick's read and its
    // answer are dropped once another pick or a search came after it.
    LatestRead m_pick;
    // The newest search: one clicked again while the server is slow waits
    // for no search passed by.
    LatestRead m_search;
};

} // namespace qr
