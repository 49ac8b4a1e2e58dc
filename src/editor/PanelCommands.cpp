/*
 * Panel-level commands of the editor: creating, editing, switching to and deleting a panel in
 * TagPanel and its child tables, and keeping the main window's menu buttons Menu1..Menu10 and the
 * view-log button fcShapeBtn1 in step with the rows. The commands write their rows first and tear
 * down or rebuild the dashboard afterwards, so a refused statement leaves the screen as it was;
 * edits that span several statements run in inTransaction. ShowPanelInEditor and deletePanel both
 * end in buildEditedPanel, which rebuilds the panel, shows the dashboard and reloads the pages.
 * Every command dereferences c.state, so it must be set.
 */
#include "editor/PanelCommands.h"

#include "common/FlagScope.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/SurfaceReach.h"
#include "dashboard/PanelSwitch.h"
#include "dashboard/RebuildDashboard.h"
#include "editor/Transaction.h"
#include "platform/Clock.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/ComponentList.h"
#include "platform/SqlExec.h"
#include "registry/VariableRegistry.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QWidget>

namespace qr {

namespace {

// One TagPanel row as the menu pass needs it; the two flags are stored as integers, any nonzero
// value meaning set.
struct MenuRow {
    int PanelID = 0;
    QString MenuLine1, MenuLine2;
    bool LandingPanel = false, WebPanel = false;
};

std::vector<MenuRow> menuRows(QSqlDatabase db)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelID, MenuLine1, MenuLine2, LandingPanel, WebPanel FROM TagPanel ORDER BY PanelID"));
    std::vector<MenuRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() != 0, q.value(4).toInt() != 0});
    return rows;
}

// The button's two caption lines, each cut to 12 characters.
QString caption(const QString& line1, const QString& line2) { return line1.left(12) + QLatin1Char('\n') + line2.left(12); }

QPushButton* menuButton(EditorContext& c, int n)
{
    if (!c.dashboard || !c.dashboard->components) return nullptr;
    // Buttons are found by the name Menu<n> in the component list; null when the dashboard, its
    // list or that button is missing.
    return c.dashboard->components->findAs<QPushButton>(QStringLiteral("Menu") + QString::number(n));
}

QWidget* windowComponent(EditorContext& c, const char* name)
{
    if (!c.dashboard || !c.dashboard->components) return nullptr;
    return c.dashboard->components->findAs<QWidget>(QString::fromLatin1(name));
}

void giveButton(EditorContext& c, int n, const MenuRow& r)
{
    QPushButton* b = menuButton(c, n);
    if (!b) return;
    b->setText(caption(r.MenuLine1, r.MenuLine2));
    // The tag carries the PanelID, and the row records the button number (MenuID) and its
    // component index, which applyPanel reads back to find the button again.
    ComponentList::setTag(b, r.PanelID);
    b->setVisible(true);
    execSql(c.database(), QStringLiteral("UPDATE TagPanel SET MenuID = ?, ComponentID = ? WHERE PanelID = ?"),
            {n, c.dashboard->components->indexOf(b), r.PanelID});
}

// Steps 1 and 2 of the menu pass; returns N, the first button left free.
int assignButtons(EditorContext& c)
{
    // Button 1 goes to the first landing panel in PanelID order; Menu2 onwards go to panels that
    // are neither landing nor web panels. Example: rows 1 (landing), 2, 3 (web), 4 give Menu1 to
    // 1, Menu2 to 2, Menu3 to 4, and N = 4.
    const std::vector<MenuRow> rows = menuRows(c.database());
    for (const MenuRow& r : rows)
        if (r.LandingPanel) {
            giveButton(c, 1, r);
            break;
        }
    int n = 2;
    for (const MenuRow& r : rows) {
        if (r.LandingPanel || r.WebPanel) continue;
        if (!menuButton(c, n)) break; // no tenth button: the walk ends
        giveButton(c, n, r);
        // At most nine ordinary panels get buttons (Menu2..Menu10); once Menu10 is given, n
        // becomes 11 and the walk stops. With no ordinary panel N stays 2.
        if (++n > 10) break;
    }
    return n;
}

