// The label page's "Relayout Panel" and the picture page's "Reorder Images"
// open their dialogs, and the page shows its row as the dialog left it.
#include "EditorLabelsFixture.h"

#include "editor/dialogs/RelayoutDialog.h"
#include "editor/dialogs/ReorderImagesDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace qr::test {
namespace {

// Fixture for the buttons on the label and picture pages that open a modal dialog and then refresh
// the page from what the dialog wrote.
class RelayoutButtonsTest : public EditorLabelsFixture {
protected:
    // Clicks the page's button and hands the modal dialog it opens to script.
    template <class Dialog, class Script>
    bool clickWithDialog(QWidget* page, const char* button, Script script)
    {
        bool opened = false;
        // The zero-delay timer fires inside the dialog's modal event loop once the click has
        // opened it. If the active modal widget is not a Dialog, the script is skipped and false
        // is returned. The script must close the dialog so the click returns.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d) return;
            opened = true;
            script(*d);
        });
        fieldOf<QPushButton>(page, button)->click();
        return opened;
    }
};

TEST_F(RelayoutButtonsTest, LabelRelayoutStartsAtTheCurrentLabelAndThePageShowsItsNewPlace)
{
    // Label 1 is current when the page loads. It starts at 300,40 with RePos 1, which the dialog
    // is expected to clear.
    sql(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, RePos) VALUES "
                       "(1, 1, 'ItemTagLabel1', 'A', 300, 40, 1), (1, 2, 'ItemTagLabel2', 'B', 10, 10, 0)"));
    auto* page = new LabelPage(context, window.get());
    page->loadPage();
    int startX = -1;
    EXPECT_TRUE(clickWithDialog<RelayoutDialog>(page, "Label2", [&](RelayoutDialog& d) {
        startX = d.StartPosX->value();
        d.StartPosX->setValue(70);
        d.StartPosY->setValue(90);
        d.Button1Click();
    }));
    EXPECT_EQ(startX, 300);
    EXPECT_EQ(fieldOf<QSpinBox>(page, "ePosX")->value(), 70);
    EXPECT_EQ(fieldOf<QSpinBox>(page, "ePosY")->value(), 90);
    // The dialog resets RePos to 0 on the row it placed.
    EXPECT_EQ(value(QStringLiteral("TagLabel"), QStringLiteral("RePos"), 1).toInt(), 0);
    // The flag is false again once the dialog has closed.
    EXPECT_FALSE(state.SuppressEditorScroll);
}

TEST_F(RelayoutButtonsTest, ReorderExchangesTwoPicturesAndThePageShowsItsRowsNewValues)
{
    sql(QStringLiteral("INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, PosX, PosY) VALUES "
                       "(1, 1, 'Image1', 'first', 5, 6), (1, 2, 'Image2', 'second', 50, 60)"));
    auto* page = new ImagePage(context, window.get());
    page->loadPage();
    ASSERT_EQ(page->currentId(), 1);
    EXPECT_TRUE(clickWithDialog<ReorderImagesDialog>(page, "Label14", [&](ReorderImagesDialog& d) {
        // Looks up the grid row that shows a given ID, because the dialog's row order need not
        // follow the IDs.
        const auto rowOf = [&d](int id) {
            return int(std::find(d.rowIds().begin(), d.rowIds().end(), id) - d.rowIds().begin());
        };
        d.DBGrid1DblClick(rowOf(1));
        d.DBGrid1DblClick(rowOf(2));
        d.Button1->click();
    }));
    // The page stays on ID 1 but now shows the values that belonged to the second picture: the
    // note "second" and X 50.
    EXPECT_EQ(page->currentId(), 1);
    EXPECT_EQ(fieldOf<QLineEdit>(page, "eImgNotes")->text(), QStringLiteral("second"));
    EXPECT_EQ(fieldOf<QSpinBox>(page, "eImgX")->value(), 50);
    EXPECT_FALSE(state.SuppressEditorScroll);
}

} // namespace
} // namespace qr::test
