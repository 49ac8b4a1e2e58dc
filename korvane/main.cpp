// talvo: the companion server of TALVO Quantrove. Started by the program from
// its folder; ends when the program asks it to (QUIT) or when it cannot open
// the companion database.
#include "korvane/KorvaneServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString database = QDir::current().absoluteFilePath(QStringLiteral("TALVO.mdb"));
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--database") && i + 1 < args.size()) {
            database = QDir::current().absoluteFilePath(args.at(++i));
        } else {
            std::fprintf(stderr, "talvo: unknown argument \"%s\"\nusage: talvo [--database <TALVO.mdb>]\n",
                         args.at(i).toLocal8Bit().constData());
            return 2;
        }
    }

    qr::korvane::KorvaneServer server(database);
    QObject::connect(&server, &qr::korvane::KorvaneServer::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "talvo: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return app.exec();
}