void placeViewLog(EditorContext& c, int n, bool moveToBottom)
{
    QWidget* viewLog = windowComponent(c, "fcShapeBtn1");
    if (!viewLog) return;
    // N of 10 or 11 means no button up to Menu10 is free: the button drops to y 590 only when
    // moveToBottom is set. Otherwise, e.g. N = 4, it takes Menu4's y and keeps its x; it is shown
    // in every case where it exists.
    if (n >= 10) {
        if (moveToBottom) viewLog->move(viewLog->x(), 590);
    } else if (QPushButton* free = menuButton(c, n)) {
        viewLog->move(viewLog->x(), free->y());
    }
    viewLog->show();
}

void unhighlightMenu(EditorContext& c)
{
    // Emptying each style sheet of Menu1..Menu9 drops any highlight given through it.
    for (int n = 1; n <= 9; ++n)
        if (QPushButton* b = menuButton(c, n)) b->setStyleSheet(QString());
}

// The four flags as they stand after a build: panel not ready, runtime halted, loading and scroll
// suppression off.
void clearDesignFlags(RunState& st)
{
    st.PanelReady = false;
    st.SuppressEditorScroll = false;
    st.RuntimeHalted = true;
    st.LoadingEditor = false;
}

void showDashboard(EditorContext& c)
{
    if (!c.dashboard) return;
    setShowGrid(*c.dashboard, true);
    setSurfaceReachesWidgets(*c.dashboard, true);
    if (c.dashboard->switchHooks.uncover) c.dashboard->switchHooks.uncover();
    if (QWidget* menu = windowComponent(c, "PanelMenu")) menu->hide();
}

bool panelExists(EditorContext& c, int panelId)
{
    QSqlQuery q = execSql(c.database(), QStringLiteral("SELECT 1 FROM TagPanel WHERE PanelID = ?"), {panelId});
    return q.next();
}

void applyColour(EditorContext& c, qint64 colour)
{
    // Only the host's applyBackground hook shows a colour; without a dashboard or that hook the
    // call does nothing.
    if (c.dashboard && c.dashboard->switchHooks.applyBackground) c.dashboard->switchHooks.applyBackground(colour);
}

// Steps 4 to 9 of ShowPanelInEditor, once CurrentPanelID names the panel.
void buildEditedPanel(EditorContext& c)
{
    // The stored colour is applied before the rebuild; no row for CurrentPanelID, no colour.
    RunState& st = *c.state;
    if (const auto row = panelRow(c, st.CurrentPanelID)) applyColour(c, row->BackgroundColor);
    // The shell's rebuildDashboard, when given, stands in for the sweep, rebuild and index binding
    // done here.
    if (c.rebuildDashboard) {
        c.rebuildDashboard();
    } else if (c.dashboard) {
        SweepDashboard(*c.dashboard);
        RebuildDashboard(*c.dashboard);
        BindWidgetValueIndexes(*c.dashboard);
    }
    clearDesignFlags(st);
    showDashboard(c);
    unhighlightMenu(c);
    if (c.reloadPages) c.reloadPages();
    st.PanelBusy = 1;
    // reloadPages fills the pages through LoadEditorPages, which raises LoadingEditor and
    // SuppressEditorScroll again; this second clearing drops them.
    clearDesignFlags(st);
    showDashboard(c);
}

} // namespace

void AssignMenuButtons(EditorContext& c)
{
    // moveToBottom: when no button is free, the view-log button goes to y 590.
    placeViewLog(c, assignButtons(c), true);
}

