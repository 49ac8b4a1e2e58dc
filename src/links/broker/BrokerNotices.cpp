/*
 * Shows the broker's notices at a limited rate. Each public method builds an HTML text and passes
 * it to post, which keeps only the latest text of each kind and stamps it with a rising number.
 * show displays the entry with the lowest number and restarts the single-shot timer while other
 * entries still wait. m_shown measures the time since the last notice was shown.
 */
#include "links/broker/BrokerNotices.h"

#include "platform/FileLog.h"
#include "platform/Notices.h"

#include <utility>

namespace qr::broker {

namespace {
const QString Header = QStringLiteral("<P align=\"center\"><b>Message from MQTT Broker</b></P><br><br>");

// A user name comes from the client and may be of any length: a notice
// shows it cut as a log line does, lest one CONNECT lay out a page of text.
QString shown(const QString& userName)
{
    return FileLog::name(userName).toHtmlEscaped();
}
} // namespace

NoticeBoard::NoticeBoard(QObject* parent)
    : QObject(parent)
{
    m_show.setSingleShot(true);
    connect(&m_show, &QTimer::timeout, this, &NoticeBoard::show);
}

void NoticeBoard::post(Kind kind, const QString& html)
{
    // A newer text replaces the waiting one of its kind and takes a fresh number, so it moves to
    // the back of the order.
    m_waiting[kind] = {html, ++m_raised};
    if (m_show.isActive()) return;
    // Before any notice has been shown, the gap counts as full, so the first post shows at once;
    // 30 ms after a notice, the timer is started for 70 ms.
    const qint64 since = m_shown.isValid() ? m_shown.elapsed() : ShowEveryMs;
    if (since >= ShowEveryMs) show();
    else m_show.start(int(ShowEveryMs - since));
}

void NoticeBoard::show()
{
    Waiting* first = nullptr;
    for (Waiting& w : m_waiting)
        if (w.raised != 0 && (!first || w.raised < first->raised)) first = &w;
    if (!first) return;
    first->raised = 0;
    m_shown.start();
    Notices::instance().show(QString(), std::exchange(first->html, QString()));
    // The timer is restarted only while another kind still waits; otherwise the next post decides
    // when to show.
    for (const Waiting& w : m_waiting)
        if (w.raised != 0) return m_show.start(ShowEveryMs);
}

void NoticeBoard::welcome(const QString& userName)
{
    post(Greeting, Header + QStringLiteral("Welcome to edge\r\nto ") + shown(userName));
}

void NoticeBoard::rejected(const QString& userName)
{
    post(Rejection, Header + QStringLiteral("Account ") + shown(userName) + QStringLiteral("\r\nIs Rejected By Quantrove"));
}

void NoticeBoard::farewell(const QString& userName)
{
    post(Greeting, Header + QStringLiteral("See you again\r\nto ") + shown(userName));
}

void NoticeBoard::deviceWriteFailed(const QString& topic, const QString& payload)
{
    post(Warning, Header + QStringLiteral("Cannot Update ") + topic.toHtmlEscaped() + QStringLiteral("\r\n with ") + payload.toHtmlEscaped());
}

void NoticeBoard::cannotForward()
{
    post(Warning, QStringLiteral("<P align=\"center\"><b>WARNING</b></P><br><br>TALVO Quantrove Cannot Publish To Broker"));
}

} // namespace qr::broker
