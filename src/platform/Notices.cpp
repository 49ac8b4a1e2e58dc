#include "platform/Notices.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace qr {

namespace {
std::shared_ptr<Notices>& installed()
{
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

void LabelNotices::show(const QString& title, const QString& html, int hideAfterMs)
{
    static QPointer<QLabel> label;
    if (!label) {
        label = new QLabel;
        label->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setMargin(10);
        label->setStyleSheet(QStringLiteral("QLabel{background:#FFFFE1;border:1px solid #808080;}"));
        label->setFixedWidth(320);
    }
    label->setText(title.isEmpty() ? html : QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + html);
    label->adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        label->move(r.right() - label->width() - 10, r.bottom() - label->height() - 34);
    }
    label->show();
    QTimer::singleShot(hideAfterMs, label, [] { if (label) label->hide(); });
}

} // namespace qr
