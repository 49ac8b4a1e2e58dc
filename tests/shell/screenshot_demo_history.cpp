// The demo as `make run` gives it, with its private history server: the
// program starts on the demo configuration in a real X server (Xvfb), the
// logger writes the tank level to the demo's MariaDB, and the data-log
// viewer, opened with the side panel's button, charts today's rows. The
// picture is kept as artifacts/data-log-viewer-demo.png in the build folder;
// the run fails when no row reached the server or the chart stays empty.
#include "RealXServer.h"
#include "DemoShell.h"
#include "history/viewers/TForm14.h"
#include "peers/Ports.h"
#include "peers/TempDir.h"
#include "platform/MarkedTimer.h"
#include "shell/DataScreen.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeEdit>
#include <cmath>
#include <cstdio>

using namespace qr;

namespace {

int runHistoryTool(const QString& action, const QString& folder, quint16 port)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(QR_SOURCE_DIR "/tools/demo_history.sh"),
            {action, folder, QString::number(port), QStringLiteral(QR_NEWDB)});
    p.waitForFinished(240000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Rows of one variable in the demo's history, read as any client would.
int loggedRows(const HistoryServerSettings& s, const QString& itemName)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("demo-check"));
        db.setHostName(s.Server);
        db.setPort(s.Port);
        db.setUserName(s.User);
        db.setPassword(s.Password);
        db.setDatabaseName(s.Database);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM taglog JOIN tagitem ON tagitem.ID = taglog.ID"
                                     " WHERE tagitem.ItemName = ?"));
            q.addBindValue(itemName);
            if (q.exec() && q.next()) rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-check"));
    return rows;
}

int run(QApplication& app)
{
    test::TempDir dir(QStringLiteral("demo-history-shot"));
    const quint16 port = test::freeTcpPort();
    int ended = -1;
    int rc = 1;
    std::unique_ptr<Shell> shell = test::startDemoShell(dir.path(), ended, [&](const QString& folder) {
        return runHistoryTool(QStringLiteral("start"), folder, port) == 0;
    });
    if (!shell) {
        runHistoryTool(QStringLiteral("stop"), dir.path(), port);
        return 1;
    }
    MainWindow& w = *shell->main;
    shell->main->show();
    do {
        if (!w.state.HistoryServerReady) {
            std::fprintf(stderr, "the start-up did not reach the demo's history server\n");
            break;
        }
        // The tank fills and drains while the logger runs: its five warm-up
        // ticks first, then working ticks; the demo logs the level every second.
        const int level = w.registry.indexOf(QStringLiteral("DemoTankLevel"));
        if (level < 0) {
            std::fprintf(stderr, "no DemoTankLevel in the demo\n");
            break;
        }
        MarkedTimer& logger = *shell->data->TimerLog;
        for (int step = 0; step < 90; ++step) {
            w.registry.store(level, QString::number(50 + 30 * std::sin(step / 20.0), 'f', 1));
            wait(100);
            logger.fire();
        }
        const QString tank = QStringLiteral("Tank level");
        QElapsedTimer waited;
        waited.start();
        int rows = 0;
        while ((rows = loggedRows(w.History, tank)) < 5 && waited.elapsed() < 20000) wait(250);
        if (rows < 5) {
            std::fprintf(stderr, "only %d rows of \"%s\" reached the history server\n", rows, qPrintable(tank));
            break;
        }

        // the side panel's data-log button opens the viewer over the dashboard
        w.fcShapeBtn1->click();
        wait(300);
        TForm14* viewer = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TForm14*>(top); v && v->isVisible()) viewer = v;
        if (!viewer) viewer = w.findChild<TForm14*>();
        if (!viewer) {
            std::fprintf(stderr, "the data-log viewer did not open\n");
            break;
        }
        const int item = viewer->ItemPicker->findText(tank);
        if (item < 0) {
            std::fprintf(stderr, "the viewer does not list \"%s\"\n", qPrintable(tank));
            break;
        }
        viewer->ItemPicker->setCurrentIndex(item);
        // today's chart over the last half minute, where the rows are
        const QDateTime now = QDateTime::currentDateTime();
        const QTime from = now.addSecs(-30).time(), to = now.addSecs(5).time();
        viewer->DateTimePicker1->setDate(now.date());
        viewer->DateTimePicker2->setTime(from < to ? from : QTime(0, 0));
        viewer->DateTimePicker3->setTime(from < to ? to : QTime(23, 59, 59));
        viewer->bsSkinButton1Click();
        viewer->raise();
        wait(800);

        const QString out = QStringLiteral(QR_BINARY_DIR "/artifacts");
        QDir().mkpath(out);
        const QString file = out + QStringLiteral("/data-log-viewer-demo.png");
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot.save(file);
        const qsizetype points = viewer->Series[1]->points().size();
        std::printf("saved %s; %d rows logged, %lld points on \"%s\"\n", qPrintable(file), rows,
                    static_cast<long long>(points), qPrintable(viewer->Chart[1]->title()));
        if (points < 5) {
            std::fprintf(stderr, "the day chart shows %lld points\n", static_cast<long long>(points));
            break;
        }
        bool levels = true; // the values the tank had, not some other reading
        for (const QPointF& p : viewer->Series[1]->points()) levels = levels && p.y() >= 19.9 && p.y() <= 80.1;
        if (!levels) {
            std::fprintf(stderr, "the day chart shows values the tank never had\n");
            break;
        }
        // the picture holds the drawn chart, not a blank window
        const QRect area = viewer->geometry();
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); y += 3)
            for (int x = area.left(); x < area.right(); x += 3)
                if (shot.rect().contains(x, y)) colours.insert(shot.pixel(x, y));
        if (colours.size() < 8) {
            std::fprintf(stderr, "the viewer's picture has %lld colours\n", static_cast<long long>(colours.size()));
            break;
        }
        rc = 0;
    } while (false);
    shell.reset();
    app.processEvents();
    runHistoryTool(QStringLiteral("stop"), dir.path(), port);
    return ended >= 0 ? 1 : rc;
}

} // namespace

int main(int argc, char** argv)
{
    prepareWebEngine(); // the demo's panels and the viewer's map are web views
    QApplication app(argc, argv);
    if (!test::onRealXServer()) return 1;
    return run(app);
}
