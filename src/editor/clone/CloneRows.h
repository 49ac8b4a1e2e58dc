#pragma once
// Copies of configuration rows for the editor's clone commands. Each copy
// gets its own key and, for widget rows, the widget name built from that key;
// every other column is copied as stored (positions and pop-up links
// included). Each function works in one transaction: it copies everything or
// nothing. Database errors throw EDatabaseError after the rollback.
#include <QSqlDatabase>
#include <QString>

namespace qr::clone {

enum class RowKind {
    RestGrid, // TagGrid with its TagColumns header rows
    Item,     // TagItem, "ItemTagData" + ID
    Label,    // TagLabel, "ItemTagLabel" + ID
    Picture,  // TagImages, "Image" + ID
};

// True when the panel has no REST grid, item, label, picture, pop-up or event.
bool panelIsEmpty(const QSqlDatabase& db, int panelId);

// Copies the REST grids (with their header rows), items, labels and pictures
// of sourcePanelId into panelId, in that order and each in ID order, and
// gives panelId the source's BackgroundColor; the panel keeps its other
// columns. False, with nothing changed, when the source panel does not exist.
bool copyPanelRows(const QSqlDatabase& db, int panelId, int sourcePanelId);

// Copies the row sourceId of that kind into panelId. Returns the new row's
// ID, or 0 (nothing written) when there is no such source row.
int copyRow(const QSqlDatabase& db, RowKind kind, int sourceId, int panelId);

} // namespace qr::clone
