/*
 * Builds the variable dialogs' services over the running shell. A hooks bundle reaches the
 * tag-item registrar, the main window's widgets and the data module's counter timers. That bundle
 * goes to a VariableRepository on the dashboard connection and the companion database. The editor
 * hooks carry the program folder, the dialogs, the wave player and the history registration pass.
 * The lambdas hold the shell and window by reference, so both must outlive the services.
 */
#include "shell/VariableWiring.h"

#include "platform/Dialogs.h"
#include "shell/AlarmWiring.h"
#include "shell/DataScreen.h"
#include "shell/Shell.h"
#include "shell/WindowHandlers.h"

namespace qr {

std::shared_ptr<VariableDialogServices> makeVariableDialogServices(Shell& shell)
{
    MainWindow& w = *shell.main;
    VariableHooks hooks;
    // Null when no device link exists, leaving the repository no flag to read.
    hooks.deviceLinkEnabled = shell.deviceLink ? &shell.deviceLink->DeviceLinkEnabled : nullptr;
    // written whenever the history server can be reached at that moment
    hooks.registerTagItem = [&shell](int id, const QString& itemName, int minimum, int maximum) {
        // Does nothing while no registrar exists, so registering before the history wiring has no
        // effect.
        if (shell.tagItems) shell.tagItems->registerVariable({id, itemName, minimum, maximum});
    };
    hooks.unregisterTagItem = [&shell](int id) {
        if (shell.tagItems) shell.tagItems->unregisterVariable(id);
    };
    // The widgets are named by prefix plus id; for example, id 7 frees ItemTagData7, ChartData7
    // and Gauge7.
    hooks.freeItemWidgets = [&w](int id) {
        const QString number = QString::number(id);
        for (const char* prefix : {"ItemTagData", "ChartData", "Gauge"})
            w.components.freeByName(QLatin1String(prefix) + number);
    };
    hooks.freeCounterTimer = [&shell](int id) { shell.data->freeCounterTimer(id); };
    // Without a device link, the companion path is built from the program folder and
    // CompanionDatabase.
    const QString companion = shell.deviceLink ? shell.deviceLink->databasePath()
                                               : shell.programFolder + DeviceLink::CompanionDatabase;

    auto services = std::make_shared<VariableDialogServices>();
    services->repository = std::make_unique<VariableRepository>(DashboardConnection, companion, hooks);
    VariableEditorHooks& e = services->editorHooks;
    e.programFolder = shell.programFolder;
    e.dialogs = &Dialogs::instance();
    e.player = shell.alarms ? &shell.alarms->abcWaveFile1 : nullptr;
    e.historyRegistrationPass = [&shell] { shell.services.HistoryRegistrationPass(); };
    return services;
}

void postDefaultValue(Shell& shell, const QString& name, const QString& value)
{
    // A fresh services object is built for each call and released once the value is posted.
    makeVariableDialogServices(shell)->repository->postDefaultValue(name, value);
}

} // namespace qr
