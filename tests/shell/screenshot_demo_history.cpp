// The demo as `make run` gives it, with its private history server: the
// program starts on the demo configuration in a real X server (Xvfb), the
// logger writes the tank level to the demo's MariaDB, and the data-log
// viewer, opened with a click on the side panel's button, charts today's
// rows. The picture is kept as artifacts/data-log-viewer-demo.png in the
// build folder; the run fails when no row reached the server or the chart
// stays empty. Then every window of the running program that holds a table
// or a row of buttons is opened the way the operator opens it - the viewer's
// pages and its raw rows by their buttons, "View Data Event Log", the alarm
// log by a click on the top bar, the tank's pop-up panel by its link label -
// and fails on a caption or column title cut or a window past the screen
// (ctest runs it at 1280x800, 1600x1000 and 1920x1080; screenshots in
// artifacts/history-windows/<width>x<height>/).
#include "CaptionChecks.h"
#include "RealXServer.h"
#include "DemoShell.h"
#include "alarms/logwindow/TForm20.h"
#include "history/viewers/TForm14.h"
#include "history/viewers/TForm28.h"
#include "popup/TForm18.h"
#include "peers/Ports.h"
#include "peers/TempDir.h"
#include "platform/MarkedTimer.h"
#include "shell/DataScreen.h"
#include "shell/MainTick.h"
#include "widgets/web/WebView.h"

#include <QAbstractItemView>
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
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <cstdio>

using namespace qr;
using namespace qr::test;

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

// Rows of one variable in the demo's history, read as any client would:
// those of its log (taglog), or of its alarm log (alarmlog).
int loggedRows(const HistoryServerSettings& s, const QString& itemName, const QString& log = QStringLiteral("taglog"))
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
            q.prepare(QStringLiteral("SELECT count(*) FROM %1 JOIN tagitem ON tagitem.ID = %1.ID"
                                     " WHERE tagitem.ItemName = ?").arg(log));
            q.addBindValue(itemName);
            if (q.exec() && q.next()) rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-check"));
    return rows;
}

// Waits for the window found by find (a modal one is looked for from the
// event loop it runs), opened by open; checks it, lets more run on it, and
// closes it.
void openAndCheck(const std::function<void()>& open, const std::function<QWidget*()>& find, const QString& where,
                  const QString& shot, const std::function<void(QWidget*)>& more = {})
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = find();
        if (!w || !w->isVisible() || seen) return;
        seen = true;
        poll.stop();
        if (!QTest::qWaitForWindowExposed(w)) fail(where + QStringLiteral(": its window is not shown"));
        QTest::qWait(200);
        checkWindow(w, where, qPrintable(shot));
        if (more) more(w);
        w->close();
    });
    poll.start();
    open();
    QElapsedTimer waited;
    waited.start();
    while (!seen && waited.elapsed() < 15000) QTest::qWait(50);
    if (!seen) fail(where + QStringLiteral(" did not open"));
}

// Clicks the button of w whose caption is text (the first where several
// have it) and checks the window after it.
void clickAndCheck(QWidget* w, const QString& text, const QString& where)
{
    QAbstractButton* b = findButton(w, text);
    const QString what = where + QStringLiteral(" / ") + text;
    if (!b) {
        fail(what + QStringLiteral(": no such button"));
        return;
    }
    if (!clickOnScreen(b, what)) return;
    wait(250);
    checkCaptions(w, w, what);
    shoot(w->objectName() + QLatin1Char('-') + fileNameOf(text));
}

// Clicks the widget named name under root with button.
void clickNamed(QWidget& root, const QString& name, Qt::MouseButton button)
{
    QWidget* target = root.findChild<QWidget*>(name);
    if (!target) fail(QStringLiteral("no %1 is shown").arg(name));
    else clickOnScreen(target, name, button);
}

