/*
 * A fixed 48 by 20 button showing a stored colour, set by code or the dialog. An equal value
 * changes nothing.
 */
#include "editor/pages/ColorField.h"

#include "common/TColor.h"

#include <QColorDialog>

namespace qr {

ColorField::ColorField(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(48, 20);
    // Since m_value starts at -1, this call passes the check and paints.
    setValue(0);
    connect(this, &QPushButton::clicked, this, &ColorField::choose);
}

void ColorField::setValue(qint64 color)
{
    if (color == m_value) return;
    m_value = color;
    setStyleSheet(QStringLiteral("background-color: %1").arg(fromTColor(color).name()));
    emit changed();
}

void ColorField::choose()
{
    const QColor c = QColorDialog::getColor(fromTColor(m_value), window());
    if (c.isValid()) setValue(toTColor(c));
}

} // namespace qr
