/*
 * Builds a fixed 349×351 frameless tool window that stays on top and shows a panel's information
 * as read-only fields. It places the fields with fixed pixel positions, from one caption column
 * and one field column. Its two buttons call the onQuit and onEditPanel callbacks. The name field
 * takes the focus whenever the window is shown or activated.
 */
#include "shell/PanelInfoWindow.h"

#include "platform/ExceptionGuard.h"
#include "shell/MainTick.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qr {

namespace {
constexpr int CaptionLeft = 12;
constexpr int FieldLeft = 120;
// 349 − 120 − 12 = 217 px, so fields end 12 px from the right edge.
constexpr int FieldWidth = 349 - FieldLeft - 12;
} // namespace

PanelInfoWindow::PanelInfoWindow(const PanelInfoText& info)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Main Info"));
    // The window deletes itself once closed; pointers kept to it are not valid after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(349, 351);
    setAutoFillBackground(true);
    QPalette p = palette();
    // The background is the button face colour when buttonFaceColour is set, else white.
    p.setColor(QPalette::Window, info.buttonFaceColour ? p.color(QPalette::Button) : QColor(Qt::white));
    setPalette(p);

    auto heading = [this](const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("font-weight:bold;"));
        l->move(CaptionLeft, top);
    };
    // Captions sit 3 px lower than their field's top so the text lines up inside a 22 px field.
    auto caption = [this](const QString& text, int top) { (new QLabel(text, this))->move(CaptionLeft, top + 3); };
    auto field = [this, &caption](const QString& text, const QString& name, const QString& value, int top) {
        caption(text, top);
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setGeometry(FieldLeft, top, FieldWidth, 22);
        return e;
    };

    heading(QStringLiteral("Panel Information"), 10);
    caption(QStringLiteral("Panel Name :"), 36);
    mNamePanel = new QPlainTextEdit(info.mNamePanel, this);
    mNamePanel->setObjectName(QStringLiteral("mNamePanel"));
    mNamePanel->setReadOnly(true);
    // The name gets a 44 px multi-line box where other values get one 22 px line, so a long name
    // can wrap.
    mNamePanel->setGeometry(FieldLeft, 36, FieldWidth, 44);
    mCreateDate = field(QStringLiteral("Create Date :"), QStringLiteral("mCreateDate"), info.mCreateDate, 86);
    mLastModified = field(QStringLiteral("Last Modified :"), QStringLiteral("mLastModified"), info.mLastModified, 114);
    heading(QStringLiteral("Object Information"), 150);
    mTotalText = field(QStringLiteral("Total Text Label :"), QStringLiteral("mTotalText"), info.mTotalText, 174);
    mTotalItemTag = field(QStringLiteral("Total Item Tag :"), QStringLiteral("mTotalItemTag"), info.mTotalItemTag, 202);
    mTotalImages = field(QStringLiteral("Total Image :"), QStringLiteral("mTotalImages"), info.mTotalImages, 230);
    mRenderProcess = field(QStringLiteral("Render Process :"), QStringLiteral("mRenderProcess"), info.mRenderProcess, 258);
    caption(QStringLiteral("User Action :"), 300);
    bsSkinButton1 = new QPushButton(QStringLiteral("Quit Application"), this);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    // (217 − 6) / 2 = 105 px per button. The second starts at 120 + 105 + 6 = 231 and ends at 336.
    bsSkinButton1->setGeometry(FieldLeft, 298, (FieldWidth - 6) / 2, 30);
    bsSkinButton2 = new QPushButton(QStringLiteral("Edit Panel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    bsSkinButton2->setGeometry(FieldLeft + (FieldWidth - 6) / 2 + 6, 298, (FieldWidth - 6) / 2, 30);

    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { guarded([this] { if (onQuit) onQuit(); }); });
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // The callback is copied before close(), because close() schedules the window's
            // deletion and the copy does not depend on the window.
            std::function<void()> edit = onEditPanel;
            close();
            if (edit) edit();
        });
    });
    move(info.at);
}

bool PanelInfoWindow::event(QEvent* e)
{
    // Focus goes to the name box on both show and activation, so reactivating the window puts it
    // back there.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) mNamePanel->setFocus();
    return QWidget::event(e);
}

} // namespace qr
