#pragma once
// The event list window: a larger editor of the current panel's events, their
// conditions and their item, label and picture actions side by side, in a
// borderless window over the editor and the dashboard. It writes the same
// rows as the Event page with its own rules (EventEditRules::list()); it
// always closes with the result OK. Closing it (Esc, " X ") leaves its rows
// as another row would: a row that cannot be stored keeps it open.
#include "alarms/editor/EventTables.h"

#include <QDialog>

namespace qr {

class Dialogs;
class RowsGrid;

class EventListWindow : public QDialog {
    Q_OBJECT
public:
    EventListWindow(const QString& connectionName, RunState* state, int panelId, QWidget* parent = nullptr,
                    Dialogs* dialogs = nullptr);

    EventTables& tables() { return *m_tables; }

    void createEvent(); // "Create New Event"
    // A click on a "Publish to Broker" cell: toggles it, or tells that there
    // is no row.
    void saveBoolean(int row);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Stores what was typed and lets the rows go; false (the box shown) when
    // a row cannot be stored.
    bool letGo();

    EventTables* m_tables;
    int m_panelId;
    QString m_path; // the configuration file
    Dialogs* m_dialogs;
    RowsGrid* m_itemGrid = nullptr;
};

} // namespace qr
