/*
 * Wires an editor context to the dashboard fixture's state, host, connection, program folder and
 * window, and seeds two panels and two variables before each test. The context reads `dragging`
 * through a lambda, so a test can change that flag at any point and the context sees the new value
 * on its next call. The helpers read the database directly, so a test can check what the pages
 * wrote. `fieldOf` finds a page's named child widget.
 */
#pragma once
// A headless editor session over the dashboard fixture: the editor context
// on the fixture's host and database, scripted message boxes, and the label
// and picture pages.
#include "dashboard/DashboardFixture.h"
#include "editor/EditorContext.h"
#include "editor/pages/ImagePage.h"
#include "editor/pages/LabelPage.h"
#include "platform/Dialogs.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace qr::test {

class EditorLabelsFixture : public DashboardFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs before any of its members (dir, host, window, db) are read below.
        DashboardFixture::SetUp();
        // The folder always ends in a slash, e.g. "/tmp/abc" becomes "/tmp/abc/", and the context
        // gets this same string.
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        state.DesignMode = true;
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.programFolder = state.ProgramFolder;
        context.dialogs = &dialogs;
        context.window = window.get();
        // The lambda captures `this`, not the value, so each call returns the flag's current
        // value.
        context.layoutDragging = [this] { return dragging; };
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor) VALUES (1, 'One', 5263440), (2, 'Two', 255);
INSERT INTO TagVariable (Notes, DataDisplay) VALUES ('Pump', 'Boolean'), ('Level', 'Integer 16-bit (signed)');
)"));
    }

    // The value of one column of one row.
    QVariant value(const QString& table, const QString& column, int id, const QString& key = QStringLiteral("ID"))
    {
        QSqlQuery q(db);
        // Only the id is bound; column, table and key are pasted into the text. For example,
        // value("TagPanel", "PanelName", 1, "PanelID") runs "SELECT PanelName FROM TagPanel WHERE
        // PanelID = ?".
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key));
        q.addBindValue(id);
        // A failed query or a missing row gives an invalid QVariant, so callers can tell absence
        // apart from a stored value.
        if (!q.exec() || !q.next()) return {};
        return q.value(0);
    }
    int count(const QString& table, const QString& where = QStringLiteral("1"))
    {
        QSqlQuery q(db);
        // The default where "1" counts every row; -1 means the query failed, which is distinct
        // from an empty table.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)) || !q.next()) return -1;
        return q.value(0).toInt();
    }

    template <class T>
    T* fieldOf(QWidget* page, const char* name)
    {
        T* w = page->findChild<T*>(QLatin1String(name));
        // EXPECT records the failure with the widget's name but goes on, so callers get a null
        // pointer back and must guard against it.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    ScriptedDialogs dialogs;
    EditorContext context;
    bool dragging = false;
};

} // namespace qr::test
