/*
 * Applies fonts, colours and hints to standard controls. The raw colour integers and the hint are
 * kept as dynamic properties, so each getter returns exactly what its setter stored under the same
 * property name.
 */
#include "dashboard/WidgetLook.h"

#include "common/TColor.h"

#include <QFont>
#include <QVariant>
#include <QWidget>

namespace qr {

namespace {
constexpr char ColorProperty[] = "Color";
constexpr char FontColorProperty[] = "FontColor";
constexpr char HintProperty[] = "Hint";
} // namespace

void applyFont(QWidget* w, const FontColumns& f)
{
    QFont font = w->font();
    // An empty name keeps the widget's current family.
    if (!f.name.isEmpty()) font.setFamily(f.name);
    // For example, 12 sets 12 points, -13 sets a 13-pixel height, and 0 leaves the size alone.
    if (f.size > 0) font.setPointSize(f.size);
    else if (f.size < 0) font.setPixelSize(-f.size);
    // The four style flags are always written, so a false column clears a style the widget already
    // had.
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    w->setFont(font);
}

void setColor(QWidget* w, qint64 color)
{
    w->setProperty(ColorProperty, color);
    const QColor c = fromTColor(color);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    // A colour that converts to zero alpha leaves the background unfilled, so the parent shows
    // through.
    w->setAutoFillBackground(c.alpha() != 0);
}

qint64 colorOf(const QWidget* w) { return w->property(ColorProperty).toLongLong(); }

void setFontColor(QWidget* w, qint64 color)
{
    w->setProperty(FontColorProperty, color);
    const QColor c = fromTColor(color);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

qint64 fontColorOf(const QWidget* w) { return w->property(FontColorProperty).toLongLong(); }

void setHint(QObject* o, const QString& hint) { o->setProperty(HintProperty, hint); }
QString hintOf(const QObject* o) { return o->property(HintProperty).toString(); }

Qt::Alignment alignmentOf(const QString& tagAlign)
{
    if (tagAlign == QLatin1String("Left Justify")) return Qt::AlignLeft | Qt::AlignVCenter;
    if (tagAlign == QLatin1String("Right Justify")) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignHCenter | Qt::AlignVCenter;
}

} // namespace qr
