// TALVO Quantrove for Industrial IoT: program entry.
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/ProgramFolderLock.h"
#include "platform/TerminalOutput.h"
#include "shell/ExceptionPolicy.h"
#include "shell/MainTick.h"
#include "shell/Shell.h"
#include "shell/ShellStop.h"
#include "shell/Startup.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace qr;

namespace {

// The program folder holds the databases, pictures, sounds and the file log:
// QUANTROVE_HOME when set, else the executable's folder.
QString programFolder()
{
    const QByteArray home = qgetenv("QUANTROVE_HOME");
    const QString dir = home.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(home);
    return QDir(dir).absolutePath() + QLatin1Char('/');
}

// SIGTERM, SIGINT and SIGHUP end the program as the quit command does (without
// asking), so the companion server and the links are stopped in order.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &c, 1);
}

void endOnSignals(Shell& shell)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, shell.main.get());
    QObject::connect(notifier, &QSocketNotifier::activated, [&shell, notifier] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[1], &c, 1);
        notifier->setEnabled(false);
        guarded([&shell] {
            stopForQuit(shell);
            shell.main->closeWithoutQuestions();
        });
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (!verboseRequested(argc, argv)) quietenLibraries();
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVO Quantrove for Industrial IoT"));

    // One program per program folder, asked before anything is read or
    // written there (compaction, the spool, the file log, the broker): a
    // second start on a folder in use says so and ends, writing nothing.
    const QString folder = programFolder();
    QString lockError;
    switch (ProgramFolderLock::take(folder, &lockError)) {
    case ProgramFolderLock::Result::Taken: break;
    case ProgramFolderLock::Result::InUse: {
        const QString text = ProgramFolderLock::inUseText(folder);
        std::fprintf(stderr, "quantrove: %s\n", qPrintable(text));
        Dialogs::instance().message(BoxKind::Error, text);
        return 1;
    }
    case ProgramFolderLock::Result::Unknown:
        // a folder that is missing fails the start with its own words
        std::fprintf(stderr, "quantrove: the program folder %s cannot be locked (%s)\n", qPrintable(folder), qPrintable(lockError));
        break;
    }

    QLabel splash;
    splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.setText(QStringLiteral("<h2>TALVO Quantrove</h2><p>for Industrial IoT</p>"));
    splash.setAlignment(Qt::AlignCenter);
    splash.setStyleSheet(QStringLiteral("QLabel{background:#1F3A5F;color:white;padding:30px;}"));
    splash.resize(420, 200);
    if (QScreen* s = QGuiApplication::primaryScreen()) splash.move(s->geometry().center() - splash.rect().center());
    splash.show();
    app.processEvents();
    startWebEngine();

    QDir::setCurrent(folder);

    Shell shell(folder, QFileInfo(QCoreApplication::applicationFilePath()).fileName());

    bool ended = false;
    int exitCode = 0;
    installExceptionPolicy(shell, [&](int code) {
        ended = true;
        exitCode = code;
        QCoreApplication::exit(code);
    });
    shell.main->TimeEvent->setHandler([&shell] { TimeEventTimer(shell); });

    Startup startup(shell);
    startup.run();
    splash.close();
    if (ended) {
        // The start-up could not get as far as a window: say why, here and on
        // the terminal, instead of vanishing.
        std::fprintf(stderr, "quantrove: %s\n", qPrintable(shell.lastErrorText));
        Dialogs::instance().message(BoxKind::Error, shell.lastErrorText);
        return exitCode;
    }
    // The program ends when its main window has closed, not when Qt finds no
    // window left: Qt's end is a posted event that it drops again when a
    // window is shown or a nested event loop starts before the event is
    // handled (the close of a data-log viewer still reading makes one), and
    // that a window still shown beside the main one holds back. Either left
    // a process without a window holding the program folder's lock. exit()
    // ends every event loop running now, nested ones included.
    QObject::connect(shell.main.get(), &MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
    shell.main->show();
    endOnSignals(shell);
    return app.exec();
}