int createPanel(EditorContext& c, const QString& name)
{
    RunState& st = *c.state;
    {
        // SuppressEditorScroll is held through this FlagScope for the insert, the teardown, the
        // menu pass and the page reload.
        const FlagScope suppress(st.SuppressEditorScroll, true, false);
        // A new panel starts with background 13421772, caption "New" / "Panel", MenuID 0 and no
        // landing flag; a null name is stored as empty text.
        const QSqlQuery q = execSql(c.database(),
                                    QStringLiteral("INSERT INTO TagPanel (PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, "
                                                   "LandingPanel, CreateDateTime) VALUES (coalesce(?, ''), 13421772, 0, 'New', "
                                                   "'Panel', 0, ?)"),
                                    {name, Clock::instance().now()});
        // The edited panel goes only once its successor is stored: a refused
        // insert leaves it on screen.
        if (c.dashboard) ReCleanDashboard(*c.dashboard, false);
        // lastInsertId gives the new PanelID; the menu pass then gives the new panel a button when
        // it counts as ordinary and one is free, and reloadPages fills the pages for it.
        st.CurrentPanelID = q.lastInsertId().toInt();
        AssignMenuButtons(c);
        if (c.reloadPages) c.reloadPages();
    }
    // Cleared after the scope, since reloadPages raised it: the pages take edits again.
    st.LoadingEditor = false;
    // The same colour the insert stored, so the screen matches the new row without reading it
    // back.
    applyColour(c, 13421772);
    showDashboard(c);
    return st.CurrentPanelID;
}

void applyPanel(EditorContext& c, const PanelEdits& e)
{
    RunState& st = *c.state;
    QSqlDatabase db = c.database();
    // The row before the edit decides the landing handoff and whether the menu is redone; with no
    // row nothing is written.
    const std::optional<PanelEdits> before = panelRow(c, st.CurrentPanelID);
    if (!before) return;
    const FlagScope suppress(st.SuppressEditorScroll, true, false);
    inTransaction(db, [&] {
        // an empty edit is an empty text, never a missing one
        execSql(db, QStringLiteral("UPDATE TagPanel SET PanelName = coalesce(?, ''), MenuLine1 = coalesce(?, ''), MenuLine2 = coalesce(?, ''), "
                                   "URL = coalesce(?, ''), LandingPanel = ?, WebPanel = ?, BackgroundColor = ? WHERE PanelID = ?"),
                {e.PanelName, e.MenuLine1, e.MenuLine2, e.URL, e.LandingPanel ? 1 : 0, e.WebPanel ? 1 : 0, e.BackgroundColor,
                 st.CurrentPanelID});
        // Example with panels 1 (landing), 2 and 3: clearing the flag on 1 sets it on 2, the
        // lowest ordinary panel from ViewPanel other than 1; setting it on 3 clears it on 1, the
        // lowest other landing panel. Only one other row changes either way.
        if (before->LandingPanel && !e.LandingPanel) {
            // the first ordinary panel other than this one takes the landing flag
            execSql(db, QStringLiteral("UPDATE TagPanel SET LandingPanel = 1 WHERE PanelID = (SELECT PanelID FROM ViewPanel "
                                       "WHERE LandingPanel = 0 AND WebPanel = 0 AND PanelID <> ? ORDER BY PanelID LIMIT 1)"),
                    {st.CurrentPanelID});
        } else if (!before->LandingPanel && e.LandingPanel) {
            execSql(db, QStringLiteral("UPDATE TagPanel SET LandingPanel = 0 WHERE PanelID = (SELECT PanelID FROM ViewPanel "
                                       "WHERE LandingPanel <> 0 AND PanelID <> ? ORDER BY PanelID LIMIT 1)"),
                    {st.CurrentPanelID});
        }
    });
    // The colour is shown only after the commit.
    applyColour(c, e.BackgroundColor);
    // A changed WebPanel changes which panels take buttons, so the whole menu pass runs again;
    // otherwise a non-web panel's own button, found through its stored MenuID, gets the new
    // caption. Example: "Temperatures" and "Hall A" stay whole, while a 14-character line loses
    // its last two characters.
    if (e.WebPanel != before->WebPanel) {
        AssignMenuButtons(c);
    } else if (!e.WebPanel) {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT MenuID FROM TagPanel WHERE PanelID = ?"), {st.CurrentPanelID});
        if (q.next())
            if (QPushButton* b = menuButton(c, q.value(0).toInt())) {
                b->setText(caption(e.MenuLine1, e.MenuLine2));
                ComponentList::setTag(b, st.CurrentPanelID);
                b->show();
            }
    }
}

