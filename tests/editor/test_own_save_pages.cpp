// The pages whose values are stored only by their own Save (the siren
// settings, the MQTT client's broker fields, the REST Client page), left with
// changes that Save has not stored in the ways the user leaves them: the user
// is asked, and the file holds what the answer says. A new REST client is
// stored once it has its name, and its "create new" left half done changes
// nothing that the other pages store.
#include "EditorGridsFixture.h"

#include "editor/pages/RestClientPage.h"
#include "platform/ConfigDatabase.h"
#include "platform/UnsavedChanges.h"
#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>

namespace qr::test {
namespace {

enum class Page { Siren, MqttBroker, RestStored, RestNew };
enum class Way { PanelTab, RunQuantrove, QuitApplication, AnotherGrid, VariableTab, Esc };

const char* pageName(Page p)
{
    switch (p) {
    case Page::Siren: return "Siren";
    case Page::MqttBroker: return "MqttBroker";
    case Page::RestStored: return "RestStored";
    case Page::RestNew: return "RestNew";
    }
    return "?";
}

const char* wayName(Way w)
{
    switch (w) {
    case Way::PanelTab: return "PanelTab";
    case Way::RunQuantrove: return "RunQuantrove";
    case Way::QuitApplication: return "QuitApplication";
    case Way::AnotherGrid: return "AnotherGrid";
    case Way::VariableTab: return "VariableTab";
    case Way::Esc: return "Esc";
    }
    return "?";
}

// What a page stores, as the file holds it before and after the typing.
struct Stored {
    const char* query;
    const char* before;
    const char* typed;
};

Stored storedOf(Page p)
{
    switch (p) {
    case Page::Siren: return {"SELECT Port || ',' || SendOn FROM TagAlarm", "COM3,[ON]", "COMX1,[ON]X"};
    case Page::MqttBroker: return {"SELECT ClientName FROM Broker", "qr-e", "qr-eX"};
    case Page::RestStored: return {"SELECT group_concat(GridName, ',') FROM (SELECT GridName FROM TagGrid ORDER BY ID)", "R0,R2", "R0X,R2"};
    case Page::RestNew: return {"SELECT group_concat(GridName, ',') FROM (SELECT GridName FROM TagGrid ORDER BY ID)", "R0,R2", "R0,R2,R1typed"};
    }
    return {};
}

const char* captionOf(Page p)
{
    switch (p) {
    case Page::Siren: return "Sirene Config";
    case Page::MqttBroker: return "MQTT Client Configuration";
    default: return "REST Client";
    }
}

struct Case {
    Page page;
    Way way;
};

void PrintTo(const Case& c, std::ostream* os) { *os << pageName(c.page) << "_" << wayName(c.way); }

class OwnSavePagesTest : public EditorGridsTest {
protected:
    QString moreRows() const override
    {
        return QStringLiteral(R"(
UPDATE Broker SET ClientName = 'qr-e';
INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, EnableOutput) VALUES (21, 1, 'R0', '', '', 0), (22, 1, 'R2', '', '', 0);
INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES (2, 'Tank Pop', 1, 'Main');
INSERT INTO TagPopUp (ID, PanelID, PopUpName, IDPanel, PanelHeight) VALUES (1, 1, 'Tank', 2, 260);
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption) VALUES (1, 1, 'ItemTagLabel1', 'First'), (1, 2, 'ItemTagLabel2', 'Second');
)");
    }

