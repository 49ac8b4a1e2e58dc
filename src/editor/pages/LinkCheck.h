#pragma once
// The check of a label's or picture's link text when the focus leaves its
// field. It reads the text with the run-time's own link parser and looks the
// target up the way the run-time does, so a link it accepts is one that the
// dashboard follows. It only reports: the text is stored by the next apply
// whatever it found.
#include <QSqlDatabase>
#include <QString>

namespace qr {

enum class LinkOwner { Label, Picture };

inline const QString PanelNotFoundText = QStringLiteral("Panel your entry is Not Found");
inline const QString VariableNotFoundText = QStringLiteral("iOVariable your entry is Not Found");

// The error box text for `text`, or an empty text when the link is fine (an
// empty link is fine).
QString linkCheckError(const QSqlDatabase& db, const QString& text, LinkOwner owner);

} // namespace qr
