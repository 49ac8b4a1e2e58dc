// Starts the program on the demo configuration in a real X server (Xvfb) and
// saves a picture of the screen as a test artefact: artifacts/main-window.png
// in the build folder; then opens the side menu, clicks the "Process" panel's
// menu button (artifacts/main-window-menu.png), lets the main tick switch the
// panel and saves artifacts/main-window-process.png.
#include "RealXServer.h"
#include "DemoShell.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "shell/ExceptionPolicy.h"
#include "shell/MainTick.h"
#include "shell/Shell.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace qr;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!test::onRealXServer()) return 1;
    QTemporaryDir dir;
    int ended = -1;
    const std::unique_ptr<Shell> started = test::startDemoShell(dir.path(), ended);
    if (!started) return 1;
    Shell& shell = *started;
    shell.main->show();
    int rc = 1;
    QTimer::singleShot(1500, [&] {
        const QString out = QStringLiteral(QR_BINARY_DIR "/artifacts");
        QDir().mkpath(out);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString file = out + QStringLiteral("/main-window.png");
        rc = shot.save(file) && shell.main->geometry() == QGuiApplication::primaryScreen()->geometry() ? 0 : 1;
        std::printf("saved %s (%dx%d), window %dx%d\n", qPrintable(file), shot.width(), shot.height(),
                    shell.main->width(), shell.main->height());

        // The "Process" panel through its menu button and the main tick.
        shell.windows.online = [] { return true; };
        QPushButton* process = nullptr;
        for (QPushButton* b : shell.main->Menu)
            if (!b->isHidden() && b->text().startsWith(QLatin1String("Process"))) process = b;
        if (!process) {
            std::fprintf(stderr, "no Process button\n");
            rc = 1;
            app.quit();
            return;
        }
        // "Open Menu" opens the side menu, then the button switches the panel
        shell.main->Button2->click();
        TimeEventTimer(shell);
        if (!process->isVisible()) {
            std::fprintf(stderr, "the side menu did not open\n");
            rc = 1;
        }
        QCoreApplication::processEvents();
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/main-window-menu.png"))) rc = 1;
        process->click();
        TimeEventTimer(shell);
        QTimer::singleShot(1000, [&, out] {
            const QPixmap after = QGuiApplication::primaryScreen()->grabWindow(0);
            const QString file2 = out + QStringLiteral("/main-window-process.png");
            const bool switched = shell.main->state.CurrentPanelID == 2 && shell.main->state.PanelBusy == 0
                                  && shell.main->ImgShoot->isHidden() && !shell.main->DashboardPanel->isHidden();
            if (!after.save(file2) || !switched) rc = 1;
            std::printf("saved %s, panel %d %s\n", qPrintable(file2), shell.main->state.CurrentPanelID,
                        qPrintable(shell.main->state.CurrentPanelTitle));
            app.quit();
        });
    });
    app.exec();
    return rc;
}
