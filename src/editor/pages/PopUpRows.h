#pragma once
// The pop-up windows of a panel (TagPopUp rows) and the widget rows that
// open them. A widget row (TagLabel, TagItem or TagImages, by the pop-up's
// ComponentName) carries a copy of its pop-up's panel, size and place,
// which is what the run-time click handlers read. Saving or deleting a
// pop-up row moves that copy in the same transaction, so a failure leaves
// every row as it was.
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qr::editor {

inline const QString TextLabelKind = QStringLiteral("Text Label");
inline const QString ItemTagKind = QStringLiteral("Item Tag");
inline const QString ImageKind = QStringLiteral("Image");

struct PopUpRow {
    int ID = 0;               // 0: not stored yet
    int PanelID = 0;
    QString PopUpName;
    int IDPanel = 0;
    int PanelHeight = 250;
    int PanelWidth = 400;
    int PanelLeft = 0;
    int PanelTop = 0;
    QString ComponentName;
    int ComponentID = 0;
};

// The pop-up copy of a widget row.
struct WidgetPopUpLink {
    int IDPanel = 0;
    int PanelHeight = 0;
    int PanelWidth = 0;
    int PanelLeft = 0;
    int PanelTop = 0;
};

// The panel's pop-up rows in ID order. Throws EDatabaseError.
std::vector<PopUpRow> readPopUps(const QSqlDatabase& db, int panelId);

// Stores row (inserted when its ID is 0, which then gets the new ID): the
// widget row the stored version names is unlinked and the one row now names
// gets its copy, all in one transaction. Throws EDatabaseError (nothing
// changed then).
void savePopUp(const QSqlDatabase& db, PopUpRow& row);
// Deletes the pop-up row and unlinks its widget row in one transaction.
void deletePopUp(const QSqlDatabase& db, int popUpId);

// The widget row of that kind and ID on the panel; none for an unknown kind
// or a missing row.
std::optional<WidgetPopUpLink> widgetLink(const QSqlDatabase& db, const QString& kind, int widgetId, int panelId);

// The choices of "Object Name" for a kind: (ID, shown text) of the panel's
// widgets of that kind in ID order; none for an unknown kind.
std::vector<std::pair<int, QString>> objectChoices(const QSqlDatabase& db, const QString& kind, int panelId);

// The name of a panel; none when there is no such panel.
std::optional<QString> panelName(const QSqlDatabase& db, int panelId);

// The panels a panel may open as pop-ups: web panels whose URL is its name.
std::vector<std::pair<int, QString>> popUpPanels(const QSqlDatabase& db, const QString& panelName);

} // namespace qr::editor