bool ShowPanelInEditor(EditorContext& c, int panelId)
{
    // The target is looked up first: a switch to nowhere leaves the edited
    // panel on screen instead of an empty editor behind the snapshot.
    if (!panelExists(c, panelId)) return false;
    RunState& st = *c.state;
    // The state is set for a build before CurrentPanelID names the target; buildEditedPanel then
    // clears PanelReady and sets RuntimeHalted again. True once the build has run.
    st.SuppressEditorScroll = true;
    if (c.dashboard) ReCleanDashboard(*c.dashboard, false);
    if (c.dashboard && c.dashboard->registry) c.dashboard->registry->ValuesProduced = false;
    st.PanelBusy = 1;
    st.RuntimeHalted = false;
    st.PanelReady = true;
    st.CurrentPanelID = panelId;
    buildEditedPanel(c);
    return true;
}

// Removes the current panel with its events' actions and conditions, its grids' columns and its
// items, labels, images and pop-ups, then edits the lowest remaining panel. When the panel is not
// found nothing is deleted, but the screen is still torn down and rebuilt; the result tells
// whether it existed.
bool deletePanel(EditorContext& c)
{
    RunState& st = *c.state;
    QSqlDatabase db = c.database();
    const bool found = panelExists(c, st.CurrentPanelID);
    const FlagScope suppress(st.SuppressEditorScroll, true, false);
    if (found) {
        // all or nothing: a failure half-way leaves every row in place
        inTransaction(db, [&] {
            const QVariantList panel{st.CurrentPanelID};
            const QString events = QStringLiteral("(SELECT EventID FROM TagEvent WHERE PanelID = ?)");
            // These tables go before TagEvent because their rows are found through the panel's
            // EventIDs; TagColumns likewise goes before TagGrid.
            for (const char* table : {"TagActionMail", "TagActionApplication", "TagActionImages", "TagActionLabel", "TagAction", "TagCondition"})
                execSql(db, QStringLiteral("DELETE FROM %1 WHERE EventID IN %2").arg(QLatin1String(table), events), panel);
            execSql(db, QStringLiteral("DELETE FROM TagEvent WHERE PanelID = ?"), panel);
            execSql(db, QStringLiteral("DELETE FROM TagColumns WHERE ID IN (SELECT ID FROM TagGrid WHERE PanelID = ?)"), panel);
            for (const char* table : {"TagGrid", "TagItem", "TagLabel", "TagImages", "TagPopUp", "TagPanel"})
                execSql(db, QStringLiteral("DELETE FROM %1 WHERE PanelID = ?").arg(QLatin1String(table)), panel);
        });
    }
    // Torn down only after the commit: a refused delete leaves the panel
    // and its widgets as they were.
    if (c.dashboard) ReCleanDashboard(*c.dashboard, false);
    // An empty TagPanel gets a landing row "Main Panel" with button 1 and caption "Home", so there
    // is a panel to show.
    QSqlQuery any = execSql(db, QStringLiteral("SELECT count(*) FROM TagPanel"));
    if (any.next() && any.value(0).toInt() == 0)
        execSql(db, QStringLiteral("INSERT INTO TagPanel (PanelName, MenuID, MenuLine1, MenuLine2, BackgroundColor, LandingPanel, "
                                   "CreateDateTime) VALUES ('Main Panel', 1, 'Home', '', 13421772, 1, ?)"),
                {Clock::instance().now()});

    // The buttons are hidden before the pass; assignButtons shows those it gives out, and with
    // false the view-log button keeps its place when none is free.
    for (int n = 1; n <= 9; ++n)
        if (QPushButton* b = menuButton(c, n)) b->hide();
    placeViewLog(c, assignButtons(c), false);

    if (c.dashboard && c.dashboard->registry) c.dashboard->registry->ValuesProduced = false;
    st.PanelBusy = 1;
    st.RuntimeHalted = false;
    st.PanelReady = true;
    QSqlQuery first = execSql(db, QStringLiteral("SELECT PanelID FROM TagPanel ORDER BY PanelID LIMIT 1"));
    // The lowest PanelID becomes the edited panel; 0 when the table has no row.
    st.CurrentPanelID = first.next() ? first.value(0).toInt() : 0;
    buildEditedPanel(c);
    return found;
}

