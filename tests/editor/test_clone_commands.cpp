// The editor's clone commands on a whole shell: "Clone From Other Panel"
// fills an empty panel from another one, and the list menus' "Clone This
// Tag" and "Clone This Rest" copy one row; the copies are in the
// configuration file under their own keys and on the dashboard at once.
#include "shell/ShellFixture.h"

#include "dashboard/RuntimeNames.h"
#include "editor/PanelCommands.h"
#include "editor/clone/PanelClone.h"
#include "editor/pages/ItemPage.h"
#include "editor/pages/PanelPage.h"
#include "editor/pages/RestClientPage.h"
#include "shell/EditPanel.h"

#include <QPushButton>

namespace qr::test {
namespace {

// Seeds panel 1 as the landing panel with one item, one label and one REST grid with two header
// rows, and leaves panel 2 empty. It then starts the shell and opens the editor.
class CloneCommandsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        sql("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel, BackgroundColor) VALUES (1, 'Main', 1, 255), (2, 'Copy', 0, 0);"
            "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (1, 'Level', 'Program Variables', 'Float', '', '5');"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, DataType, Scaling, EnableOutput, PosX, PosY, IDPanel) "
            " VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 'Program Variables', '', 1, 20, 30, 7);"
            "INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY) VALUES (1, 3, 'ItemTagLabel3', 'Tank', 40, 50);"
            "INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, APIName, PosX, PosY) VALUES (4, 1, 'Weather', '127.0.0.1', '9', 'w', 60, 70);"
            "INSERT INTO TagColumns (ID, Columns, Caption) VALUES (4, 0, 'Temp'), (4, 1, 'Wind');");
        start();
        // The start must not have ended the program; the message carries the shell's last error.
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
    }
    MainWindow& w() { return *shell->main; }
    EditorContext& context() { return shell->editor->context; }
    int number(const QString& query) { return value(query).toInt(); }
    QString text(const QString& query) { return value(query).toString(); }
    // A name with no component, or whose component is not a widget, counts as not on the
    // dashboard.
    bool onDashboard(const QString& name)
    {
        auto* widget = qobject_cast<QWidget*>(w().components.find(name));
        return widget && !widget->isHidden();
    }
};

TEST_F(CloneCommandsTest, CloneFromOtherPanelFillsOnlyAnEmptyPanel)
{
    auto* page = w().findChild<PanelPage*>();
    ASSERT_TRUE(page);
    // Panel 2, the empty one, becomes the panel being edited and the target of the clone.
    ASSERT_TRUE(ShowPanelInEditor(context(), 2));
    int asked = 0;
    // The first answer, 0, cancels the choice; every later one picks panel 1.
    page->chooseCloneSource = [&asked] { return ++asked == 1 ? 0 : 1; }; // cancelled, then panel 1
    page->bsSkinButton18->click();
    EXPECT_EQ(number("SELECT COUNT(*) FROM TagItem WHERE PanelID = 2"), 0) << "cancelled";

    page->bsSkinButton18->click();
    ASSERT_EQ(asked, 2);
    // The single copied item has a new ID, above the source's 5.
    const int item = number("SELECT ID FROM TagItem WHERE PanelID = 2");
    ASSERT_GT(item, 5);
    // The name is rebuilt from the new ID, while position and IDPanel are copied. A copy with ID 6
    // reads ItemTagData6,20,30,7.
    EXPECT_EQ(text(QStringLiteral("SELECT TagName || ',' || PosX || ',' || PosY || ',' || IDPanel FROM TagItem WHERE ID = %1").arg(item)),
              QStringLiteral("ItemTagData%1,20,30,7").arg(item));
    const int label = number("SELECT ID FROM TagLabel WHERE PanelID = 2");
    EXPECT_EQ(text(QStringLiteral("SELECT TagName || ',' || TagCaption FROM TagLabel WHERE ID = %1").arg(label)),
              QStringLiteral("ItemTagLabel%1,Tank").arg(label));
    const int grid = number("SELECT ID FROM TagGrid WHERE PanelID = 2");
    ASSERT_GT(grid, 4);
    // The inner ORDER BY gives the header captions in column order, so the copy of grid 4 reads
    // Temp,Wind.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(Caption) FROM (SELECT Caption FROM TagColumns WHERE ID = %1 ORDER BY Columns)").arg(grid)),
              "Temp,Wind");
    // Panel 1's background, 255, is copied both to the table and to the page's colour.
    EXPECT_EQ(number("SELECT BackgroundColor FROM TagPanel WHERE PanelID = 2"), 255);
    EXPECT_EQ(page->backgroundColour(), 255);
    EXPECT_EQ(number("SELECT COUNT(*) FROM TagItem WHERE PanelID = 1"), 1) << "the source keeps its rows";
    EXPECT_TRUE(onDashboard(QStringLiteral("ItemTagData%1").arg(item)));
    EXPECT_TRUE(onDashboard(QStringLiteral("ItemTagLabel%1").arg(label)));

    // This third click finds panel 2 holding rows, so it is refused before the chooser is called.
    page->bsSkinButton18->click();
    EXPECT_EQ(asked, 2) << "a panel with rows is not offered the list";
    EXPECT_TRUE(dialogs->showed(QLatin1String(NotEmptyPanelText)));
    EXPECT_EQ(number("SELECT COUNT(*) FROM TagItem WHERE PanelID = 2"), 1);
}

TEST_F(CloneCommandsTest, CloneThisTagAndCloneThisRestCopyTheCurrentRowOntoTheDashboard)
{
    auto* items = w().findChild<ItemPage*>();
    auto* rest = w().findChild<RestClientPage*>();
    ASSERT_TRUE(items && rest);

    // The item page is on panel 1's only item, 5, so the copy lands on panel 1 and MAX(ID) finds
    // it.
    items->CloneThisTag1Click();
    const int item = number("SELECT MAX(ID) FROM TagItem WHERE PanelID = 1");
    ASSERT_NE(item, 5);
    EXPECT_EQ(text(QStringLiteral("SELECT TagName || ',' || Notes || ',' || PosX FROM TagItem WHERE ID = %1").arg(item)),
              QStringLiteral("ItemTagData%1,Level,20").arg(item));
    EXPECT_EQ(items->currentItemId(), item) << "the page shows the copy";
    EXPECT_TRUE(onDashboard(QStringLiteral("ItemTagData%1").arg(item)));

    // The REST page's current grid is 4, and its copy takes both header rows with it.
    rest->CloneThisRest1Click();
    const int grid = number("SELECT MAX(ID) FROM TagGrid WHERE PanelID = 1");
    ASSERT_NE(grid, 4);
    EXPECT_EQ(text(QStringLiteral("SELECT GridName || ',' || PosX FROM TagGrid WHERE ID = %1").arg(grid)), "Weather,60");
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM TagColumns WHERE ID = %1").arg(grid)), 2);
    EXPECT_EQ(rest->shownGridId(), grid);
    // A grid's dashboard widget is found by the name that names::tableGrid builds from its ID.
    EXPECT_TRUE(onDashboard(names::tableGrid(grid)));
    EXPECT_EQ(number("SELECT COUNT(*) FROM TagColumns WHERE ID = 4"), 2) << "the source keeps its header rows";
}

} // namespace
} // namespace qr::test