// The windows that hold a table or a row of buttons, each as the operator
// opens it; viewer is the open data-log viewer.
bool walkWindows(Shell& shell, TForm14* viewer)
{
    MainWindow& w = *shell.main;
    // the tank above its high limit: the alarm scan logs it meanwhile
    w.registry.store(w.registry.indexOf(QStringLiteral("DemoTankLevel")), QStringLiteral("95"));
    const QString where = QStringLiteral("the data-log viewer");
    checkWindow(viewer, where, "Form14");
    // its chart pages, each by its own "Update Chart" (this hour, the day,
    // the statistics)
    int chartPage = 0;
    for (QPushButton* update : viewer->findChildren<QPushButton*>()) {
        if (update->text() != QLatin1String("Update Chart")) continue;
        const QString what = where + QStringLiteral(" / Update Chart %1").arg(++chartPage);
        if (!clickOnScreen(update, what)) continue;
        wait(250);
        checkCaptions(viewer, viewer, what);
        shoot(QStringLiteral("Form14-Update-Chart-%1").arg(chartPage));
    }
    if (chartPage < 3) fail(where + QStringLiteral(": only %1 chart pages have a button").arg(chartPage));
    // its pages with a table: the alarm log, and the maintenance page with
    // the raw rows of the period asked for (today's) and their line chart
    viewer->DateTimePicker6->setDate(QDate::currentDate());
    viewer->DateTimePicker7->setDate(QDate::currentDate());
    for (const char* button : {"Show Data", "Data Log Maintenance", "Request", "View Line Chart"})
        clickAndCheck(viewer, QLatin1String(button), where);
    if (viewer->RawGrid->model()->rowCount() == 0) fail(where + QStringLiteral(": the raw rows of today are empty"));
    // the event-log viewer, from the viewer's button
    const QString eventLog = where + QStringLiteral(" / View Data Event Log");
    openAndCheck(
        [&] {
            if (QAbstractButton* b = findButton(viewer, QStringLiteral("View Data Event Log"))) clickOnScreen(b, eventLog);
        },
        [] { return shownWindow(QStringLiteral("Form25")); }, eventLog, QStringLiteral("Form25"),
        [](QWidget* log) { clickAndCheck(log, QStringLiteral("Request"), QStringLiteral("the event-log viewer")); });
    viewer->close();
    wait(150);
    // the alarm log window, by a click on the top bar, with the tank's high
    // alarm in it and its release panel opened by a double click on that row
    QElapsedTimer alarmed;
    alarmed.start();
    while (loggedRows(w.History, QStringLiteral("Tank level"), QStringLiteral("alarmlog")) < 1 && alarmed.elapsed() < 15000)
        wait(100);
    openAndCheck([&] { clickOnScreen(w.TopBar, QStringLiteral("the top bar")); },
                 [] { return shownWindow(QStringLiteral("Form20")); }, QStringLiteral("the alarm log window"),
                 QStringLiteral("Form20"), [](QWidget* window) {
                     auto* log = qobject_cast<TForm20*>(window);
                     if (!log) return;
                     const QString what = QStringLiteral("the alarm log window / the release panel");
                     QTableView* grid = log->DBGrid1;
                     if (grid->model()->rowCount() == 0) {
                         fail(QStringLiteral("the alarm log window shows no alarm of the tank"));
                         return;
                     }
                     // a double click on the first row, where it is on the screen
                     const QRect cell = grid->visualRect(grid->model()->index(0, 3));
                     const QPoint centre = grid->viewport()->mapToGlobal(cell.center());
                     if (QApplication::widgetAt(centre) != grid->viewport()) {
                         fail(what + QStringLiteral(": the alarm's row cannot be clicked"));
                         return;
                     }
                     QTest::mouseDClick(log->windowHandle(), Qt::LeftButton, {}, log->mapFromGlobal(centre));
                     wait(250);
                     if (!log->PanelRelease->isVisible()) fail(what + QStringLiteral(" did not open"));
                     checkCaptions(log, log, what);
                     shoot(QStringLiteral("Form20-release"));
                 });
    wait(150);
    // the operator login a link asks for where the panels are protected
    w.TagInitFlags_.LockPanel = true;
    openAndCheck([&] { clickNamed(w, QStringLiteral("ItemTagLabel91"), Qt::LeftButton); },
                 [] { return shownWindow(QStringLiteral("Form27")); }, QStringLiteral("the operator login"),
                 QStringLiteral("Form27"));
    w.TagInitFlags_.LockPanel = false;
    wait(150);
    // the tank's pop-up panel, by a right click on the tank level, and in it
    // the ON/OFF dialog of the pump's coil, by a click on the pump
    openAndCheck([&] { clickNamed(w, QStringLiteral("ItemTagData3"), Qt::RightButton); },
                 []() -> QWidget* { return TForm18::openWindows().isEmpty() ? nullptr : TForm18::openWindows().first(); },
                 QStringLiteral("the tank's pop-up panel"), QStringLiteral("Form18"), [](QWidget* popUp) {
                     // its REST grid once the readings arrived, the titles of its columns with them
                     QAbstractItemView* grid = popUp->findChild<QAbstractItemView*>();
                     QElapsedTimer waited;
                     waited.start();
                     while (grid && grid->model() && grid->model()->rowCount() == 0 && waited.elapsed() < 10000) wait(100);
                     if (!grid || !grid->model() || grid->model()->rowCount() == 0)
                         fail(QStringLiteral("the tank's pop-up panel shows no readings of the REST service"));
                     checkCaptions(popUp, popUp, QStringLiteral("the tank's pop-up panel with its readings"));
                     shoot(QStringLiteral("Form18-readings"));
                     openAndCheck([&] { clickNamed(*popUp, QStringLiteral("ItemTagData43"), Qt::LeftButton); },
                                  [] { return shownWindow(QStringLiteral("Form10")); },
                                  QStringLiteral("the pop-up's coil dialog"), QStringLiteral("Form10"));
                 });
    wait(150);
    // the chart window, by a link label to a chart panel, with its details
    // and alarm pages
    openAndCheck([&] { clickNamed(w, QStringLiteral("ItemTagLabel92"), Qt::LeftButton); },
                 [] { return shownWindow(QStringLiteral("Form28")); }, QStringLiteral("the chart window"),
                 QStringLiteral("Form28"), [](QWidget* window) {
                     auto* chart = qobject_cast<TForm28*>(window);
                     if (!chart) return;
                     for (QAbstractButton* page : {chart->Image3, chart->Image2}) {
                         const QString what = QStringLiteral("the chart window / ") + page->toolTip();
                         if (!clickOnScreen(page, what)) continue;
                         wait(250);
                         checkCaptions(chart, chart, what);
                         shoot(QStringLiteral("Form28-") + fileNameOf(page->toolTip()));
                     }
                 });
    wait(150);
    // the value dialogs, by a click on a value the operator may write: the
    // keypad of a program variable, the register dialog of a device one, the
    // ON/OFF dialog of a program variable's radio item
    for (const auto& [box, window] : {std::pair{"ItemTagData90", "Form16"}, std::pair{"ItemTagData5", "Form29"},
                                      std::pair{"ItemTagData60", "Form15"}}) {
        openAndCheck([&] { clickNamed(w, QLatin1String(box), Qt::LeftButton); },
                     [window] { return shownWindow(QLatin1String(window)); },
                     QStringLiteral("the value dialog of ") + QLatin1String(box), QLatin1String(window));
        wait(150);
    }
    std::printf("%lld caption or reach faults\n", static_cast<long long>(failures.size()));
    return failures.isEmpty();
}

