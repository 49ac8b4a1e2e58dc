// The program's pop-up panel windows: a right click on a dashboard widget
// asks the main tick, which opens the real window modally; an event's
// pop-up opens without waiting; the shell closes every open one.
#include "ShellFixture.h"
#include "dashboard/PanelHost.h"
#include "platform/MarkedTimer.h"
#include "popup/TForm18.h"
#include "shell/MainTick.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

namespace qr::test {
namespace {

class PopUpWiringTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Home', 'Home', 1);"
            "INSERT INTO TagPanel (PanelID, PanelName, WebPanel) VALUES (2, 'Tank details', 1);"
            "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (1, 'Level', 'Program Variables', 'Float', '', '5');"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY, IDPanel, PanelHeight, PanelWidth)"
            " VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 1, 20, 20, 2, 200, 300);"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY) VALUES (2, 6, 'ItemTagData6', 'Level', 'Float', 1, 10, 10);");
        makeShell();
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        shell->main->show();
    }
};

TEST_F(PopUpWiringTest, ARightClickOpensTheRealWindowThroughTheMainTick)
{
    MainWindow& w = *shell->main;
    PanelHost* host = PanelHost::of(&w);
    ASSERT_TRUE(host);
    auto* box = w.components.findAs<QWidget>(QStringLiteral("ItemTagData5"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(host->handlers.PopupMenu1Popup);
    host->handlers.PopupMenu1Popup(box, QPoint());
    ASSERT_TRUE(w.state.requests.PopUpRequest);

    QString shown;
    int panel = 0;
    bool modal = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TForm18*>(QApplication::activeModalWidget());
        if (!f) return;
        poll.stop();
        panel = f->PopUpPanelID;
        modal = f->isModal();
        f->Timer1->fire();
        if (auto* b = f->components().findAs<QLineEdit>(QStringLiteral("ItemTagData6"))) shown = b->text();
        f->close();
    });
    poll.start();
    TimeEventTimer(*shell);
    EXPECT_EQ(panel, 2);
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, w.registry.IsiData(w.registry.indexOf(QStringLiteral("Level"))) + QLatin1Char(' '));
    EXPECT_TRUE(TForm18::openWindows().isEmpty()) << "the opener frees a modal window";
}

TEST_F(PopUpWiringTest, AnEventsPopUpDoesNotWaitAndTheShellClosesThemAll)
{
    ASSERT_TRUE(shell->windows.showPopUpWindow);
    shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 0, 0});
    shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 40, 40});
    const QList<TForm18*> open = TForm18::openWindows();
    ASSERT_EQ(open.size(), 2);
    for (TForm18* f : open) EXPECT_TRUE(f->isVisible() && !f->isModal() && f->FreeWhenClosed);

    shell->services.ClosePopUps();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
}

} // namespace
} // namespace qr::test
