/*
 * Reads the TagPanel rows in PanelID order, gives Menu1 to the first landing panel and
 * Menu2..Menu9 to the following ordinary panels, writes each given button's MenuID and component
 * index back to its row, and puts View Log under the last button. chooseStartPanel reads the rows
 * again to pick the first panel to show. applyStartPanel highlights buttons by the PanelID stored
 * in their tag, so it needs assignMenuButtons to have run first. The two click handlers only set
 * request flags.
 */
#include "shell/MenuButtons.h"

#include "common/AppException.h"
#include "common/TColor.h"
#include "platform/ExceptionGuard.h"
#include "shell/MainWindow.h"
#include "shell/Shell.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {

struct PanelRow {
    int PanelID = 0;
    QString PanelName, MenuLine1, MenuLine2, URL;
    qint64 BackgroundColor = 0;
    bool LandingPanel = false, WebPanel = false;
};

// A failed query throws databaseError, and an empty table gives an empty vector; the two flags
// count as true for any nonzero value.
std::vector<PanelRow> readPanels(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT PanelID, PanelName, MenuLine1, MenuLine2, URL, BackgroundColor, LandingPanel, WebPanel"
                               " FROM TagPanel ORDER BY PanelID")))
        throw databaseError(q.lastError().text());
    std::vector<PanelRow> rows;
    while (q.next()) {
        PanelRow r;
        r.PanelID = q.value(0).toInt();
        r.PanelName = q.value(1).toString();
        r.MenuLine1 = q.value(2).toString();
        r.MenuLine2 = q.value(3).toString();
        r.URL = q.value(4).toString();
        r.BackgroundColor = q.value(5).toLongLong();
        r.LandingPanel = q.value(6).toInt() != 0;
        r.WebPanel = q.value(7).toInt() != 0;
        rows.push_back(r);
    }
    return rows;
}

// Each menu line is cut to 12 characters; for example, "Boiler House Main" shows as "Boiler
// House".
QString caption(const PanelRow& r) { return r.MenuLine1.left(12) + QLatin1Char('\n') + r.MenuLine2.left(12); }

void giveButton(MainWindow& w, QPushButton* b, const PanelRow& r, int menuId)
{
    b->setText(caption(r));
    // The PanelID tag is what applyStartPanel and the panel switch match on.
    ComponentList::setTag(b, r.PanelID);
    b->setVisible(true);
    QSqlQuery q(w.DASHBOARD());
    q.prepare(QStringLiteral("UPDATE TagPanel SET MenuID = ?, ComponentID = ? WHERE PanelID = ?"));
    q.addBindValue(menuId);
    q.addBindValue(w.components.indexOf(b));
    q.addBindValue(r.PanelID);
    // A failed update throws after this button is already shown, and buttons given earlier stay as
    // they are.
    if (!q.exec()) throw databaseError(q.lastError().text());
}

} // namespace

int assignMenuButtons(MainWindow& w)
{
    const std::vector<PanelRow> rows = readPanels(w.DASHBOARD());
    // Hiding all buttons first keeps buttons from an earlier assignment from lingering.
    for (QPushButton* b : w.Menu) b->hide();

    // Only the first landing row counts; without one, Menu1 stays hidden, the title is not set and
    // 1 is returned.
    int landing = 1;
    for (const PanelRow& r : rows) {
        if (!r.LandingPanel) continue;
        w.state.CurrentPanelTitle = QStringLiteral("<p>") + r.MenuLine1 + QStringLiteral("<br>") + r.MenuLine2 + QStringLiteral("</p>");
        giveButton(w, w.Menu[0], r, 1);
        landing = r.PanelID;
        break;
    }

    // counter is the next button number. Eight ordinary rows take Menu2..Menu9 and leave counter
    // at 10; a ninth row only raises it to 11, and then the loop stops.
    int counter = 2;
    for (const PanelRow& r : rows) {
        if (counter > 10) break;
        // Landing, web and "*" panels never get one of these buttons.
        if (r.LandingPanel || r.WebPanel || r.URL == QLatin1String("*")) continue;
        if (counter <= 9) giveButton(w, w.Menu[size_t(counter - 1)], r, counter);
        ++counter;
    }
    // With three ordinary rows, counter is 5 and View Log moves to menuButtonTop(5) = 270; at 10
    // or more it stays at 590.
    w.fcShapeBtn1->move(w.fcShapeBtn1->x(), counter >= 10 ? 590 : menuButtonTop(counter));
    w.fcShapeBtn1->setVisible(true);
    return landing;
}

StartPanel chooseStartPanel(MainWindow& w, int landingPanelID)
{
    const std::vector<PanelRow> rows = readPanels(w.DASHBOARD());
    auto make = [](const PanelRow& r, bool login) {
        return StartPanel{true, r.PanelID, r.PanelName, r.BackgroundColor, login};
    };
    // A "*" row wins over the landing panel and marks the start as a login panel.
    for (const PanelRow& r : rows)
        if (r.URL == QLatin1String("*")) return make(r, true);
    for (const PanelRow& r : rows)
        if (r.PanelID == landingPanelID) return make(r, false);
    if (!rows.empty()) return make(rows.front(), false);
    // found is false only when TagPanel has no rows.
    return {};
}

// start.found is not checked, so an empty StartPanel sets PanelID 0 and colour 0.
void applyStartPanel(MainWindow& w, const StartPanel& start)
{
    w.state.CurrentPanelID = start.PanelID;
    for (QPushButton* b : w.Menu) {
        // Only visible buttons are highlighted, so a hidden button with a matching tag stays
        // plain.
        const bool current = !b->isHidden() && ComponentList::tagOf(b) == start.PanelID;
        b->setStyleSheet(current ? QStringLiteral("background:#E3F4F4;") : QString());
    }
    QPalette p = w.DashboardSurface->palette();
    p.setColor(QPalette::Window, fromTColor(start.BackgroundColor));
    w.DashboardSurface->setPalette(p);
    // eBackGroundColor and Panel2 take the same colour as the surface.
    w.eBackGroundColor = start.BackgroundColor;
    w.colourPanel2();
}

void Menu1Click(Shell& shell, QPushButton* button)
{
    // The button is stored for the main tick, which carries out the switch later.
    shell.PanelSwitchButton = button;
    shell.main->state.requests.PanelSwitchRequest = true;
}

void Button2Click(Shell& shell) { shell.main->state.requests.MenuToggleRequest = true; }

// The lambdas hold shell by reference and are disconnected only when the window is destroyed, so
// shell must outlive the window; all nine buttons share Menu1Click and pass their own pointer.
void connectMenuButtons(Shell& shell)
{
    MainWindow& w = *shell.main;
    for (QPushButton* b : w.Menu)
        QObject::connect(b, &QPushButton::clicked, &w, [&shell, b] { guarded([&shell, b] { Menu1Click(shell, b); }); });
    QObject::connect(w.Button2, &QPushButton::clicked, &w, [&shell] { guarded([&shell] { Button2Click(shell); }); });
}

} // namespace qr