// To the demo: a chart panel of the tank level, opened by a link label on
// the landing panel (such a panel opens as the chart window), the tank
// level's value box there made writable (a click opens its register dialog),
// and a valve of the program's own on it (a click asks ON or OFF); the REST
// grids ask the demo's REST service on restPort, every second.
bool addChartAndWrites(const QString& folder, quint16 restPort)
{
    QString error;
    QSqlDatabase db = ConfigDatabase::open(QStringLiteral("demo-additions"), QDir(folder).filePath(QStringLiteral("Quantrove.mdb")));
    const bool done = schema::runScript(db, QStringLiteral(
        "INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuID, MenuLine1, MenuLine2, LandingPanel, WebPanel, URL)"
        " VALUES (5, 'Tank chart', 15790320, 0, 'Tank', 'Chart', 0, 1, '');"
        "INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly,"
        " TagDataFormat, TopicID, FunctionCode, AddressRegister, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign)"
        " VALUES (5, 50, 'ItemTagData50', 'DemoTankLevel', 'Tank level', 'Standard Modbus', 'Integer 16-bit (unsigned)',"
        " '*1@3#0', 'DemoTankLevel*0.1', 1, '0.0', 1, 3, 0, 1, 20, 20, 121, 21, 'Right Justify');"
        "INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontSize, TagFontUnderline, TagFontColor, PosX, PosY,"
        " TagBackgroundColor, TagTransparent, TagAlign, Notes, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop)"
        " VALUES (1, 92, 'ItemTagLabel92', 'Chart of the tank level', 10, 1, 8388608, 40, 300, 13421772, 1, 'Left Justify',"
        " '|>Tank chart', 5, 260, 720, 0, 0);"
        "UPDATE TagItem SET ReadOnly = 0 WHERE PanelID = 1 AND ID = 5;"
        "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, ReadOnly, EnableOutput, ItemName,"
        " TagDataFormat, RefreshInterval) VALUES (60, 'DemoValve', 'Program Variables', 'Boolean', '', '0', 0, 1,"
        " 'Valve open', '', '1000');"
        "INSERT INTO TagItem (PanelID, ID, TagName, Notes, ItemName, DataType, DataDisplay, Scaling, DefaultData, ReadOnly,"
        " TagDataFormat, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagAlign, TagFontColor, TagBackgroundColor)"
        " VALUES (1, 60, 'ItemTagData60', 'DemoValve', 'Valve open', 'Program Variables', 'Boolean', '', '0', 0, '', 1,"
        " 720, 300, 121, 16, 'Left Justify', 12632256, 65280);"
        "UPDATE TagGrid SET ServerPort = '%1', Interval = 1000;").arg(restPort), &error);
    db = QSqlDatabase();
    ConfigDatabase::close(QStringLiteral("demo-additions"));
    if (!done) std::fprintf(stderr, "%s\n", qPrintable(error));
    return done;
}

