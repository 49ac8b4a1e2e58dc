#include "alarms/LastAlarmBar.h"

#include "common/AppException.h"
#include "platform/Clock.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"

#include <QHBoxLayout>
#include <QSqlQuery>
#include <QVariant>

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
    m_tasks.post(&m_alive, [this, reader = m_reader, settings]() -> HistoryTasks::Result {
        std::optional<LastAlarmRecord> record;
        QString error;
        try {
            record = reader(settings);
        } catch (const AppException& e) {
            error = e.message().isEmpty() ? QStringLiteral("EDatabaseError") : e.message();
        }
        return [this, record, error] { guarded([&] { answered(record, error); }); };
    });
}

void LastAlarmBar::answered(const std::optional<LastAlarmRecord>& record, const QString& error)
{
    m_reading = false;
    if (!error.isEmpty()) {
        failed();
        FileLog::write(QStringLiteral("MariaDB SQL Server Fail To Connecting"));
        return;
    }
    m_pause.succeeded();
    m_open = true;
    if (record) MyLastAlarmCalcFields(*record);
}

void LastAlarmBar::MyLastAlarmCalcFields(const LastAlarmRecord& r)
{
    if (!m_topBar || m_topBar->isHidden()) return;
    QString itemName;
    QString mask;
    QSqlQuery q = execSql(QSqlDatabase::database(m_configConnection, false),
                          QStringLiteral("SELECT ItemName, TagDataFormat FROM TagVariable WHERE ID = ?"), {r.ID});
    if (q.next()) {
        itemName = q.value(0).toString();
        mask = q.value(1).toString();
    }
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
