// The demo's tank pop-up in a real X server (Xvfb): the program starts on the
// demo configuration, the operator clicks the link label "Open the tank
// details" on the landing panel, and the tank level rises above 80 %. The
// pop-up's own event then gives the level's caption its longer text; the
// caption must get the room that text needs, and when the level falls again
// the first caption must too. Pictures: artifacts/popup-event-caption*.png
// in the build folder.
#include "shell/RealXServer.h"
#include "shell/DemoShell.h"
#include "popup/TForm18.h"
#include "shell/MainTick.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace qr;

namespace {

int faults = 0;

void fail(const QString& what)
{
    ++faults;
    std::fprintf(stderr, "%s\n", qPrintable(what));
}

// Lets the program's timers and the main tick run for ms.
void run(Shell& shell, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        TimeEventTimer(shell);
    }
}

void shoot(const QString& name)
{
    const QString folder = QStringLiteral(QR_BINARY_DIR "/artifacts");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The caption shows text and has the room it needs, within its window.
void checkCaption(const QLabel* label, const QString& text)
{
    if (label->text() != text) fail(QStringLiteral("the caption is \"%1\", not \"%2\"").arg(label->text(), text));
    const int need = label->sizeHint().width();
    if (label->width() < need)
        fail(QStringLiteral("the caption \"%1\" is cut: needs %2 pixels, has %3").arg(label->text()).arg(need).arg(label->width()));
    if (label->x() + label->width() > label->parentWidget()->width())
        fail(QStringLiteral("the caption \"%1\" reaches past its window").arg(label->text()));
}

void setLevel(Shell& shell, const char* percent)
{
    VariableRegistry& r = shell.main->registry;
    r.store(r.indexOf(QStringLiteral("DemoTankLevel")), QLatin1String(percent));
}

// The checks on the open pop-up (a link label opens it as a modal window,
// so they run from a timer within it); the window is closed at the end.
void checkPopUp(Shell& shell)
{
    TForm18* popUp = nullptr;
    for (int i = 0; i < 30 && !popUp; ++i) {
        run(shell, 100);
        if (!TForm18::openWindows().isEmpty()) popUp = TForm18::openWindows().first();
    }
    auto* caption = popUp ? popUp->findChild<QLabel*>(QStringLiteral("ItemTagLabel40")) : nullptr;
    if (!caption) {
        fail(QStringLiteral("the click did not open the tank details with the level's caption"));
        if (popUp) popUp->close();
        return;
    }
    run(shell, 500);
    checkCaption(caption, QStringLiteral("Tank level (%)"));

    setLevel(shell, "91");
    run(shell, 800);
    shoot(QStringLiteral("popup-event-caption"));
    checkCaption(caption, QStringLiteral("Tank level HIGH (%)"));

    setLevel(shell, "40");
    run(shell, 800);
    shoot(QStringLiteral("popup-event-caption-released"));
    checkCaption(caption, QStringLiteral("Tank level (%)"));
    popUp->close();
}

} // namespace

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
    QTimer::singleShot(1000, [&] {
        setLevel(shell, "50");
        run(shell, 300);
        auto* link = shell.main->findChild<QLabel*>(QStringLiteral("ItemTagLabel91"));
        if (!link || !link->isVisible()) {
            fail(QStringLiteral("the landing panel shows no link to the tank details"));
            app.quit();
            return;
        }
        QTimer::singleShot(100, [&] {
            checkPopUp(shell);
            app.quit();
        });
        QWidget* window = link->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, link->mapTo(window, link->rect().center()));
    });
    app.exec();
    std::printf("%d caption faults\n", faults);
    return faults == 0 && ended < 0 ? 0 : 1;
}
