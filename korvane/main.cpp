// talvo: the companion server of TALVO Quantrove. Started by the program from
// its folder; ends when the program asks it to (QUIT), when it is told to end
// (SIGTERM, SIGINT, SIGHUP) or when it cannot open the companion database.
// However it ends, its window's socket goes with it.
#include "korvane/KorvaneServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// A signal ends the event loop normally, so the server closes its window.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {}
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

int usage(const QString& argument)
{
    std::fprintf(stderr,
                 "talvo: unknown argument \"%s\"\nusage: talvo [--database <TALVO.mdb>] [--program-folder <folder>]\n",
                 argument.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString database = QDir::current().absoluteFilePath(QStringLiteral("TALVO.mdb"));
    // The program starts the server in its folder and names it; both sides
    // find the window by it.
    QString programFolder = QDir::currentPath();
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--database") && i + 1 < args.size()) {
            database = QDir::current().absoluteFilePath(args.at(++i));
        } else if (args.at(i) == QLatin1String("--program-folder") && i + 1 < args.size()) {
            programFolder = QDir::current().absoluteFilePath(args.at(++i));
        } else {
            return usage(args.at(i));
        }
    }

    quitOnSignals(app);
    qr::korvane::KorvaneServer server(database);
    server.setProgramFolder(programFolder);
    QObject::connect(&server, &qr::korvane::KorvaneServer::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "talvo: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return app.exec();
}
