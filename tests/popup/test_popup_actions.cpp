// The operator's presses in a pop-up window: acted on at once, toggles and
// value writes through the main window's write paths, and the links a
// pop-up follows (nested pop-ups after a login, panel keywords).
#include "PopUpFixture.h"
#include "dashboard/WriteDialogs.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

class PopUpActionsTest : public PopUpFixture {
protected:
    void link(int id, const QString& notes, int idPanel = 0, const QString& table = QStringLiteral("TagLabel"))
    {
        QSqlQuery q(db);
        if (table == QLatin1String("TagLabel")) {
            q.prepare(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, Notes, IDPanel, "
                                     "PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (2, ?, ?, 'Go', 300, ?, ?, ?, "
                                     "200, 250, 0, 5)"));
            for (const QVariant& v : QVariantList{id, QStringLiteral("ItemTagLabel%1").arg(id), id * 5, notes, idPanel})
                q.addBindValue(v);
        } else {
            q.prepare(QStringLiteral("INSERT INTO TagImages (PanelID, ID, TagName, ImageLocation, ImageNotes, PosX, PosY, "
                                     "Notes, IDPanel, Visible) VALUES (2, ?, ?, 'dot.png', '', 500, ?, ?, ?, 1)"));
            for (const QVariant& v : QVariantList{id, QStringLiteral("Image%1").arg(id), id * 5, notes, idPanel})
                q.addBindValue(v);
        }
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    static QWidget* at(TForm18& f, const QString& name) { return f.components().findAs<QWidget>(name); }
    QStringList openPanels() const
    {
        QStringList ids;
        for (TForm18* f : TForm18::openWindows())
            if (f->isVisible()) ids << QString::number(f->PopUpPanelID);
        ids.sort();
        return ids;
    }
};

TEST_F(PopUpActionsTest, WritesFromAPopUpReachTheProgramVariablesAtOnce)
{
    link(24, QStringLiteral("Valve"));
    TForm18* f = openWindow(2);
    f->Timer1->fire();

    // A label naming a variable toggles it during the press itself.
    press(at(*f, QStringLiteral("ItemTagLabel24")));
    EXPECT_EQ(value(QStringLiteral("Valve")), QStringLiteral("1"));

    // The radio item reads its state from its colour.
    f->Timer1->fire();
    press(at(*f, QStringLiteral("ItemTagData22")));
    EXPECT_EQ(value(QStringLiteral("Valve")), QStringLiteral("0"));

    // A value box opens the keypad dialog; its entry is stored.
    QString old;
    onModal<TForm16>(QStringLiteral("Form16"), [&](TForm16& d) {
        old = d.eOLD->text();
        d.eNew->setText(QStringLiteral("42"));
        d.WriteButton->click();
    });
    press(at(*f, QStringLiteral("ItemTagData21")));
    EXPECT_EQ(old, QStringLiteral("12 "));
    EXPECT_EQ(value(QStringLiteral("Level")), QStringLiteral("42"));

    // Confirmed writes ask first; a cancelled dialog writes nothing.
    enableEvent = true;
    onModal<TForm15>(QStringLiteral("Form15"), [](TForm15& d) { d.CancelButton->click(); });
    press(at(*f, QStringLiteral("ItemTagLabel24")));
    EXPECT_EQ(value(QStringLiteral("Valve")), QStringLiteral("0"));
    enableEvent = false;

    // Read-only: the radio item says so, the label does nothing.
    editModbus = true;
    press(at(*f, QStringLiteral("ItemTagData22")));
    press(at(*f, QStringLiteral("ItemTagLabel24")));
    EXPECT_EQ(value(QStringLiteral("Valve")), QStringLiteral("0"));
    EXPECT_TRUE(dialogs->showed(ToggleWrites::ReadOnlyText));
}

TEST_F(PopUpActionsTest, LinksInsideAPopUp)
{
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("dot.png"))));
    variable(QStringLiteral("@:One"), QStringLiteral("0"));
    link(31, QStringLiteral(">:Pump"), 3);
    link(32, QStringLiteral(">:Self"), 2);
    link(33, QStringLiteral("@:One"));
    link(34, QStringLiteral("@:DATALOG"), 0, QStringLiteral("TagImages"));
    link(35, QStringLiteral("@:QUIT"), 0, QStringLiteral("TagImages"));
    link(36, QStringLiteral("@:One"), 0, QStringLiteral("TagImages"));
    link(37, QStringLiteral("@:Nowhere"), 0, QStringLiteral("TagImages"));
    state.CurrentPanelID = 1;

    struct Case {
        const char* widget;
        bool locked, loginOk;
        QStringList calls;
        QStringList open;
    };
    const Case cases[] = {
        {"ItemTagLabel31", false, true, {}, {"2", "3"}},         // a further pop-up, without waiting
        {"ItemTagLabel31", true, false, {"login"}, {"2"}},       // a refused login opens nothing
        {"ItemTagLabel31", true, true, {"login"}, {"2", "3"}},
        {"ItemTagLabel32", false, true, {}, {"2"}},              // the window's own panel: nothing
        {"ItemTagLabel33", false, true, {}, {"2"}},              // labels have no panel links
        {"Image34", false, true, {"datalog"}, {"2"}},
        {"Image35", false, true, {"quit"}, {"2"}},
        {"Image36", false, true, {}, {"2"}},                     // the main window's own panel
        {"Image37", false, true, {"notice"}, {"2"}},             // no such panel: the operator is told
    };
    for (const Case& c : cases) {
        TForm18* f = openWindow(2);
        ASSERT_TRUE(at(*f, QString::fromUtf8(c.widget))) << c.widget;
        calls.clear();
        notices->shown.clear();
        lockPanel = c.locked;
        loginSucceeds = c.loginOk;
        press(at(*f, QString::fromUtf8(c.widget)));
        calls.removeAll(QStringLiteral("events 3"));
        calls.removeAll(QStringLiteral("rest 3"));
        if (!notices->shown.isEmpty()) calls << QStringLiteral("notice");
        EXPECT_EQ(calls, c.calls) << c.widget;
        EXPECT_EQ(openPanels(), c.open) << c.widget;
        for (TForm18* open : TForm18::openWindows()) {
            EXPECT_FALSE(open->isModal());
            open->close();
        }
        freeClosed();
        EXPECT_EQ(state.CurrentPanelID, 1);
    }
    EXPECT_EQ(value(QStringLiteral("@:One")), QStringLiteral("0")) << "no item of the panel names it";
}

} // namespace
} // namespace qr::test
