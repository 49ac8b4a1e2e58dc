#pragma once
// A text cut to fit a text column of a fixed width, counted in UTF-16 units
// as the file stores them, without splitting a character that takes two
// units: such a character is left out whole rather than halved.
#include <QString>

namespace qr {

QString fitColumn(const QString& text, int width = 255);

} // namespace qr
