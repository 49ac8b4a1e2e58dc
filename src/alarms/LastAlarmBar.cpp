#include "alarms/LastAlarmBar.h"

#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/LockTries.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"

#include <QHBoxLayout>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace qr {

namespace {

// between a caption and its value, and between one pair and the next
constexpr int LabelGap = 4;
constexpr int PairGap = 8;

// A caption and its value. The bar is one line across the window: when the
// values are wider than the screen, the long texts (the message, the tag's
// name) give way and are cut at their end; the captions, the times and the
// value keep their whole width. On a 1024-pixel screen the captions and
// times take most of the line, so the labels keep no padding of their own
// (the top bar's style would give each one 8 pixels) and the gaps are
// narrow: what is left shows a typical message and tag name whole.
QLabel* addPair(QHBoxLayout* layout, QWidget* bar, const QString& caption, const QString& valueName, bool givesWay)
{
    auto* c = new QLabel(caption, bar);
    c->setStyleSheet(QStringLiteral("QLabel{color:#C8D8F0;padding:0px;}"));
    c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(c);
    auto* v = new QLabel(bar);
    v->setObjectName(valueName);
    v->setStyleSheet(QStringLiteral("QLabel{color:white;font-weight:bold;padding:0px;}"));
    if (givesWay) v->setMinimumWidth(1); // below its text's width when the bar is short
    else v->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(v);
    layout->addSpacing(PairGap);
    return v;
}

// How long the worker's read of a variable's name waits for another
// program's lock on the configuration file; a held file is tried again at
// the bar's next look, and the program's end never waits long for it.
constexpr int NameBusyWaitMs = 250;

// The alarm's variable: its name and display mask, from the configuration
// file at path on a connection of the calling thread's own.
LastAlarmVariable readVariable(const QString& path, int id)
{
    static std::atomic<int> count{0};
    const QString connection = QStringLiteral("qr_last_alarm_variable_%1").arg(++count);
    struct Closed {
        QString name;
        ~Closed() { ConfigDatabase::close(name); }
    } closed{connection};
    LastAlarmVariable v;
    // a hold of the program's own while it reads: no other program's to a
    // look at the file (declared after `closed`: it lasts until the close)
    const OwnWrite own;
    const QSqlDatabase db = ConfigDatabase::open(connection, path, NameBusyWaitMs);
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ItemName, TagDataFormat FROM TagVariable WHERE ID = ?"), {id});
    if (q.next()) {
        v.itemName = q.value(0).toString();
        v.mask = q.value(1).toString();
    }
    return v;
}

} // namespace

LastAlarmBar::LastAlarmBar(QWidget* topBar, const HistoryServerSettings& settings, QString configConnection)
    : m_topBar(topBar), m_settings(settings), m_configConnection(std::move(configConnection))
{
    auto* layout = new QHBoxLayout(topBar);
    // the right end leaves room for the window's minimise icon there
    layout->setContentsMargins(8, 0, MinimiseIconRoom, 0);
    layout->setSpacing(LabelGap);
    LbLastAlarm = addPair(layout, topBar, QStringLiteral("Last Alarm"), QStringLiteral("LbLastAlarm"), false);
    LbRefresh = addPair(layout, topBar, QStringLiteral("Last Refresh"), QStringLiteral("LbRefresh"), false);
    LbMessage = addPair(layout, topBar, QStringLiteral("Message"), QStringLiteral("LbMessage"), true);
    LbTagName = addPair(layout, topBar, QStringLiteral("Tag Name "), QStringLiteral("LbTagName"), true);
    LbValAlarm = addPair(layout, topBar, QStringLiteral("Value Alarm"), QStringLiteral("LbValAlarm"), false);
    layout->addStretch(1);
}

void LastAlarmBar::open()
{
    if (m_pause.running(Clock::instance().monotonicMs())) return;
    read();
}

void LastAlarmBar::refresh() { read(); }

void LastAlarmBar::failed()
{
    m_open = false;
    m_pause.failed(Clock::instance().monotonicMs());
}

void LastAlarmBar::read()
{
    if (m_reading) return;
    m_reading = true;
    const HistoryServerSettings settings = HistoryTasks::bounded(m_settings);
    // The variable's name and format are read on the worker too: another
    // program holding the configuration file (or the program's own alarm
    // states on their way to it) must not hold the main tick for the
    // file's busy time-out, once a minute.
    const QString configPath = ConfigDatabase::pathOf(QSqlDatabase::database(m_configConnection, false));
    m_tasks.postRead(&m_alive, [this, reader = m_reader, settings, configPath]() -> HistoryTasks::Result {
        std::optional<LastAlarmRecord> record;
        LastAlarmVariable variable;
        QString error, fileError;
        try {
            record = reader(settings);
        } catch (const AppException& e) {
            error = e.message().isEmpty() ? QStringLiteral("EDatabaseError") : e.message();
        }
        // an answer cut when the read's time was over may read as a whole
        // one, without its rows
        if (m_tasks.over() && !m_tasks.ending()) {
            record.reset();
            error = OverText;
        }
        if (record) {
            try {
                variable = readVariable(configPath, record->ID);
            } catch (const AppException& e) {
                fileError = e.message();
            }
        }
        return [this, record, variable, error, fileError] { guarded([&] { answered(record, variable, error, fileError); }); };
    });
}

void LastAlarmBar::answered(const std::optional<LastAlarmRecord>& record, const LastAlarmVariable& variable,
                            const QString& error, const QString& fileError)
{
    m_reading = false;
    if (!error.isEmpty()) {
        failed();
        FileLog::write(QStringLiteral("MariaDB SQL Server Fail To Connecting"));
        return;
    }
    if (!fileError.isEmpty()) {
        // The server answered; the file is not free. The bar keeps what it
        // shows and looks again after a pause rather than a minute later; a
        // file held a while fails every look alike, so its kind is logged once.
        if (fileError != m_fileError)
            FileLog::write(QStringLiteral("Last alarm: the variable's name not read, tried again: ") + fileError);
        m_fileError = fileError;
        failed();
        return;
    }
    m_fileError.clear();
    m_pause.succeeded();
    m_open = true;
    if (record) MyLastAlarmCalcFields(*record, variable);
}

void LastAlarmBar::MyLastAlarmCalcFields(const LastAlarmRecord& r, const LastAlarmVariable& variable)
{
    if (!m_topBar || m_topBar->isHidden()) return;
    const QString& itemName = variable.itemName;
    const QString& mask = variable.mask;
    const QString valueAlarm = FormatFloat(mask.isEmpty() ? QStringLiteral("#0") : mask, r.DataValue);
    const QString lastUpdate = FormatDateTime(QStringLiteral("ddd, dd mmm yyyy hh:nn:ss"), Clock::instance().now());
    const std::pair<QLabel*, QString> labels[] = {{LbLastAlarm, DateTimeToStr(r.AlarmDateTime)},
                                                  {LbRefresh, lastUpdate},
                                                  {LbMessage, r.AlarmMessage.trimmed()},
                                                  {LbTagName, itemName.trimmed()},
                                                  {LbValAlarm, valueAlarm.trimmed()}};
    for (const auto& [label, text] : labels) {
        label->setText(text);
        label->repaint();
    }
}

} // namespace qr
