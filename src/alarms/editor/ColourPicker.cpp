/*
 * A push button that paints itself in its stored colour. When clicked, it opens the colour dialog
 * on that colour and stores the choice.
 */
#include "alarms/editor/ColourPicker.h"

#include "common/TColor.h"

#include <QColorDialog>

namespace qr {

ColourPicker::ColourPicker(QWidget* parent) : QPushButton(parent)
{
    setFixedWidth(90);
    connect(this, &QPushButton::clicked, this, &ColourPicker::choose);
    setColour(0, false);
}

void ColourPicker::setColour(qint64 colour, bool notify)
{
    // The colour is compared before it is stored, so choosing the same colour again emits nothing.
    const bool changed = colour != m_colour;
    m_colour = colour;
    const QColor c = fromTColor(colour);
    setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    if (changed && notify) emit colourChanged(colour);
}

void ColourPicker::choose()
{
    const QColor c = QColorDialog::getColor(fromTColor(m_colour), this);
    if (c.isValid()) setColour(toTColor(c));
}

} // namespace qr
