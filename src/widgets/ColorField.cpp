/*
 * Keeps the stored colour integer and paints the button in it; pressing opens the colour dialog on
 * the current colour.
 */
#include "widgets/ColorField.h"

#include "common/TColor.h"

#include <QColorDialog>

namespace qr {

ColorField::ColorField(QWidget* parent) : QPushButton(parent)
{
    // Shown without notifying; since m_value starts at -1, this 0 differs and is painted.
    setValue(0, false);
    connect(this, &QPushButton::clicked, this, &ColorField::choose);
}

void ColorField::setValue(qint64 color, bool notify)
{
    if (color == m_value) return;
    m_value = color;
    setStyleSheet(QStringLiteral("background-color: %1;").arg(fromTColor(color).name()));
    if (notify) emit changed();
}

void ColorField::choose()
{
    const QColor c = QColorDialog::getColor(fromTColor(m_value), this);
    if (c.isValid()) setValue(toTColor(c));
}

} // namespace qr