    QAbstractButton* tab(const char* page)
    {
        QWidget* p = side().page(QLatin1String(page));
        return p ? side().PageTabs->button(side().PageControl1->indexOf(p)) : nullptr;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    static void typeAtEnd(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->end(false);
        QTest::keyClicks(e, text);
    }
    static void typeOver(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // Reaches the page as the user does and runs act on it.
    void at(Page p, const std::function<void(QWidget&)>& act)
    {
        if (p == Page::MqttBroker) {
            within(Place::VariableEditorMqttPage, act);
            return;
        }
        if (p == Page::Siren) {
            click(tab("PagePanel"));
            click(side().findChild<PanelPage*>()->Label113); // "Sirene Config"
        } else {
            click(tab("PageRest"));
        }
        QCoreApplication::processEvents(); // a page shown reads its row
        QWidget* page = side().PageControl1->currentWidget();
        ASSERT_EQ(page->objectName(), p == Page::Siren ? "PageSiren" : "PageRest");
        act(*page);
    }

    void type(Page p, QWidget& root)
    {
        switch (p) {
        case Page::Siren:
            typeOver(root.findChild<QLineEdit*>(QStringLiteral("Port")), QStringLiteral("COMX1"));
            typeAtEnd(root.findChild<QLineEdit*>(QStringLiteral("SendOn")), QStringLiteral("X"));
            return;
        case Page::MqttBroker: typeAtEnd(root.findChild<QLineEdit*>(QStringLiteral("ClientName")), QStringLiteral("X")); return;
        case Page::RestStored: typeAtEnd(root.findChild<QLineEdit*>(QStringLiteral("eGridName")), QStringLiteral("X")); return;
        case Page::RestNew:
            click(root.findChild<QPushButton*>(QStringLiteral("bsSkinButton14"))); // "Create New REST Client"
            typeAtEnd(root.findChild<QLineEdit*>(QStringLiteral("eGridName")), QStringLiteral("R1typed"));
            return;
        }
    }

    QString shownTyped(Page p, QWidget& root)
    {
        const auto text = [&root](const char* name) { return root.findChild<QLineEdit*>(QLatin1String(name))->text(); };
        switch (p) {
        case Page::Siren: return text("Port") + QLatin1Char(',') + text("SendOn");
        case Page::MqttBroker: return text("ClientName");
        default: return text("eGridName");
        }
    }

    // A click on the list's other grid, the mouse over the list.
    void clickAnotherGrid(QWidget& root)
    {
        auto* list = root.findChild<QListWidget*>(QStringLiteral("bsSkinDBGrid6"));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(list, &enter);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCoreApplication::processEvents();
    }

    // Leaves the page that way with the answers given; true when it was left.
    bool leave(QWidget& root, Way way, std::initializer_list<Answer> answers)
    {
        dialogs->answers = answers;
        switch (way) {
        case Way::PanelTab:
            click(tab("PagePanel"));
            return side().PageControl1->currentWidget() != &root;
        case Way::RunQuantrove:
            click(side().Button1);
            return !shell->main->state.DesignMode;
        case Way::QuitApplication:
            click(side().QuitButton);
            return !shell->main->isVisible();
        case Way::AnotherGrid:
            clickAnotherGrid(root);
            return root.findChild<QLineEdit*>(QStringLiteral("eGridName"))->text() == "R2";
        case Way::VariableTab: {
            auto* editor = qobject_cast<TForm21*>(root.window());
            QTabBar* bar = editor->pages->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            return editor->pages->currentIndex() == 0;
        }
        case Way::Esc:
            QTest::keyClick(root.window(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            return !root.window()->isVisible();
        }
        return false;
    }

    // From the file itself: a quit has closed the program's connection.
    QString fromFile(const char* query)
    {
        const QSqlDatabase file = ConfigDatabase::open(QStringLiteral("fixture"), dir.filePath("Quantrove.mdb"));
        QSqlQuery q(file);
        EXPECT_TRUE(q.exec(QLatin1String(query))) << query;
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    bool asked(Page p) const { return boxContains(unsavedChangesText(QLatin1String(captionOf(p)))); }
};

class LeaveWithChangesTest : public OwnSavePagesTest, public ::testing::WithParamInterface<Case> {};

// Typed, then left: Cancel stays on the page with what was typed and stores
// nothing; Yes leaves and stores it.
TEST_P(LeaveWithChangesTest, CancelStaysWithTheTypedValuesAndYesStoresThem)
{
    const Page page = GetParam().page;
    const Way way = GetParam().way;
    const Stored stored = storedOf(page);
    const bool quits = way == Way::QuitApplication;
    at(page, [&](QWidget& root) {
        type(page, root);
        const QString typed = shownTyped(page, root);
        EXPECT_FALSE(leave(root, way, quits ? std::initializer_list<Answer>{Answer::Ok, Answer::Cancel}
                                            : std::initializer_list<Answer>{Answer::Cancel}));
        EXPECT_TRUE(asked(page));
        EXPECT_TRUE(root.isVisible());
        EXPECT_EQ(shownTyped(page, root), typed);
        EXPECT_EQ(fromFile(stored.query), stored.before);
        EXPECT_TRUE(leave(root, way, quits ? std::initializer_list<Answer>{Answer::Ok, Answer::Yes}
                                           : std::initializer_list<Answer>{Answer::Yes}));
    });
    EXPECT_EQ(fromFile(stored.query), stored.typed);
}

INSTANTIATE_TEST_SUITE_P(OwnSave, LeaveWithChangesTest,
                         ::testing::Values(Case{Page::Siren, Way::PanelTab}, Case{Page::Siren, Way::RunQuantrove},
                                           Case{Page::Siren, Way::QuitApplication}, Case{Page::MqttBroker, Way::VariableTab},
                                           Case{Page::MqttBroker, Way::Esc}, Case{Page::RestStored, Way::PanelTab},
                                           Case{Page::RestStored, Way::AnotherGrid}, Case{Page::RestNew, Way::PanelTab},
                                           Case{Page::RestNew, Way::RunQuantrove}, Case{Page::RestNew, Way::QuitApplication},
                                           Case{Page::RestNew, Way::AnotherGrid}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(pageName(info.param.page)) + "_" + wayName(info.param.way);
                         });

// No: the page is left, nothing is stored, and back on it the stored values
// show.
TEST_F(OwnSavePagesTest, NoLeavesAndStoresNothing)
{
    for (const Case c : {Case{Page::Siren, Way::PanelTab}, Case{Page::MqttBroker, Way::VariableTab},
                         Case{Page::RestStored, Way::AnotherGrid}, Case{Page::RestNew, Way::PanelTab}}) {
        SCOPED_TRACE(pageName(c.page));
        dialogs->shown.clear();
        const Stored stored = storedOf(c.page);
        at(c.page, [&](QWidget& root) {
            type(c.page, root);
            EXPECT_TRUE(leave(root, c.way, {Answer::No}));
            EXPECT_TRUE(asked(c.page));
        });
        EXPECT_EQ(fromFile(stored.query), stored.before);
        at(c.page, [&](QWidget& root) {
            if (c.page == Page::Siren) EXPECT_EQ(shownTyped(c.page, root), stored.before);
            if (c.page == Page::RestNew) EXPECT_EQ(shownTyped(c.page, root), "R0") << "the first stored grid";
        });
    }
}

// "Create New REST Client" stores nothing until the row has its name: left
// untouched it is dropped without a word; with only a server typed, Yes is
// refused with the box naming the field and the page stays; No drops it.
TEST_F(OwnSavePagesTest, ANewRestClientIsStoredOnceNamedNeverBefore)
{
    const char* grids = "SELECT count(*) FROM TagGrid";
    at(Page::RestNew, [&](QWidget& root) {
        click(root.findChild<QPushButton*>(QStringLiteral("bsSkinButton14")));
        EXPECT_EQ(fromFile(grids), "2") << "not stored at once";
        EXPECT_TRUE(leave(root, Way::PanelTab, {}));
        EXPECT_TRUE(dialogs->shown.empty()) << "an untouched new row is dropped without a word";
    });
    at(Page::RestNew, [&](QWidget& root) {
        click(root.findChild<QPushButton*>(QStringLiteral("bsSkinButton14")));
        typeOver(root.findChild<QLineEdit*>(QStringLiteral("eServerName")), QStringLiteral("srv"));
        EXPECT_FALSE(leave(root, Way::PanelTab, {Answer::Yes}));
        EXPECT_TRUE(boxContains(QStringLiteral("Field 'Connection Name' must have a value")));
        EXPECT_EQ(root.findChild<QLineEdit*>(QStringLiteral("eServerName"))->text(), "srv");
        EXPECT_TRUE(leave(root, Way::PanelTab, {Answer::No}));
    });
    EXPECT_EQ(fromFile(grids), "2");
    // the next run builds no nameless grid
    EXPECT_EQ(fromFile("SELECT count(*) FROM TagGrid WHERE trim(ifnull(GridName, '')) = ''"), "0");
}

// A widget pressed on the dashboard (a click, or the start of a drag) brings
// its row's page to the front, leaving the page shown as a tab does: the
// Siren page with typed values asks first; Cancel keeps it with what was
// typed and starts no drag; Yes stores them and shows the label's page.
TEST_F(OwnSavePagesTest, AWidgetPressedOnTheDashboardLeavesThePageAsATabDoes)
{
    QWidget* label = shell->main->findChild<QWidget*>(QStringLiteral("ItemTagLabel1"));
    ASSERT_TRUE(label && label->isVisible());
    const Stored stored = storedOf(Page::Siren);
    const auto press = [&](Answer answer) {
        dialogs->answers = {answer};
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(label, QPoint(12, 12));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(12, 12));
        QCoreApplication::processEvents();
    };
    at(Page::Siren, [&](QWidget& root) {
        type(Page::Siren, root);
        const QString typed = shownTyped(Page::Siren, root);
        press(Answer::Cancel);
        EXPECT_TRUE(asked(Page::Siren));
        EXPECT_EQ(side().PageControl1->currentWidget(), &root);
        EXPECT_EQ(shownTyped(Page::Siren, root), typed);
        EXPECT_TRUE(label->isVisible()) << "no drag was started";
        EXPECT_EQ(fromFile(stored.query), stored.before);
        press(Answer::Yes);
        EXPECT_EQ(side().PageControl1->currentWidget(), side().page(QStringLiteral("PageLabel")));
    });
    EXPECT_EQ(fromFile(stored.query), stored.typed);
}

// A close by the window system (Alt+F4) leaves the pages as the quit does:
// Cancel keeps the program and what was typed, Yes stores it and ends.
TEST_F(OwnSavePagesTest, AWindowSystemCloseAsksAsTheQuitDoes)
{
    const Stored stored = storedOf(Page::Siren);
    at(Page::Siren, [&](QWidget& root) {
        type(Page::Siren, root);
        const QString typed = shownTyped(Page::Siren, root);
        dialogs->answers = {Answer::Cancel};
        shell->main->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(asked(Page::Siren));
        EXPECT_TRUE(shell->main->isVisible()) << "the program stays";
        EXPECT_EQ(shownTyped(Page::Siren, root), typed);
        EXPECT_EQ(fromFile(stored.query), stored.before);
        dialogs->answers = {Answer::Yes};
        shell->main->close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(shell->main->isVisible());
    });
    EXPECT_EQ(fromFile(stored.query), stored.typed);
}

// After "Create New REST Client" left half done, the other pages store what
// is typed on them: the Pop-up page's "Update Quantrove" and a click on
// another label.
TEST_F(OwnSavePagesTest, AHalfDoneNewRestClientChangesNothingTheOtherPagesStore)
{
    struct Other {
        const char* page;
        std::function<void(QWidget&)> typeAndStore;
        const char* query;
        const char* stored;
    };
    const Other others[] = {
        {"PagePopUp",
         [this](QWidget& p) {
             typeAtEnd(p.findChild<QLineEdit*>(QStringLiteral("PopUpName")), QStringLiteral("X"));
             auto* height = p.findChild<QSpinBox*>(QStringLiteral("PopUpHeight"));
             height->setFocus();
             height->selectAll();
             QTest::keyClicks(height, QStringLiteral("333"));
             click(p.findChild<QPushButton*>(QStringLiteral("bsSkinButton10"))); // "Update Quantrove"
         },
         "SELECT PopUpName || '/' || PanelHeight FROM TagPopUp", "TankX/333"},
        {"PageLabel",
         [this](QWidget& p) {
             auto* list = p.findChild<QTableWidget*>(QStringLiteral("ListTag"));
             list->setCurrentCell(0, 0);
             typeAtEnd(p.findChild<QLineEdit*>(QStringLiteral("eCaptionLabel")), QStringLiteral("X"));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1, 0)).center());
         },
         "SELECT group_concat(TagCaption, ',') FROM (SELECT TagCaption FROM TagLabel ORDER BY ID)", "FirstX,Second"},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.page);
        at(Page::RestNew, [&](QWidget& root) { click(root.findChild<QPushButton*>(QStringLiteral("bsSkinButton14"))); });
        click(tab(o.page));
        QWidget* page = side().page(QLatin1String(o.page));
        ASSERT_EQ(side().PageControl1->currentWidget(), page);
        o.typeAndStore(*page);
        EXPECT_EQ(fromFile(o.query), o.stored);
    }
}

} // namespace
} // namespace qr::test
