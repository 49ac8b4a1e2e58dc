#include "alarms/logwindow/TForm20.h"

#include "alarms/AlarmStateWriter.h"
#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "history/export/GridExport.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/ShortBusyWait.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace qr {

namespace {

// How long a refresh waits for the configuration file another program holds.
constexpr int ListBusyWaitMs = 100;

using enum AlarmListModel::Column;

int windowCount = 0;

} // namespace

TForm20* TForm20::open(const AlarmLogWindowHost& host, QWidget* parent)
{
    const QString name = QStringLiteral("Form20.MySQLCon.%1").arg(++windowCount);
    auto* w = new TForm20(host, name, parent);
    w->show();
    try {
        // a first list that cannot be read closes the window again
        w->m_closeOnFailure = true;
        w->bsSkinButton2Click();
    } catch (...) {
        // its list could not be read (another program holds the
        // configuration file): no window is left that nobody opened
        w->close();
        throw;
    }
    return w;
}

TForm20::TForm20(const AlarmLogWindowHost& host, const QString& connection, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_host(host), m_reads(this, connection)
{
    setObjectName(QStringLiteral("Form20"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_reads.onBusy([this](bool reading) {
        if (reading) setCursor(Qt::BusyCursor);
        else unsetCursor();
    });
    build();
    keepColumnTitlesWholeIn(this);
}

TForm20::~TForm20()
{
    MyAlarmLog.clear();
}

void TForm20::build()
{
    setWindowTitle(QStringLiteral("Alarm Log"));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1200, 618);
    // 1200 x 618 where the screen has the room; on a smaller screen (many
    // panel PCs have 1024 x 768) the window and its grid shrink to it, so
    // nothing lies past the screen's edge
    const int top = m_host.showDateTime ? 18 : 0;
    const int wide = std::min(1200, screen.width());
    const int high = std::min(618, screen.height() - top);
    setGeometry((screen.width() - wide) / 2, top, wide, high);

    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setGeometry(9, 8, 120, 24);
    DateTimePicker2 = new QTimeEdit(QTime(0, 0, 0), this);
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    DateTimePicker2->setGeometry(135, 8, 90, 24);
    DateTimePicker3 = new QTimeEdit(QTime(23, 59, 59, 59), this);
    DateTimePicker3->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    DateTimePicker3->setGeometry(231, 8, 90, 24);
    auto* refresh = new QPushButton(QStringLiteral("Refresh Table"), this);
    refresh->setGeometry(330, 6, 130, 28);
    connect(refresh, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton2Click(); }); });
    auto* exporter = new QPushButton(QStringLiteral("Export Data To MS Excel"), this);
    exporter->setGeometry(466, 6, 180, 28);
    connect(exporter, &QPushButton::clicked, this, [this] { guarded([this] { Button5Click(); }); });

    auto* shown = new DisplayTextModel(this);
    shown->setSourceModel(&MyAlarmLog);
    DBGrid1 = new QTableView(this);
    DBGrid1->setModel(shown);
    DBGrid1->setGeometry(9, 40, wide - 18, high - 70);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnHidden(ColID, true);
    DBGrid1->setColumnHidden(ColFlag, true);
    // on a narrower screen the message column gives up what the grid lost
    DBGrid1->setColumnWidth(ColMessage, std::max(120, 380 - (1182 - DBGrid1->width())));
    DBGrid1->setColumnWidth(ColName, 200);
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { guarded([this, i] { DBGrid1DblClick(i.row()); }); });

    auto* close = new QPushButton(QStringLiteral("X"), this);
    close->setObjectName(QStringLiteral("ScrollImage"));
    close->setGeometry((width() + 30) / 2 - 15, height() - 23, 30, 20);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    PanelRelease = new QWidget(this);
    PanelRelease->setGeometry(350, 200, 500, 170);
    PanelRelease->setAutoFillBackground(true);
    // the frame is the panel's own: unscoped, it would box every label and
    // squash the date field's arrows
    PanelRelease->setObjectName(QStringLiteral("PanelRelease"));
    PanelRelease->setStyleSheet(QStringLiteral("#PanelRelease { background: #dde6f0; border: 1px solid #556 }"));
    LbRelease = new QLabel(PanelRelease);
    LbRelease->setGeometry(10, 8, 480, 24);
    auto* l1 = new QLabel(QStringLiteral("Confirmation Date :"), PanelRelease);
    l1->setGeometry(10, 44, 140, 24);
    ConfirmDate = new QDateTimeEdit(PanelRelease);
    ConfirmDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ConfirmDate->setGeometry(160, 44, 200, 24);
    auto* l2 = new QLabel(QStringLiteral("Notes :"), PanelRelease);
    l2->setGeometry(10, 78, 140, 24);
    EdNotes = new QLineEdit(PanelRelease);
    EdNotes->setGeometry(160, 78, 320, 24);
    auto* release = new QPushButton(QStringLiteral("Release Alarm"), PanelRelease);
    release->setGeometry(160, 120, 140, 30);
    connect(release, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton1Click(); }); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel Update"), PanelRelease);
    cancel->setGeometry(310, 120, 140, 30);
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton3Click(); }); });
    PanelRelease->hide();
}

std::vector<GridColumn> TForm20::gridColumns() const
{
    std::vector<GridColumn> out;
    for (int c = 0; c < ColID; ++c)
        out.push_back({AlarmListModel::caption(c), AlarmListModel::fieldName(c),
                       c == ColValue ? Qt::AlignRight : Qt::AlignLeft, true});
    return out;
}

