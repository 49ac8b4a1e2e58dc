#include "shell/NotifyWiring.h"

#include "notify/OutboxDispatcher.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "shell/MainWindow.h"
#include "shell/Shell.h"

#include <QStackedWidget>

namespace qr {

void endOutbox(MainWindow& w)
{
    auto* dispatcher = w.findChild<notify::OutboxDispatcher*>(QStringLiteral("OutboxDispatcher"), Qt::FindDirectChildrenOnly);
    if (dispatcher) dispatcher->end();
}

void wireOutbox(Shell& s)
{
    MainWindow& w = *s.main;
    auto* dispatcher = new notify::OutboxDispatcher(DashboardConnection, &w);
    dispatcher->setObjectName(QStringLiteral("OutboxDispatcher"));
    // The program holds its folder before the shell is made: no other
    // program sends this outbox, so claims found at the first run were left
    // by one that ended mid-send.
    dispatcher->takeBackClaims = true;
    const QString ca = qEnvironmentVariable("QUANTROVE_EXTRA_CA");
    if (!ca.isEmpty() && !dispatcher->setExtraCaFile(ca))
        FileLog::write(QStringLiteral("No certificate in the extra CA file ") + ca);
    // runs wait while the shell rebuilds, the editor is open or its side panel shows
    dispatcher->paused = [&w] {
        return w.state.PanelBusy == 1 || w.state.DesignMode || (w.Notebook1 && w.Notebook1->width() == 352);
    };
    MarkedTimer* t = w.TimeEmail;
    t->setHandler([&w, dispatcher, t] {
        dispatcher->historySettings = w.History;
        dispatcher->TimeEmailTimer(*t);
    });
}

} // namespace qr
