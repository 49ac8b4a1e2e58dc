#pragma once
// The editor's "Event" page: the events of the current panel with their
// conditions and their item, label, picture, program and notification
// actions. "List Event Monitoring" opens the event list window over the same
// rows.
#include "alarms/editor/EventTables.h"
#include "editor/EditorPage.h"

#include <functional>

class QDialog;
class QTabWidget;

namespace qr {

class EventPage : public EditorPage {
    Q_OBJECT
public:
    explicit EventPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    void closePage() override;
    void leavePage() override;

    EventTables& tables() { return *m_tables; }

    void createEvent();    // "Create New Event Monitoring"
    void deleteEvent();    // "Delete Event"
    void listEvents();     // "List Event Monitoring"
    void editBody();       // double click on the notification message
    void conditionGridEntered(); // the condition grid gets the focus

    QTabWidget* subPages() const { return m_subPages; }      // "iOVariable To Monitor", "Action Plan for this condition"
    QTabWidget* actionPages() const { return m_actionPages; } // "Item Tag" ... "Send Email"
    QWidget* actionSubPage() const { return m_actionBox; }    // the sub-page "Action Plan for this condition"

    // How modal windows run (tests close them themselves).
    std::function<int(QDialog&)> runModal;
    // The body editor: true and the new text on "Done".
    std::function<bool(QWidget*, QString&)> bodyEditor;

protected:
    // The page becoming the shown one reloads it.
    void showEvent(QShowEvent* e) override;

private:
    QString configPath(); // the configuration file the page reads
    bool actionPageShown(int index) const;

    EventTables* m_tables;
    QTabWidget* m_subPages = nullptr;
    QTabWidget* m_actionPages = nullptr;
    QWidget* m_actionBox = nullptr; // the sub-page that holds the action pages under their strip
};

} // namespace qr
