#include "shell/MainTick.h"

#include "platform/Dialogs.h"
#include "shell/Shell.h"

namespace qr {

namespace {
constexpr int EditorNotebookWidth = 352;
}

void TimeEventTimer(Shell& shell)
{
    MainWindow& w = *shell.main;
    RunState& st = w.state;
    if (w.TimeEvent->stopMarked()) return;
    if (st.PanelBusy == 1 || st.RuntimeHalted || w.notebookWidth() == EditorNotebookWidth) return;

    if (st.SafeMode || !w.PendingErrorNotice.isNull()) {
        w.DashboardPanel->show();
        w.ImgShoot->hide();
        w.DashboardPanel->raise();
        w.TimeEvent->setEnabled(false);
        Dialogs::instance().message(BoxKind::Error,
                                    QStringLiteral("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : \r\n\r\n")
                                        + w.PendingErrorNotice);
        settings::clearLastKnownError(w.DASHBOARD());
        st.SafeMode = false;
        w.PendingErrorNotice = QString();
        w.TimeEvent->setEnabled(true);
        return;
    }
}

} // namespace qr
