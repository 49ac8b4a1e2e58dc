// "Quit Application" on the editor's side panel, answered OK, from every
// page of the editor and after every window a page opens: the program ends
// (its window closes) and no box is shown on the way, whatever the page
// shown or the window used left open behind it.
#include "EditorGridsFixture.h"

#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QStackedWidget>

namespace qr::test {
namespace {

// Where the quit starts: a page of the side panel, reached by its tab and
// then a link on it; or a window opened from there (and within it a second
// one), used and closed as the user closes it.
struct QuitCase {
    const char* name;
    const char* tab;    // the tab clicked first (its caption, trimmed)
    const char* link;   // a button on that page that shows another page
    const char* window; // a button on the page that opens a window
    const char* inner;  // a button in that window that opens another
    bool mqttPage;      // the variable editor's MQTT client tab is shown
};

const QuitCase Cases[] = {
    {"PanelPage", "Panel", nullptr, nullptr, nullptr, false},
    {"RestClientPage", "REST Client", nullptr, nullptr, nullptr, false},
    {"TagPage", "Tag", nullptr, nullptr, nullptr, false},
    {"LabelPage", "Label", nullptr, nullptr, nullptr, false},
    {"ImagePage", "Image", nullptr, nullptr, nullptr, false},
    {"PopUpPage", "Pop-up", nullptr, nullptr, nullptr, false},
    {"EventPage", "Event", nullptr, nullptr, nullptr, false},
    {"SirenPage", "Panel", "Sirene Config", nullptr, nullptr, false},
    {"BrokerPage", "Panel", "Broker Config", nullptr, nullptr, false},
    {"AccountPage", "Event", "Edit eMail Account", nullptr, nullptr, false},
    {"EventListWindow", "Event", nullptr, "List Event Monitoring", nullptr, false},
    {"VariableEditor", "Tag", nullptr, "Open iOVariable Database", nullptr, false},
    {"VariableEditorMqttPage", "Tag", nullptr, "Open iOVariable Database", nullptr, true},
    {"DevicePathWindow", "Tag", nullptr, "Open iOVariable Database", "pathsButton", false},
    {"NewVariableWindow", "Tag", nullptr, "Create New Tag", nullptr, false},
    {"TableHeaderEditor", "REST Client", nullptr, "Edit Table Header & Chart", nullptr, false},
    {"PanelListWindow", "Panel", nullptr, "Swicth Panel", nullptr, false},
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

// A button by its object name or its caption (mnemonic marks aside).
QAbstractButton* button(QWidget& root, const char* name)
{
    const QString n = QLatin1String(name);
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->objectName() == n || b->text().remove(QLatin1Char('&')).trimmed() == QString(n).remove(QLatin1Char('&'))) return b;
    return nullptr;
}

class QuitFromEditorTest : public EditorGridsTest, public ::testing::WithParamInterface<QuitCase> {
protected:
    void SetUp() override
    {
        EditorGridsTest::SetUp();
        // the companion database the device path windows show
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("TALVO.mdb"), schema::Kind::Companion, false, &error)) << error.toStdString();
        // a REST grid for the table header editor (nothing listens on its
        // port), read by the editor's pages when they are opened again
        sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort) VALUES (7, 1, 'Readings', '127.0.0.1', '9');"));
        QTest::mouseClick(side().Button1, Qt::LeftButton); // "Run Quantrove"
        ASSERT_FALSE(shell->main->state.DesignMode);
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
    }

    void clickTab(const char* caption)
    {
        for (int i = 0; i < side().PageControl1->count(); ++i)
            if (side().PageControl1->tabText(i).trimmed() == QLatin1String(caption)) {
                QTest::mouseClick(side().PageTabs->button(i), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no tab " << caption;
    }

    // Opens the window behind `name` on root, acts in it and closes it as
    // the user does (Esc).
    void useWindow(QWidget& root, const char* name, const std::function<void(QDialog&)>& act)
    {
        QAbstractButton* b = button(root, name);
        ASSERT_TRUE(b) << name;
        // on a tab of the window: that tab shown first, as the user does
        for (QWidget* w = b; w && w != &root; w = w->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
        bool opened = false;
        onNextModal(shell->main.get(), [&](QDialog& d) {
            opened = true;
            act(d);
        });
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(opened) << name;
    }
};

TEST_P(QuitFromEditorTest, QuitEndsTheProgramWithoutABox)
{
    const QuitCase& c = GetParam();
    clickTab(c.tab);
    if (c.link) {
        QAbstractButton* link = button(*side().PageControl1->currentWidget(), c.link);
        ASSERT_TRUE(link) << c.link;
        QTest::mouseClick(link, Qt::LeftButton);
    }
    if (c.window) {
        useWindow(*side().PageControl1->currentWidget(), c.window, [&](QDialog& d) {
            if (c.mqttPage) {
                auto* editor = qobject_cast<TForm21*>(&d);
                ASSERT_TRUE(editor && editor->mqttPage);
                editor->pages->setCurrentWidget(editor->mqttPage);
            }
            if (c.inner) useWindow(d, c.inner, [](QDialog&) {});
        });
    }
    const QString shownPage = side().PageControl1->currentWidget()->objectName();
    dialogs->shown.clear();

    QTest::mouseClick(side().QuitButton, Qt::LeftButton); // "Are You Sure To Close This Application ?": OK
    QCoreApplication::processEvents();

    EXPECT_FALSE(shell->main->isVisible()) << "quit from " << shownPage.toStdString();
    std::string boxes;
    for (const auto& b : dialogs->shown)
        if (b.text != QLatin1String("Are You Sure To Close This Application ?")) boxes += " [" + b.text.toStdString() + "]";
    EXPECT_EQ(boxes, "") << "quit from " << shownPage.toStdString();
    EXPECT_EQ(endedWith, -1);
}

INSTANTIATE_TEST_SUITE_P(EditorQuit, QuitFromEditorTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qr::test