int run(QApplication& app)
{
    test::TempDir dir(QStringLiteral("demo-history-shot"));
    const quint16 port = test::freeTcpPort();
    // the demo's REST service, whose readings fill the pop-up's grid
    const quint16 restPort = test::freeTcpPort();
    QProcess rest;
    rest.setProcessChannelMode(QProcess::ForwardedChannels);
    rest.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tools/demo_rest.py"), QStringLiteral("--port"),
                                           QString::number(restPort)});
    int ended = -1;
    int rc = 1;
    std::unique_ptr<Shell> shell = test::startDemoShell(dir.path(), ended, [&](const QString& folder) {
        return runHistoryTool(QStringLiteral("start"), folder, port) == 0 && addChartAndWrites(folder, restPort);
    });
    if (!shell) {
        runHistoryTool(QStringLiteral("stop"), dir.path(), port);
        return 1;
    }
    MainWindow& w = *shell->main;
    // the main tick serves the operator's clicks, as in the program
    w.TimeEvent->setHandler([&shell] { TimeEventTimer(*shell); });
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

        // the side menu's data-log button opens the viewer over the dashboard
        if (!clickOnScreen(w.Button2, QStringLiteral("Open Menu"))) break;
        wait(500);
        if (!clickOnScreen(w.fcShapeBtn1, QStringLiteral("the data-log button"))) break;
        wait(300);
        TForm14* viewer = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TForm14*>(top); v && v->isVisible()) viewer = v;
        if (!viewer) viewer = w.findChild<TForm14*>();
        if (!viewer) {
            std::fprintf(stderr, "the data-log viewer did not open\n");
            break;
        }
        // its first look, as the operator gets it: the chart of this hour
        wait(500);
        shoot(QStringLiteral("Form14-first-look"));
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
        rc = walkWindows(*shell, viewer) ? 0 : 1;
    } while (false);
    shell.reset();
    app.processEvents();
    runHistoryTool(QStringLiteral("stop"), dir.path(), port);
    rest.terminate();
    rest.waitForFinished(5000);
    return ended >= 0 ? 1 : rc;
}

} // namespace

int main(int argc, char** argv)
{
    prepareWebEngine(); // the demo's panels and the viewer's map are web views
    QApplication app(argc, argv);
    if (!test::onRealXServer()) return 1;
    shotFolder = QStringLiteral("history-windows");
    return run(app);
}
