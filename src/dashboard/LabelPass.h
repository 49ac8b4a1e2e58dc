#pragma once
// The label pass of a dashboard build (TagLabel rows of the panel), and the
// per-row look that the pass and the editor's label page share.
#include "dashboard/ItemRow.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class QLabel;

namespace qr {

class BuildContext;
class PanelHost;

// Property of a text label that sizes itself to its caption.
inline constexpr char AutoSizeProperty[] = "AutoSize";

// The columns of a TagLabel row that make its widget.
struct LabelRow {
    int ID = 0;
    QString TagCaption, Notes, TagAlign;
    int PosX = 0, PosY = 0, TagHeight = 0, TagWidth = 0, TagTextLength = 0;
    bool TagTransparent = false;
    int TagBackgroundColor = 0;
    FontColumns font;
};

// Gives a text label a new caption; a label that sizes itself to its caption
// takes the room the new one needs, whoever sets it (value refresh, event
// actions and their release).
void setLabelCaption(QLabel* label, const QString& caption);

// The TagLabel row with that ID, if there is one.
std::optional<LabelRow> readLabelRow(const QSqlDatabase& db, int id);

// Gives a text label the look and behaviour of its row: caption, font,
// colours, automatic or fixed size, alignment, link cursor, drag source and
// context menu. Where it lives and where it stands are the caller's.
void styleTextLabel(PanelHost& host, QLabel* label, const LabelRow& row);

// Counts the panel's labels, builds a text label per row and appends a
// binding record for each label bound with "@=" to a variable.
void LabelPass(BuildContext& ctx);

} // namespace qr
