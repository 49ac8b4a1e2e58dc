/*
 * A button painted in its stored colour: a click opens the colour dialog, setColor always repaints
 * and emits changed only for a new value.
 */
#include "editor/pages/ColorEdit.h"

#include "common/TColor.h"

#include <QColorDialog>

namespace qr {

ColorEdit::ColorEdit(QWidget* parent) : QPushButton(parent)
{
    setAutoFillBackground(true);
    // m_color starts at 0, so this paints the button without emitting changed.
    setColor(0);
    connect(this, &QPushButton::clicked, this, &ColorEdit::choose);
}

void ColorEdit::setColor(qint64 color)
{
    const bool differs = color != m_color;
    m_color = color;
    const QColor c = fromTColor(color);
    setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    if (differs) emit changed();
}

void ColorEdit::choose()
{
    const QColor c = QColorDialog::getColor(fromTColor(m_color), this);
    if (c.isValid()) setColor(toTColor(c));
}

} // namespace qr
