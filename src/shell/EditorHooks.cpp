/*
 * Fills the editor context with the callbacks that reach the running program. The companion
 * database is opened under a fixed connection name when its file exists, and the variable dialog
 * services are installed along with an MQTT topic picker and an MQTT client page maker. The
 * variable picker's result is turned into a number for the caller, and the variable editor is
 * moved to the screen's left edge before it runs. The lambdas capture the shell and the context by
 * reference, so both must outlive every call.
 */
#include "shell/EditorHooks.h"

#include "editor/EditorContext.h"
#include "editor/EditorSidePanel.h"
#include "editor/layout/LayoutDrag.h"
#include "links/pages/MqttClientPage.h"
#include "links/pages/TopicPicker.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "editor/variables/VariableDialogServices.h"
#include "shell/EditPanel.h"
#include "shell/Shell.h"
#include "shell/VariableWiring.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

namespace qr {

namespace {

// The context gets this name only when opening the file succeeded.
const QString EditorCompanionConnection = QStringLiteral("EditorCompanion");

enum PickerAnswer { Select = 1, Cancel = 2, CreateNew = 6 };

// Ok gives Select (1), Yes gives CreateNew (6). Cancel, and any value the switch does not list,
// gives Cancel (2).
int answerOf(TForm2::Result r)
{
    switch (r) {
    case TForm2::Result::Ok: return Select;
    case TForm2::Result::Yes: return CreateNew;
    case TForm2::Result::Cancel: break;
    }
    return Cancel;
}

// The variable editor opens at the left edge, just above the editor's page
// control.
void placeVariableEditor(Shell& s, QWidget& editor)
{
    const EditorSidePanel* panel = s.editor ? s.editor->Panel1.data() : nullptr;
    // With no side panel, or with its page control hidden, the editor keeps the position it was
    // given.
    if (!panel || !panel->PageControl1 || !panel->PageControl1->isVisible()) return;
    // at the screen's left edge from the top of the side panel's pages, and
    // as much of it on the screen as the screen holds
    const QPoint top = panel->PageControl1->mapToGlobal(QPoint(0, 0));
    const QRect screen = panel->screen()->availableGeometry();
    editor.resize(editor.size().boundedTo(screen.size()));
    // For example, take a screen with top 0 and bottom 1079, an editor 600 high and pages starting
    // at y 900. Then min(896, 480) gives 480, and the editor's bottom stays on the screen.
    // boundedTo keeps the height within the screen, so y never goes above the screen's top.
    const int y = std::max(screen.top(), std::min(top.y() - 4, screen.bottom() + 1 - editor.height()));
    editor.move(screen.left(), y);
}

HostedPage mqttClientPage(Shell& s, QWidget* parent)
{
    MainWindow& w = *s.main;
    MqttClientPageHost host;
    host.connectionName = DashboardConnection;
    host.registry = &w.registry;
    host.banner = [&w](const QString& text) { w.PanAlarm->showLinkError(text); };
    host.dialogs = &Dialogs::instance();
    host.setBrokerAddressMissing = [&s](bool missing) { s.mqttPlan.BrokerAddressMissing = missing; };
    auto* page = new MqttClientPage(std::move(host), parent);
    // The enter and leave callbacks hold the bare page pointer; the page belongs to its parent
    // widget.
    return {page, [page] { page->enter(); }, [page] { page->leave(); }};
}

} // namespace

void wireEditorHooks(Shell& s, EditorContext& c)
{
    // The companion database, when there is one; the program never makes it.
    const QString companion = s.deviceLink ? s.deviceLink->databasePath() : s.programFolder + DeviceLink::CompanionDatabase;
    // The name is cleared first, so a missing file or a failed open leaves no name behind from an
    // earlier call.
    c.companionConnectionName.clear();
    if (QFileInfo::exists(companion)) {
        try {
            ConfigDatabase::open(EditorCompanionConnection, companion);
            c.companionConnectionName = EditorCompanionConnection;
        } catch (const std::exception&) {
            // a page that needs it finds no companion, as without the file
        }
    }

    c.variables = makeVariableDialogServices(s);
    VariableEditorHooks& hooks = c.variables->editorHooks;
    hooks.pickMqttTopic = []() -> std::optional<QString> {
        QString topic;
        // The picker is parented to the active modal widget, so it opens over the dialog that is
        // open at that moment. A cancelled pick gives no topic.
        if (!TopicPicker::choose(QApplication::activeModalWidget(), DashboardConnection, topic)) return std::nullopt;
        return topic;
    };
    hooks.mqttPage = [&s](QWidget* parent) { return mqttClientPage(s, parent); };

    // variableId is both read and written: it is set to the choice's id whatever the answer was.
    c.pickVariable = [&c](int& variableId) {
        TForm2 picker(*c.variables->repository, c.window);
        const TForm2::Choice choice = picker.run(variableId);
        variableId = choice.variableId;
        return answerOf(choice.result);
    };
    // This is false when there is no dashboard.
    c.layoutDragging = [&c] { return c.dashboard && LayoutDrag::of(*c.dashboard).CurrentDrag; };
    c.editVariable = [&s, &c](int variableId, bool create) {
        TForm21 editor(*c.variables->repository, c.variables->editorHooks, c.window);
        // This is 1 when creating a variable and 0 when editing one. The editor is placed before
        // run, so it first shows at that position.
        editor.CreationMode = create ? 1 : 0;
        placeVariableEditor(s, editor);
        editor.run(variableId);
    };
}

} // namespace qr
