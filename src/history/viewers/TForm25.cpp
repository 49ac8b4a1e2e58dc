/*
 * Lists the event occurrences of a chosen period and, for the picked occurrence, the variables'
 * values recorded with it, and lets the user delete an occurrence's rows or export them to an
 * Excel file. "Request" reads viewevent off the main thread into MrEvent; showing the list picks
 * its first row, and each picked row reads its tagevent rows, with names taken from the
 * configuration file's TagVariable table, into DtEvent. Two LatestRead counters, m_search for the
 * list and m_pick for the details, make sure only the newest answer of each reaches the grids.
 * m_reads carries every read and deletion and drives the busy cursor.
 */
#include "history/viewers/TForm25.h"

#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "history/viewers/ViewerQueries.h"
#include "history/export/ExcelExport.h"
#include "platform/AlarmBanner.h"
#include "platform/ConfigDatabase.h"
#include "platform/ColumnTitles.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/LockTries.h"
#include "platform/SqlExec.h"
#include "widgets/OddRowTint.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <atomic>

namespace qr {

namespace {

// Column indexes of MrEvent's rows, in the order of the Kind list and append call in Button1Click;
// the grid shows only the first three, and the stamp is the text key that the detail read and the
// deletion match on.
enum { OccDate, OccTime, OccName, OccDateTime, OccTotal, OccStart, OccStamp };
// Column indexes of DtEvent's rows: the tagevent SELECT's six columns in order, followed by the
// variable name looked up by ID.
enum { RowLogID, RowName, RowDateTime, RowID, RowPost, RowValue, RowItemName };

using Kind = CompactRows::Kind;

// The variables' names by ID, on a connection of the calling thread's own.
QHash<int, QString> variableNames(const QString& configPath)
{
    // This runs on reader threads, so each call gets a connection name of its own from an atomic
    // counter: the second call opens "Form25.names.2", and no two calls share a named connection.
    static std::atomic<int> count{0};
    const QString connection = QStringLiteral("Form25.names.%1").arg(++count);
    QHash<int, QString> names;
    // a hold of the program's own while it reads: no other program's to a look at the file
    const OwnWrite own;
    // A failed open or query still closes the named connection before the exception goes on to the
    // caller, whose reader turns an AppException into a box.
    try {
        QSqlQuery n = execSql(ConfigDatabase::open(connection, configPath), QStringLiteral("SELECT ID, ItemName FROM TagVariable"));
        while (n.next()) names.insert(n.value(0).toInt(), n.value(1).toString());
    } catch (...) {
        ConfigDatabase::close(connection);
        throw;
    }
    ConfigDatabase::close(connection);
    return names;
}
} // namespace

TForm25::TForm25(const HistoryServerSettings& settings, AlarmBanner* banner, QString configConnection, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_banner(banner), m_config(std::move(configConnection))
{
    setObjectName(QStringLiteral("Form25"));
    setWindowTitle(QStringLiteral("View Data Event Log"));
    resize(1000, 600);
    // While m_reads has a read under way, the whole dialog shows the busy cursor.
    m_reads.onBusy([this](bool reading) {
        if (reading) setCursor(Qt::BusyCursor);
        else unsetCursor();
    });

    auto* l = new QGridLayout(this);
    FromDate = new QDateEdit(this);
    // The default period covers whole days, 00:00:00 to 23:59:59, because Button1Click compares
    // both ends inclusively.
    FromTime = new QTimeEdit(QTime(0, 0, 0), this);
    ToDate = new QDateEdit(this);
    ToTime = new QTimeEdit(QTime(23, 59, 59), this);
    for (QDateEdit* d : {FromDate, ToDate}) {
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {FromTime, ToTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{FromDate, FromTime, ToDate, ToTime}) period->addWidget(w);
    auto* request = new QPushButton(QStringLiteral("Request"), this);
    // Every handler runs inside guarded, so an exception goes to the exception policy and does not
    // leave the Qt slot.
    connect(request, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    period->addWidget(request);
    l->addLayout(period, 0, 0, 1, 2);

    auto* occurrences = new DisplayTextModel(this);
    occurrences->setSourceModel(&MrEvent);
    EventGrid = new QTableView(this);
    EventGrid->setModel(occurrences);
    // The full date-time, total, start LogID and stamp stay in the model for the detail read and
    // the deletion, but only date, time and name are shown.
    for (int c = OccDateTime; c <= OccStamp; ++c) EventGrid->setColumnHidden(c, true);
    EventGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    EventGrid->verticalHeader()->hide();
    EventGrid->horizontalHeader()->setStretchLastSection(true);
    // Each change of the current row starts a detail read, so holding an arrow key starts one per
    // row, and m_pick keeps only the last.
    connect(EventGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { guarded([this, i] { selectOccurrence(i.row()); }); });
    l->addWidget(EventGrid, 1, 0, 2, 1);

    LbEventName = new QLabel(QStringLiteral("Event Name :"), this);
    LbDateTime = new QLabel(QStringLiteral("Date Time :"), this);
    auto* labels = new QVBoxLayout;
    labels->addWidget(LbEventName);
    labels->addWidget(LbDateTime);
    l->addLayout(labels, 1, 1);

    auto* rows = new DisplayTextModel(this);
    rows->setSourceModel(&DtEvent);
    DetailGrid = new QTableView(this);
    DetailGrid->setModel(rows);
    for (int c : {RowLogID, RowName, RowDateTime, RowPost}) DetailGrid->setColumnHidden(c, true);
    // Hidden LogID, name, date-time and PostToServer leave ID, value and name; this move shows the
    // name before the value, in the order of detailColumns.
    DetailGrid->horizontalHeader()->moveSection(RowItemName, RowValue);
    tintOddRows(*DetailGrid, QColor(204, 252, 242));
    DetailGrid->verticalHeader()->hide();
    l->addWidget(DetailGrid, 2, 1);

    auto* buttons = new QHBoxLayout;
    auto* del = new QPushButton(QStringLiteral("Delete This Event Log"), this);
    connect(del, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    auto* exporter = new QPushButton(QStringLiteral("Export Data To MS Excel"), this);
    connect(exporter, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    buttons->addWidget(del);
    buttons->addWidget(exporter);
    l->addLayout(buttons, 3, 0, 1, 2);
    keepColumnTitlesWholeIn(this);
}

TForm25::~TForm25()
{
    MrEvent.clear();
    DtEvent.clear();
}

void TForm25::setPeriodFromViewer(const QDateTime& now)
{
    // Only the dates are set, and the time pickers keep their values; with now on day 17 of a
    // month, the period runs from day 1 to day 17.
    FromDate->setDate(QDate(now.date().year(), now.date().month(), 1));
    ToDate->setDate(now.date());
}

std::vector<GridColumn> TForm25::detailColumns() const
{
    return {{QStringLiteral("Tag ID"), QStringLiteral("ID"), Qt::AlignRight, true},
            {QStringLiteral("Tag Name"), QStringLiteral("ItemName"), Qt::AlignLeft, true},
            {QStringLiteral("Data Value"), QStringLiteral("DataValue"), Qt::AlignLeft, true}};
}

void TForm25::Button1Click()
{
    const QTime ft = FromTime->time(), tt = ToTime->time();
    const QString from = viewers::sqlDateTime(viewers::pickedDateTime(FromDate->date(), ft));
    const QString to = viewers::sqlDateTime(viewers::pickedDateTime(ToDate->date(), tt));
    // The old list and its details are cleared and m_pick is advanced before the search, so detail
    // answers for the old list are dropped and the new list's first row counts as a new pick.
    MrEvent.clear();
    DtEvent.clear();
    m_current = -1;
    m_pick.next(); // the rows of an occurrence of the old list are no longer wanted
    const quint64 search = m_search.next();
    m_reads.read(
        m_settings,
        [this, from, to, search](const QSqlDatabase& db) -> HistoryReads::Answer {
            // an event fired every second gives tens of thousands of
            // occurrences a day: a few dozen bytes each, to the grid in one step
            auto found = std::make_shared<CompactRows>(
                std::vector{Kind::Date, Kind::Time, Kind::Text, Kind::DateTime, Kind::LongLong, Kind::LongLong, Kind::Text});
            // The date-time is also read as text through CAST, and that stamp later matches
            // tagevent rows exactly for both the detail read and the deletion.
            QSqlQuery q = execSql(db, QStringLiteral("SELECT EventName, DataDateTime, TotalItem, StartLogID, "
                                                     "CAST(DataDateTime AS CHAR) AS Stamp FROM viewevent "
                                                     "WHERE DataDateTime >= ? AND DataDateTime <= ? ORDER BY DataDateTime, StartLogID"),
                                  {from, to});
            found->reserve(q.size());
            while (q.next()) {
                const QDateTime t = q.value(1).toDateTime();
                // The date and the time get columns of their own for display, and the whole value
                // is kept in the hidden OccDateTime.
                found->append({t.date(), t.time(), q.value(0), t, q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4)});
            }
            found->finish();
            return [this, search, found = SharedCompactRows(std::move(found))] {
                if (m_search.isLatest(search)) guarded([&] { showOccurrences(found); });
            };
        },
        [this, search](const QString&) {
            // A failure is reported only for the newest search, and the list stays as cleared.
            if (m_banner && m_search.isLatest(search)) m_banner->showLinkError(ReadFailureLine);
        },
        m_search.wanted(search));
}

void TForm25::showOccurrences(SharedCompactRows found)
{
    // a later search cleared the list again and answers after this one
    DtEvent.clear();
    // With m_current reset, selectOccurrence(0) below is not ignored as the row that is already
    // current.
    m_current = -1;
    MrEvent.setRows(std::move(found));
    // setCurrentIndex already calls selectOccurrence(0) through currentRowChanged, so the explicit
    // call then stops at the row == m_current test and no second read starts; an empty list starts
    // no detail read.
    if (MrEvent.rowCount() > 0) {
        EventGrid->setCurrentIndex(EventGrid->model()->index(0, OccDate));
        selectOccurrence(0);
    }
    EventGrid->setFocus();
}

void TForm25::selectOccurrence(int row)
{
    // Out-of-range rows and the row already shown are ignored, so a row is read only once for each
    // time it is picked.
    if (row < 0 || row >= MrEvent.rowCount() || row == m_current) return;
    m_current = row;
    const quint64 pick = m_pick.next();
    DtEvent.clear();
    const QString name = MrEvent.data(MrEvent.index(row, OccName), Qt::EditRole).toString();
    const QString stamp = MrEvent.data(MrEvent.index(row, OccStamp), Qt::EditRole).toString();
    LbEventName->setText(QStringLiteral("Event Name : ") + name);
    LbDateTime->setText(QStringLiteral("Date Time : ") + DisplayTextModel::staticText(MrEvent.data(MrEvent.index(row, OccDateTime), Qt::EditRole)));

    // the variables' names come from the configuration file, read with the
    // rows on the reader: another program holding the file makes the reader
    // wait for it, never the window. A pick the user has already moved past
    // (keys held down the list) is not read at all: each would wait for a
    // held file in turn before the one shown, and end in a box of its own.
    const QString config = ConfigDatabase::pathOf(QSqlDatabase::database(m_config, false));
    const HistoryReads::Wanted latest = m_pick.wanted(pick);
    m_reads.read(
        m_settings,
        [this, pick, latest, name, stamp, config](const QSqlDatabase& db) -> HistoryReads::Answer {
            // An outdated pick returns an empty Answer before the file read and checks again after
            // it, because the file read can wait on another program's hold.
            if (!latest()) return {};
            QHash<int, QString> names;
            try {
                names = variableNames(config);
            } catch (const AppException& e) {
                // the box a held or unreadable file gives, the history's connection kept
                return [this, pick, error = e] {
                    if (m_pick.isLatest(pick)) guarded([&] { throw error; });
                };
            }
            if (!latest()) return {};
            auto found = std::make_shared<CompactRows>(
                std::vector{Kind::Int, Kind::Text, Kind::DateTime, Kind::Int, Kind::Int, Kind::Text, Kind::Text});
            QSqlQuery q = execSql(db,
                                  QStringLiteral("SELECT LogID, EventName, DataDateTime, ID, PostToServer, DataValue FROM tagevent "
                                                 "WHERE EventName = ? AND DataDateTime = ? ORDER BY LogID"),
                                  {name, stamp});
            found->reserve(q.size());
            while (q.next()) {
                const int id = q.value(3).toInt();
                // An ID that TagVariable does not list gets an empty name.
                found->append({q.value(0), q.value(1), q.value(2).toDateTime(), id, q.value(4).toInt(), q.value(5).toString(),
                               names.value(id)});
            }
            found->finish();
            return [this, pick, found = SharedCompactRows(std::move(found))] {
                // another occurrence picked meanwhile shows its own rows
                if (!m_pick.isLatest(pick)) return;
                guarded([&] { DtEvent.setRows(found); });
            };
        },
        [this, pick](const QString&) {
            if (m_banner && m_pick.isLatest(pick)) m_banner->showLinkError(ReadFailureLine);
        },
        latest);
}

void TForm25::Button3Click()
{
    // Deletion needs an occurrence that has been picked and is still inside the list.
    if (m_current < 0 || m_current >= MrEvent.rowCount()) return;
    if (Dialogs::instance().ask(QStringLiteral("Are You To Delete This Selected DataLog ?")) != Answer::Ok) return;
    const QString name = MrEvent.data(MrEvent.index(m_current, OccName), Qt::EditRole).toString();
    const QString stamp = MrEvent.data(MrEvent.index(m_current, OccStamp), Qt::EditRole).toString();
    m_reads.read(
        m_settings,
        [this, name, stamp](const QSqlDatabase& db) -> HistoryReads::Answer {
            // Every tagevent row with this name and stamp is deleted, and the search is then run
            // again so the list and the details show what is left.
            execSql(db, QStringLiteral("DELETE FROM tagevent WHERE EventName = ? AND DataDateTime = ?"), {name, stamp});
            return [this] {
                Dialogs::instance().message(BoxKind::Information, QStringLiteral("Tabel EventLog Has Been Deleted.."));
                guarded([this] { Button1Click(); });
            };
        },
        [](const QString&) { Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Delete This EventLog ")); });
}

void TForm25::Button4Click()
{
    // Only the details of the picked occurrence are exported, not the occurrence list.
    if (DtEvent.rowCount() == 0) {
        Dialogs::instance().message(BoxKind::Information, QStringLiteral("There Is No Record To Export !"));
        return;
    }
    int filter = 1;
    const QString file = Dialogs::instance().saveFile(QStringLiteral("Save To Microsoft Excel"),
                                                      QStringLiteral("Microsoft Excel File (*.xlsx)"), QString(), filter);
    if (file.isEmpty()) return;
    // The detail rows go to the chosen file through the columns of detailColumns, which are the
    // ID, the name and the value.
    DBGridToExcelADO(ExportDataSet(&DtEvent), detailColumns(), file, QStringLiteral("ItemTag"));
}

void TForm25::closeEvent(QCloseEvent* e)
{
    m_reads.disconnect();
    QDialog::closeEvent(e);
}

} // namespace qr
