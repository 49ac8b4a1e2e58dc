#pragma once
// The alarm log window: the alarm history of one day between two times,
// read from the history database, its export, and the release of an alarm
// by a double-click on its row (a release row in alarmlog, IsAlarm cleared,
// the alarm point's latch reset, the banner and the alarm's sound silenced).
#include "alarms/AlarmHost.h"
#include "alarms/logwindow/AlarmListModel.h"
#include "common/HistoryServerSettings.h"
#include "history/HistoryReads.h"
#include "history/export/ExportDataSet.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QWidget>
#include <optional>

namespace qr {

struct AlarmLogWindowHost {
    const AlarmHost* alarms = nullptr;         // registry, configuration database, banner, sound, siren
    const HistoryServerSettings* history = nullptr;
    QString programFolder;
    bool showDateTime = false;                 // TagInitFlags.ShowDateTime
};

class TForm20 : public QWidget {
    Q_OBJECT
public:
    // Opens the window, which reads its list off the main thread (a busy
    // cursor meanwhile); when that first list cannot be read the window
    // closes again, with a file-log line.
    static TForm20* open(const AlarmLogWindowHost& host, QWidget* parent = nullptr);
    ~TForm20() override;

    QDateEdit* DateTimePicker1 = nullptr;
    QTimeEdit* DateTimePicker2 = nullptr;
    QTimeEdit* DateTimePicker3 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QWidget* PanelRelease = nullptr;
    QLabel* LbRelease = nullptr;
    QDateTimeEdit* ConfirmDate = nullptr;
    QLineEdit* EdNotes = nullptr;
    AlarmListModel MyAlarmLog;

    void bsSkinButton2Click(); // "Refresh Table"
    void Button5Click();       // "Export Data To MS Excel"
    void DBGrid1DblClick(int row);
    void bsSkinButton1Click(); // "Release Alarm"
    void bsSkinButton3Click(); // "Cancel Update"

    bool releasePending() const { return m_release.has_value(); }
    // A read of the list is on its way.
    bool reading() const { return m_reads.reading(); }
    std::vector<GridColumn> gridColumns() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    struct ReleaseRow {
        int ID = 0;
        QString ItemName;
        double LowLimit = 0;
        double HighLimit = 0;
    };

    TForm20(const AlarmLogWindowHost& host, const QString& connection, QWidget* parent);
    void build();
    void readList();
    void showRows(SharedAlarmRows found);
    void offerRelease(const ReleaseRow& r);
    void silence(int id, const QString& note);
    void postRelease(const ReleaseRow& row, const QString& note);

    AlarmLogWindowHost m_host;
    std::optional<ReleaseRow> m_release;
    QHash<int, int> m_listRow; // ListAlarm: ID -> row in m_list
    struct ListEntry {
        QString ItemName;
        QString TagDataFormat;
    };
    std::vector<ListEntry> m_list;
    bool m_listRead = false; // m_list was read once
    QString m_listError;     // why the last refresh kept the names read before; logged once a kind
    HistoryReads m_reads; // the list's reads and the release's, off the main thread
    // Only the newest refresh is read and shows its rows or its failure: one
    // pressed again while the server is slow waits for none passed by.
    LatestRead m_refresh;
    bool m_closeOnFailure = false; // the first list: the window closes when it cannot be read
};

} // namespace qr
