/*
 * A check box whose caption wraps. sizeFor asks the style for a check box around a text of a given
 * size, so the indicator and spacing come from the style. textSize takes the style's empty-caption
 * width off a given width and measures the wrapped caption in the rest. heightForWidth and
 * minimumSizeHint build on these two, and paintEvent wraps with the same flags, so the measured
 * lines and the drawn lines agree.
 */
#include "widgets/WrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <climits>

namespace qr {

namespace {
// Word wrap plus & shortcut handling, shared by measuring and painting so both break the caption
// alike.
constexpr int TextFlags = Qt::TextWordWrap | Qt::TextShowMnemonic;
}

WrapCheckBox::WrapCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrapCheckBox::sizeFor(const QSize& text) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this);
}

QSize WrapCheckBox::textSize(int width) const
{
    // The room stays at least 1 pixel wide. A height of INT_MAX / 2 leaves the height unbounded
    // without overflowing the rectangle.
    const int room = std::max(1, width - sizeFor(QSize(0, 0)).width());
    return fontMetrics().boundingRect(QRect(0, 0, room, INT_MAX / 2), TextFlags, text()).size();
}

QSize WrapCheckBox::minimumSizeHint() const
{
    int widest = 0;
    // Splits only at spaces, matching where word wrap may break, so the box is as narrow as its
    // widest word.
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    const int width = sizeFor(QSize(widest, 0)).width();
    return {width, heightForWidth(width)};
}

int WrapCheckBox::heightForWidth(int width) const { return sizeFor(textSize(width)).height(); }

void WrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // the box and its focus frame as the style draws them; the caption wrapped beside it
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    // Stretches the text area to the widget's right edge, giving the caption the full width that
    // textSize measured against.
    room.setRight(rect().right());
    painter.drawItemText(room, Qt::AlignLeft | Qt::AlignVCenter | TextFlags, palette(), isEnabled(), caption,
                         QPalette::WindowText);
}

} // namespace qr
