#pragma once
// The main window's host on panel 1 (with its toggles and write paths) and
// the pop-up services over the same database, values and writes. Panel 2
// is a pop-up panel with a value box, a radio item and a label bound to
// variables; pop-ups open through the one open function.
#include "popup/PopUpOpen.h"
#include "popup/TForm18.h"
#include "widgets/web/WebView.h"
#include "dashboard/WritesFixture.h"

#include <QLineEdit>
#include <QRadioButton>

namespace qr::test {

class PopUpFixture : public WritesFixture {
protected:
    void SetUp() override
    {
        static const bool prepared = [] {
            prepareWebEngine(); // before the application object of the fixture
            return true;
        }();
        (void)prepared;
        WritesFixture::SetUp();
        window->setGeometry(100, 100, 1000, 800);
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        sql(QStringLiteral(
            "INSERT INTO TagPanel (PanelID, PanelName, WebPanel) VALUES (2, 'Tank details', 1), (3, 'Pump', 1);"
            "INSERT INTO TagVariable (Notes, DataType, DataDisplay, DefaultData) VALUES"
            " ('Level', 'Program Variables', 'Integer 16-bit (signed)', '0'),"
            " ('Valve', 'Program Variables', 'Boolean', '0');"));
        popUpItem(2, 21, QStringLiteral("Level"), QStringLiteral("Integer 16-bit (signed)"));
        popUpItem(2, 22, QStringLiteral("Valve"), QStringLiteral("Boolean"));
        popUpItem(3, 31, QStringLiteral("Level"), QStringLiteral("Integer 16-bit (signed)"));
        sql(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, Notes) VALUES"
                           " (2, 23, 'ItemTagLabel23', '0.0', 10, 200, '@=Level')"));
        variable(QStringLiteral("Level"), QStringLiteral("12"));
        variable(QStringLiteral("Valve"), QStringLiteral("0"));

        services.connectionName = TestConnection;
        services.registry = &registry;
        services.state = &state;
        services.writes = &writes;
        services.mainWindow = window.get();
        services.mainHost = host;
        services.readOnly = [this] { return editModbus; };
        services.confirmWrites = [this] { return enableEvent; };
        services.lockPanel = [this] { return lockPanel; };
        services.login = [this] {
            calls << QStringLiteral("login");
            return loginSucceeds;
        };
        services.openDataLog = [this] { calls << QStringLiteral("datalog"); };
        services.quit = [this] { calls << QStringLiteral("quit"); };
        services.bannerLine = [this](const QString& line) { banner << line; };
        services.startEvents = [this](TForm18& f) { calls << QStringLiteral("events %1").arg(f.PopUpPanelID); };
        services.stopEvents = [this](TForm18& f) { calls << QStringLiteral("stop events %1").arg(f.PopUpPanelID); };
        services.startRest = [this](TForm18& f) { calls << QStringLiteral("rest %1").arg(f.PopUpPanelID); };
        services.showRest = [this](TForm18& f) { calls << QStringLiteral("preview rest %1").arg(f.PopUpPanelID); };
    }

    void TearDown() override
    {
        for (TForm18* f : TForm18::openWindows()) delete f;
        WritesFixture::TearDown();
    }

    // An item of a pop-up panel: a value box, or a radio item for "Boolean".
    void popUpItem(int panel, int id, const QString& name, const QString& display)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataType, DataDisplay, ItemName, "
                                 "ReadOnly, EnableOutput, PosX, PosY, TagWidth, TagHeight, TagFontColor, "
                                 "TagBackgroundColor) VALUES (?, ?, ?, ?, 'Program Variables', ?, ?, 0, 1, 10, ?, 80, 20, "
                                 "111, 222)"));
        for (const QVariant& v : QVariantList{panel, id, QStringLiteral("ItemTagData%1").arg(id), name, display, name,
                                             id * 10})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    static PopUpRequestGeometry place(int panel, int left = 0, int top = 0)
    {
        return PopUpRequestGeometry{panel, 300, 400, left, top};
    }

    // A non-modal pop-up (as an event or a link inside a pop-up opens it).
    TForm18* openWindow(int panel, int left = 0, int top = 0)
    {
        return openPopUpPanel(services, PopUpOpening{place(panel, left, top), false, false, {}});
    }

    // Frees the windows that closed themselves.
    static void freeClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    template <class T>
    static T* in(TForm18& f, const QString& name)
    {
        return f.components().findAs<T>(name);
    }

    PopUpServices services;
    QStringList calls;
    QStringList banner;
    bool lockPanel = false;
    bool loginSucceeds = true;
};

} // namespace qr::test
