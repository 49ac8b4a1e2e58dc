// Starts the program on the demo configuration in a real X server (Xvfb) and
// saves a picture of the screen as a test artefact: artifacts/main-window.png
// in the build folder.
#include "SchemaScript.h"
#include "platform/Dialogs.h"
#include "shell/ExceptionPolicy.h"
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
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs a real X server (platform is %s)\n", qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    QTemporaryDir dir;
    QString error;
    if (!schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Dialogs::install(std::make_shared<ScriptedDialogs>());
    Shell shell(dir.path());
    int ended = -1;
    installExceptionPolicy(shell, [&](int code) { ended = code; });
    Startup startup(shell);
    if (startup.run() != int(startup.steps().size()) || ended >= 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(shell.lastErrorText));
        return 1;
    }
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
        app.quit();
    });
    app.exec();
    return rc;
}
