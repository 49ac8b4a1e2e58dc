#pragma once
// Look of the standard controls the builder uses (value boxes, radio items,
// combo boxes, date pickers, labels): fonts from the configuration columns,
// colours kept as the stored integers, the Hint the handlers read.
#include "dashboard/ItemRow.h"

#include <QPalette>
#include <QString>

class QWidget;
class QObject;

namespace qr {

// Font name, size (points; a negative size is a pixel height, 0 keeps the
// default) and the style set by the four style columns. The colour is not
// part of it: see setFontColor.
void applyFont(QWidget* w, const FontColumns& f);

// The control's colour (its background, "Color") and font colour. Both keep
// the stored integer in a property, so the refresh compares what was stored.
void setColor(QWidget* w, qint64 color);
qint64 colorOf(const QWidget* w);
void setFontColor(QWidget* w, qint64 color);
qint64 fontColorOf(const QWidget* w);

// The Hint text (not shown as a tool tip; handlers read it).
void setHint(QObject* o, const QString& hint);
QString hintOf(const QObject* o);

// "Left Justify" left, "Right Justify" right, any other text centred.
Qt::Alignment alignmentOf(const QString& tagAlign);

} // namespace qr
