// An editing session in a real X server (Xvfb): a value box, a gauge and a
// strip chart made on the item page and dropped on the dashboard surface.
// Saves artifacts/item-editor.png in the build folder and fails unless each
// new widget is drawn (its area on the screen differs from the bare surface).
#include "shell/RealXServer.h"
#include "SchemaScript.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "editor/EditorContext.h"
#include "editor/pages/ItemPage.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace qr;

namespace {

// True when the widget's area in the shot holds colours other than the surface's.
bool drawn(const QImage& shot, const QWidget* w, QColor surface)
{
    // The shot covers the whole screen (grabWindow(0) below), so the widget's origin is mapped to
    // global coordinates.
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    int other = 0;
    // Every second pixel in each direction is sampled; for example, a 100x40 widget gives 50x20 =
    // 1000 samples.
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (shot.rect().contains(x, y) && shot.pixelColor(x, y) != surface) ++other;
    // Ten or fewer samples that differ from the surface colour count as not drawn.
    return other > 10;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!test::onRealXServer()) return 1;
    QTemporaryDir dir;
    QString error;
    const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
    if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString connection = QStringLiteral("item-editor-shot");
    QSqlDatabase db = ConfigDatabase::open(connection, path);
    // Variable 1 is the one the picker below always returns, and panel 1 matches CurrentPanelID.
    if (!schema::runScript(db, QStringLiteral(
            "INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');"
            "INSERT INTO TagVariable (ID, Notes, DataDisplay, ItemName) VALUES (1, 'Level', 'Float', 'Tank level');"),
                           &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Installed before the page is built, so the page's dialogs go to the scripted ones.
    Dialogs::install(std::make_shared<ScriptedDialogs>());

    QWidget window;
    window.resize(1200, 700);
    auto* layout = new QHBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    auto* surface = new QWidget;
    // With auto fill and the Window colour set, the bare surface paints exactly surfaceColor, the
    // colour that `drawn` compares against.
    surface->setAutoFillBackground(true);
    QPalette pal = surface->palette();
    const QColor surfaceColor(0xCC, 0xCC, 0xCC);
    pal.setColor(QPalette::Window, surfaceColor);
    surface->setPalette(pal);
    surface->resize(1400, 1000);
    area->setWidget(surface);
    auto* tabs = new QTabWidget(&window);
    // The tab column keeps 360 pixels; the scroll area's stretch of 1 takes the rest of the
    // window's width.
    tabs->setFixedWidth(360);
    layout->addWidget(tabs);
    layout->addWidget(area, 1);

    ComponentList components;
    RunState state;
    state.CurrentPanelID = 1;
    state.DesignMode = true;
    PanelHost host(&window);
    host.components = &components;
    host.surface = surface;
    host.panel = area;
    host.connectionName = connection;
    host.state = &state;

    EditorContext context;
    context.state = &state;
    context.dashboard = &host;
    context.connectionName = connection;
    context.window = &window;
    // Each pick chooses variable 1 and returns 1, the same answer the fixture's `create` queues
    // for a chosen variable.
    context.pickVariable = [](int& id) {
        id = 1;
        return 1;
    };
    auto* page = new ItemPage(context, tabs);
    tabs->addTab(page, QStringLiteral("  Tag"));
    page->loadPage();
    // Button6Click creates the item through the picker, so currentItemId is read after it returns.
    page->Button6Click();
    const int id = page->currentItemId();

    // each widget is dragged onto the surface, then placed by its fields
    auto drop = [&](const QString& name) {
        // Component names are a prefix plus the item id, e.g. id 7 gives "Gauge7".
        auto* w = components.findAs<QWidget>(name);
        if (w) {
            // The widget is reparented to the surface and shown again, because setParent hides it.
            w->setParent(surface);
            w->show();
        }
        return w;
    };
    // The gauge and chart options are set on their sub-pages before Button7Click, and the widgets
    // are looked up only after that call.
    page->SubPages->setCurrentWidget(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    page->eGaugeType->setCurrentText(QStringLiteral("Gauge Bar"));
    page->SubPages->setCurrentWidget(page->PageTrend);
    page->CheckBox1->setChecked(true);
    page->Button7Click();
    QWidget* box = drop(QStringLiteral("ItemTagData%1").arg(id));
    QWidget* gauge = drop(QStringLiteral("Gauge%1").arg(id));
    QWidget* chart = drop(QStringLiteral("ChartData%1").arg(id));
    // A missing widget ends the run with 1 before the window is ever shown.
    if (!box || !gauge || !chart) {
        std::fprintf(stderr, "a widget is missing\n");
        return 1;
    }
    // The position fields are set after the widgets are on the surface: the value box goes to
    // 40,30, the gauge to 300,30 and the chart to 40,260.
    page->SubPages->setCurrentWidget(page->PageFormat);
    page->edPosX->setValue(40);
    page->edPosY->setValue(30);
    page->SubPages->setCurrentWidget(page->PageIndicator);
    page->eGaugeX->setValue(300);
    page->eGaugeY->setValue(30);
    page->SubPages->setCurrentWidget(page->PageTrend);
    page->eGridX->setValue(40);
    page->eGridY->setValue(260);

    window.show();
    int rc = 1;
    // The screen is grabbed one second after the event loop starts.
    QTimer::singleShot(1000, [&] {
        const QString out = QStringLiteral(QR_BINARY_DIR "/artifacts");
        QDir().mkpath(out);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString file = out + QStringLiteral("/item-editor.png");
        const QImage image = shot.toImage();
        // (an apply may have replaced a widget: look them up again)
        bool ok = true;
        for (const char* prefix : {"ItemTagData", "Gauge", "ChartData"}) {
            auto* w = components.findAs<QWidget>(QLatin1String(prefix) + QString::number(id));
            // A widget passes only if it exists, its parent is the surface, and its area on screen
            // is drawn.
            const bool shown = w && w->parentWidget() == surface && drawn(image, w, surfaceColor);
            if (!shown) std::fprintf(stderr, "%s%d is not drawn on the surface\n", prefix, id);
            ok = ok && shown;
        }
        // The run passes (rc 0) only when the shot is saved and all three widgets are drawn.
        rc = shot.save(file) && ok ? 0 : 1;
        std::printf("saved %s; value box, gauge and chart %s\n", qPrintable(file), ok ? "drawn" : "NOT drawn");
        app.quit();
    });
    app.exec();
    // The local handle is dropped before the connection is closed, so no QSqlDatabase copy is
    // still held when it goes.
    db = QSqlDatabase();
    ConfigDatabase::close(connection);
    return rc;
}
