/*
 * Reads and writes the TagPopUp rows of the pop-up page and keeps a copy of each pop-up in the
 * widget row it is attached to. A pop-up names its widget by kind (ComponentName) and ID
 * (ComponentID) on its PanelID; widgetTable maps the kind to the TagLabel, TagItem or TagImages
 * table, whose IDPanel, PanelHeight, PanelWidth, PanelLeft and PanelTop columns hold that copy.
 * savePopUp and deletePopUp each run in one transaction and first clear the copy in the widget the
 * stored row named, so a pop-up moved to another widget leaves no copy behind. The other functions
 * are lookups for the page's choice lists and its preview.
 */
#include "editor/pages/PopUpRows.h"

#include "editor/Transaction.h"
#include "platform/SqlExec.h"

#include <QSqlQuery>
#include <QVariant>

namespace qr::editor {

namespace {

struct WidgetTable {
    QString table;
    QString shown; // the column "Object Name" shows
};

// An unknown kind gives none, and callers then write nothing or return an empty result.
std::optional<WidgetTable> widgetTable(const QString& kind)
{
    if (kind == TextLabelKind) return WidgetTable{QStringLiteral("TagLabel"), QStringLiteral("TagCaption")};
    if (kind == ItemTagKind) return WidgetTable{QStringLiteral("TagItem"), QStringLiteral("Notes")};
    if (kind == ImageKind) return WidgetTable{QStringLiteral("TagImages"), QStringLiteral("ImageNotes")};
    return std::nullopt;
}

// Only the widget row matching both ID and PanelID is changed; an unknown kind or a missing widget
// changes nothing. Called with a default link to remove a copy.
void writeLink(const QSqlDatabase& db, const QString& kind, int widgetId, int panelId, const WidgetPopUpLink& link)
{
    const auto t = widgetTable(kind);
    if (!t) return;
    // Only the table name is put into the text, taken from widgetTable's fixed names; every value
    // is bound.
    execSql(db,
            QStringLiteral("UPDATE %1 SET IDPanel = ?, PanelHeight = ?, PanelWidth = ?, PanelLeft = ?, PanelTop = ? "
                           "WHERE ID = ? AND PanelID = ?")
                .arg(t->table),
            {link.IDPanel, link.PanelHeight, link.PanelWidth, link.PanelLeft, link.PanelTop, widgetId, panelId});
}

// The column order matches PopUpRow's member order, from ID to ComponentID. None when no row has
// this ID.
std::optional<PopUpRow> storedRow(const QSqlDatabase& db, int id)
{
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT ID, PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop, "
                                         "ComponentName, ComponentID FROM TagPopUp WHERE ID = ?"),
                          {id});
    if (!q.next()) return std::nullopt;
    return PopUpRow{q.value(0).toInt(),    q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt(),
                    q.value(4).toInt(),    q.value(5).toInt(), q.value(6).toInt(),    q.value(7).toInt(),
                    q.value(8).toString(), q.value(9).toInt()};
}

} // namespace

// The IDs are read first and each row is then read by storedRow, one query per row, in ID order;
// an ID whose row is gone by then is skipped.
std::vector<PopUpRow> readPopUps(const QSqlDatabase& db, int panelId)
{
    std::vector<PopUpRow> rows;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ID FROM TagPopUp WHERE PanelID = ? ORDER BY PanelID, ID"), {panelId});
    while (q.next())
        if (auto r = storedRow(db, q.value(0).toInt())) rows.push_back(std::move(*r));
    return rows;
}

// The caller's row is assigned only after inTransaction returns, so if it stops, that row,
// including an ID of 0, keeps its values.
void savePopUp(const QSqlDatabase& db, PopUpRow& row)
{
    PopUpRow saved = row;
    inTransaction(db, [&] {
        if (saved.ID != 0) {
            // the widget row named before the edit loses its copy
            if (const auto old = storedRow(db, saved.ID)) writeLink(db, old->ComponentName, old->ComponentID, old->PanelID, {});
            execSql(db,
                    QStringLiteral("UPDATE TagPopUp SET PanelID = ?, PopUpName = ?, IDPanel = ?, PanelHeight = ?, PanelWidth = ?, "
                                   "PanelLeft = ?, PanelTop = ?, ComponentName = ?, ComponentID = ? WHERE ID = ?"),
                    {saved.PanelID, saved.PopUpName, saved.IDPanel, saved.PanelHeight, saved.PanelWidth, saved.PanelLeft,
                     saved.PanelTop, saved.ComponentName, saved.ComponentID, saved.ID});
        } else {
            QSqlQuery q = execSql(db,
                                  QStringLiteral("INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, "
                                                 "PanelLeft, PanelTop, ComponentName, ComponentID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  {saved.PanelID, saved.PopUpName, saved.IDPanel, saved.PanelHeight, saved.PanelWidth,
                                   saved.PanelLeft, saved.PanelTop, saved.ComponentName, saved.ComponentID});
            // The new ID goes back to the caller through row.
            saved.ID = q.lastInsertId().toInt();
        }
        // The copy goes to the widget named after the edit, on the row's own panel.
        writeLink(db, saved.ComponentName, saved.ComponentID, saved.PanelID,
                  {saved.IDPanel, saved.PanelHeight, saved.PanelWidth, saved.PanelLeft, saved.PanelTop});
    });
    row = saved;
}

// A missing row only runs a DELETE that removes nothing.
void deletePopUp(const QSqlDatabase& db, int popUpId)
{
    inTransaction(db, [&] {
        if (const auto old = storedRow(db, popUpId)) writeLink(db, old->ComponentName, old->ComponentID, old->PanelID, {});
        execSql(db, QStringLiteral("DELETE FROM TagPopUp WHERE ID = ?"), {popUpId});
    });
}

// The copy is read from the widget row; none when the kind is unknown or that widget is not on the
// panel.
std::optional<WidgetPopUpLink> widgetLink(const QSqlDatabase& db, const QString& kind, int widgetId, int panelId)
{
    const auto t = widgetTable(kind);
    if (!t) return std::nullopt;
    QSqlQuery q = execSql(
        db,
        QStringLiteral("SELECT IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop FROM %1 WHERE ID = ? AND PanelID = ?").arg(t->table),
        {widgetId, panelId});
    if (!q.next()) return std::nullopt;
    return WidgetPopUpLink{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
}

// Pairs of widget ID and the column "Object Name" shows, in ID order.
std::vector<std::pair<int, QString>> objectChoices(const QSqlDatabase& db, const QString& kind, int panelId)
{
    std::vector<std::pair<int, QString>> out;
    const auto t = widgetTable(kind);
    if (!t) return out;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ID, %1 FROM %2 WHERE PanelID = ? ORDER BY ID").arg(t->shown, t->table), {panelId});
    while (q.next()) out.emplace_back(q.value(0).toInt(), q.value(1).toString());
    return out;
}

std::optional<QString> panelName(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelName FROM TagPanel WHERE PanelID = ?"), {panelId});
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

// Sub-panels are the panels with WebPanel = 1 whose URL holds the given panel's name, e.g. every
// such panel with URL "Main" for the panel "Main".
std::vector<std::pair<int, QString>> popUpPanels(const QSqlDatabase& db, const QString& panelName)
{
    std::vector<std::pair<int, QString>> out;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelID, PanelName FROM TagPanel WHERE WebPanel = 1 AND URL = ? ORDER BY PanelID"),
                          {panelName});
    while (q.next()) out.emplace_back(q.value(0).toInt(), q.value(1).toString());
    return out;
}

} // namespace qr::editor