// The URL text must name a panel that is not a web panel, compared through caseless on both sides;
// the message tells which test failed, nullopt means it was found.
std::optional<QString> parentNameError(EditorContext& c, const QString& url)
{
    if (url.isEmpty()) return QStringLiteral("Panel Name Is Empty");
    QSqlQuery q = execSql(c.database(), QStringLiteral("SELECT 1 FROM TagPanel WHERE WebPanel = 0 AND caseless(PanelName) = caseless(?)"), {url});
    if (!q.next()) return QStringLiteral("Panel Name Is Not Found");
    return std::nullopt;
}

std::vector<PanelListRow> panelList(EditorContext& c)
{
    // Rows come from ViewPanel in PanelID order.
    QSqlQuery q = execSql(c.database(), QStringLiteral("SELECT PanelID, PanelName FROM ViewPanel ORDER BY PanelID"));
    std::vector<PanelListRow> rows;
    while (q.next()) rows.push_back({q.value(0).toInt(), q.value(1).toString()});
    return rows;
}

// nullopt when PanelID has no row; the flags read as nonzero integers and the colour as a 64-bit
// integer.
std::optional<PanelEdits> panelRow(EditorContext& c, int panelId)
{
    QSqlQuery q = execSql(c.database(), QStringLiteral("SELECT PanelName, MenuLine1, MenuLine2, URL, LandingPanel, WebPanel, "
                                                       "BackgroundColor FROM TagPanel WHERE PanelID = ?"),
                          {panelId});
    if (!q.next()) return std::nullopt;
    PanelEdits e;
    e.PanelName = q.value(0).toString();
    e.MenuLine1 = q.value(1).toString();
    e.MenuLine2 = q.value(2).toString();
    e.URL = q.value(3).toString();
    e.LandingPanel = q.value(4).toInt() != 0;
    e.WebPanel = q.value(5).toInt() != 0;
    e.BackgroundColor = q.value(6).toLongLong();
    return e;
}

} // namespace qr

namespace qr {

bool editPopUpPanel(EditorContext& c, int idPanel)
{
    // The panel already being edited is not built again; false then, as for an unknown panel.
    if (idPanel == c.state->CurrentPanelID) return false;
    return ShowPanelInEditor(c, idPanel);
}

// The untrimmed text must name an existing file; the trimmed text is made absolute and handed to
// the desktop's opener. An empty text or a missing file shows the box instead, when there are
// dialogs.
void editImageFile(EditorContext& c, const QString& imageLocation)
{
    // the text as stored, relative to the current folder (the program folder)
    if (!imageLocation.isEmpty() && QFileInfo(imageLocation).isFile()) {
        DesktopOpen::instance().open(QFileInfo(imageLocation.trimmed()).absoluteFilePath());
        return;
    }
    if (c.dialogs) c.dialogs->message(BoxKind::Information, QStringLiteral("File Images Not Found..!"));
}

} // namespace qr