void TForm20::readList()
{
    // The variables' names and formats. Another program holding the file
    // costs a later refresh (the one after a release) a short wait only:
    // the names read last stay and the next refresh reads them again. At
    // the opening the window has none to show, and says the file is held.
    std::vector<ListEntry> list;
    QHash<int, int> rows;
    try {
        std::optional<ShortBusyWait> wait;
        if (m_listRead) {
            // the program's own states on their way (a release's, right
            // after its confirm): their commit keeps new readers out while
            // the disk syncs it, on a loaded disk longer than the list's
            // short wait, and the main thread waits for no disk. The names
            // read last stay; the refresh once the release's state is
            // stored reads them again.
            if (m_host.alarms->stateWriter && m_host.alarms->stateWriter->storing()) return;
            wait.emplace(m_host.alarms->config(), ListBusyWaitMs);
        }
        QSqlQuery q = execSql(m_host.alarms->config(),
                              QStringLiteral("SELECT ID,ItemName,TagDataFormat,LowLimit,HighLimit,IsAlarm\nFROM TagVariable\nORDER BY ID"));
        while (q.next()) {
            const int id = q.value(0).toInt();
            if (rows.contains(id)) continue;
            rows.insert(id, int(list.size()));
            list.push_back({q.value(1).toString(), q.value(2).toString()});
        }
    } catch (const AppException& e) {
        if (!m_listRead) throw;
        // a file held a while fails every refresh alike: its kind is logged once
        if (e.message() != m_listError)
            FileLog::write(QStringLiteral("Alarm log: the variables' names not read again: ") + e.message());
        m_listError = e.message();
        return;
    }
    m_listError.clear();
    m_list = std::move(list);
    m_listRow = std::move(rows);
    m_listRead = true;
}

void TForm20::bsSkinButton2Click()
{
    readList();
    MyAlarmLog.clear();
    const QString day = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString day1 = day + QLatin1Char(' ') + DateTimePicker2->time().toString(QStringLiteral("HH:mm:ss"));
    const QString day2 = day + QLatin1Char(' ') + DateTimePicker3->time().toString(QStringLiteral("HH:mm:ss"));
    const HistoryServerSettings settings = *m_host.history;
    const quint64 refresh = m_refresh.next();
    m_reads.read(
        settings,
        [this, day1, day2, settings, refresh](const QSqlDatabase& db) -> HistoryReads::Answer {
            QSqlQuery q(db);
            q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT *, MICROSECOND(Tanggal) / 1000 AS Milisecond FROM viewalarm\n"
                                     "WHERE Tanggal >= :MyDay1 AND Tanggal <= :MyDay2"));
            q.bindValue(QStringLiteral(":MyDay1"), day1);
            q.bindValue(QStringLiteral(":MyDay2"), day2);
            if (!q.exec()) throw databaseError(HistoryConnection::safeText(q.lastError().text(), settings));
            const QSqlRecord r = q.record();
            const int fields[] = {r.indexOf(QStringLiteral("ID")),        r.indexOf(QStringLiteral("Tanggal")),
                                  r.indexOf(QStringLiteral("AlarmMessage")), r.indexOf(QStringLiteral("DataValue")),
                                  r.indexOf(QStringLiteral("LowLimit")),  r.indexOf(QStringLiteral("HighLimit")),
                                  r.indexOf(QStringLiteral("AlarmFlag")), r.indexOf(QStringLiteral("Milisecond"))};
            // a day may hold a million alarms: a few dozen bytes each, to the grid in one step
            auto found = std::make_shared<AlarmLogRows>();
            found->reserve(q.size());
            while (q.next())
                found->append(q.value(fields[1]).toDateTime(), q.value(fields[2]).toString(), q.value(fields[3]),
                              q.value(fields[4]), q.value(fields[5]), q.value(fields[6]).toInt(), q.value(fields[0]).toInt(),
                              int(q.value(fields[7]).toDouble()));
            found->finish();
            return [this, refresh, found = SharedAlarmRows(std::move(found))] {
                if (!m_refresh.isLatest(refresh)) return;
                m_closeOnFailure = false;
                try {
                    showRows(found);
                } catch (const AppException& e) {
                    FileLog::write(QStringLiteral("Alarm log not read: ") + e.message());
                }
            };
        },
        [this, refresh](const QString& error) {
            if (!m_refresh.isLatest(refresh)) return;
            FileLog::write(QStringLiteral("Alarm log not read: ") + error);
            if (m_closeOnFailure) close();
        },
        m_refresh.wanted(refresh));
}

void TForm20::showRows(SharedAlarmRows found)
{
    // the names and formats as they are now: a later refresh of the list
    // leaves the rows shown as they came
    auto variables = std::make_shared<QHash<int, AlarmListModel::Variable>>();
    for (auto at = m_listRow.cbegin(); at != m_listRow.cend(); ++at) {
        const ListEntry& e = m_list[std::size_t(*at)];
        variables->insert(at.key(), {e.ItemName, e.TagDataFormat});
    }
    MyAlarmLog.setRows(std::move(found), std::move(variables));
    DBGrid1->setFocus();
}

void TForm20::Button5Click()
{
    exportGrid({ExportDataSet(&MyAlarmLog), gridColumns(), QStringLiteral("AlarmLog"), QStringLiteral("ALARM LOGGER"),
                m_host.programFolder});
}

void TForm20::closeEvent(QCloseEvent* e)
{
    MyAlarmLog.clear();
    m_reads.disconnect();
    QWidget::closeEvent(e);
}

} // namespace qr
