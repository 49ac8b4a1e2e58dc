/*
 * instance() creates a LabelNotices on first use unless a test installed another implementation
 * first. LabelNotices creates its one NoticeLabel at its first show and reuses it afterwards. Each
 * show sets the text, resizes and places the label, and restarts its hide timer.
 */
#include "platform/Notices.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace qr {

namespace {
std::shared_ptr<Notices>& installed()
{
    // install replaces this pointer; the previous implementation is destroyed once nothing else
    // holds it.
    static std::shared_ptr<Notices> n;
    return n;
}
} // namespace

Notices& Notices::instance()
{
    if (!installed()) installed() = std::make_shared<LabelNotices>();
    return *installed();
}

void Notices::install(std::shared_ptr<Notices> notices) { installed() = std::move(notices); }

// HTMLPopup1: a click on the notice closes it (HTMLPopup1Click).
class NoticeLabel : public QLabel {
public:
    NoticeLabel()
    {
        setObjectName(QStringLiteral("HTMLPopup1"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setMargin(10);
        setStyleSheet(QStringLiteral("QLabel{background:#FFFFE1;border:1px solid #808080;}"));
        setFixedWidth(320);
        hideTimer.setSingleShot(true);
        QObject::connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide);
    }
    QTimer hideTimer;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        hideTimer.stop();
        hide();
        e->accept();
    }
};

LabelNotices::~LabelNotices()
{
    // a widget outlives no application
    if (m_label && QCoreApplication::instance()) delete m_label;
}

QWidget* LabelNotices::widget() const { return m_label; }

void LabelNotices::show(const QString& title, const QString& html, int hideAfterMs)
{
    if (!m_label) m_label = new NoticeLabel;
    NoticeLabel* label = m_label;
    // Only the title is escaped; html is passed on as rich text.
    label->setText(title.isEmpty() ? html : QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + html);
    label->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
        // On a 1920x1080 screen at 0,0, a label 320 wide and 100 high goes to x = 1600, y = 1080 -
        // 100 - 34 = 946.
        label->move(r.x() + r.width() - label->width(), r.y() + r.height() - label->height() - 34);
    }
    label->show();
    // Restarting the timer gives a new notice its full time, even if the previous one was about to
    // hide.
    label->hideTimer.start(hideAfterMs);
}

} // namespace qr
