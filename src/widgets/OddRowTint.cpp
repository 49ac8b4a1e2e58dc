/*
 * Turns on alternating rows and sets one style sheet for tint, white alternate, text and
 * selection, replacing any sheet the view had.
 */
#include "widgets/OddRowTint.h"

#include <QAbstractItemView>

namespace qr {

void tintOddRows(QAbstractItemView& view, const QColor& odd)
{
    view.setAlternatingRowColors(true);
    view.setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; alternate-background-color: white; color: black;"
                                      " selection-background-color: navy; selection-color: white; }")
                           .arg(odd.name()));
}

} // namespace qr
