// Pictures and label lists of a built panel: files found below the program
// folder or by absolute path, a missing file told once in the file log, web
// addresses left to the web views outside the editor, and labels bound to a
// choice-list variable turned into list boxes.
#include "DashboardFixture.h"
#include "dashboard/WidgetLook.h"
#include "platform/FileLog.h"
#include "widgets/Picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>

using namespace qr;
using namespace qr::test;

namespace {

class PictureLabelTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        FileLog::open(state.ProgramFolder, QStringLiteral("test"));
    }
    void TearDown() override
    {
        FileLog::close();
        DashboardFixture::TearDown();
    }

    static void savePicture(const QString& path, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        ASSERT_TRUE(image.save(path));
    }

    QString logText() const
    {
        QFile f(FileLog::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(PictureLabelTest, PicturesComeFromTheProgramFolderOrAnAbsolutePath)
{
    QDir(dir.path()).mkpath(QStringLiteral("pics"));
    savePicture(dir.filePath(QStringLiteral("pics/pump.png")), 7, 5);
    QTemporaryDir elsewhere;
    const QString absolute = elsewhere.filePath(QStringLiteral("tank.png"));
    savePicture(absolute, 3, 9);
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, PosY, Visible, Transparent, Notes) VALUES
  (1, 1, 'pump', 'pics/pump.png', 40, 50, 1, 0, '>:2'),
  (1, 2, 'tank', '%1', 60, 70, 1, 1, ''),
  (1, 3, 'gone', 'pics/missing.png', 0, 0, 1, 0, ''),
  (1, 4, 'http://127.0.0.1:9/page', 'pics/pump.png', 0, 0, 1, 0, ''),
  (1, 5, 'hidden', 'pics/pump.png', 0, 0, 0, 0, '');
)").arg(absolute));
    build();

    EXPECT_EQ(host->PanelImageCount, 5);
    auto* pump = widget<Picture>(QStringLiteral("Image1"));
    ASSERT_TRUE(pump);
    EXPECT_EQ(pump->parentWidget(), surface);
    EXPECT_EQ(pump->geometry(), QRect(40, 50, 7, 5)) << "placed and sized to its picture";
    EXPECT_EQ(pump->picture().format(), QImage::Format_RGB888) << "kept at 24 bits for the transforms";
    EXPECT_EQ(pump->cursor().shape(), Qt::PointingHandCursor) << "a picture with a link";
    EXPECT_EQ(ComponentList::tagOf(pump), 1);

    auto* tank = widget<Picture>(QStringLiteral("Image2"));
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->size(), QSize(3, 9));
    EXPECT_TRUE(tank->transparent());
    EXPECT_EQ(tank->cursor().shape(), Qt::ArrowCursor);

    EXPECT_FALSE(component(QStringLiteral("Image3"))) << "a missing file gives no widget";
    EXPECT_EQ(logText().count(QStringLiteral("pics/missing.png")), 1);
    EXPECT_FALSE(component(QStringLiteral("Image4"))) << "a web address is a web view at run time";
    ASSERT_TRUE(widget<Picture>(QStringLiteral("Image5")));
    EXPECT_TRUE(widget<Picture>(QStringLiteral("Image5"))->isHidden());

    // In the editor the web row is a picture like any other; a build again
    // reuses the pictures.
    state.DesignMode = true;
    build();
    EXPECT_EQ(widget<Picture>(QStringLiteral("Image1")), pump);
    EXPECT_TRUE(widget<Picture>(QStringLiteral("Image4")));
}

TEST_F(PictureLabelTest, LabelBoundToAChoiceListBecomesAListBox)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagVariable (Notes, DataDisplay, DefaultData) VALUES
  ('Mode', 'ASCII Strings', ' [AUTO:"MAN"UAL:Off ]'), ('Level', 'Float', '0');
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY, TagHeight, TagWidth, TagFontSize) VALUES
  (1, 1, 'mode', '@=Mode', 10, 20, 30, 90, 9),
  (1, 2, 'level', '@=Level', 0, 0, 0, 0, 9),
  (1, 3, 'odd', 'x@=Mode', 0, 0, 0, 0, 9);
)"));
    variable(QStringLiteral("Mode"), QStringLiteral("MANUAL"));
    variable(QStringLiteral("Level"), QStringLiteral("5"));
    build();

    auto* list = widget<QListWidget>(QStringLiteral("ItemTagLabel1"));
    ASSERT_TRUE(list);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("AUTO"), QStringLiteral("MANUAL"), QStringLiteral("Off")}));
    EXPECT_EQ(list->geometry(), QRect(10, 20, 90, 34)) << "the label's height and 4";
    EXPECT_EQ(hintOf(list), QStringLiteral("Mode"));
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel2"))) << "bound to a variable without a choice list";
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel3"))) << "\"=Mode\" is no variable";

    ASSERT_EQ(host->bindings.size(), 2u);
    EXPECT_EQ(nameAt(host->bindings[0].OutputComponent), QStringLiteral("ItemTagLabel1"));

    // The refresh never writes a list box the operator picks from.
    list->setCurrentRow(2);
    pass();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->count(), 3);

    // A click reaches the list box handler.
    QListWidget* clicked = nullptr;
    host->handlers.lboxChange = [&](QListWidget* sender) { clicked = sender; };
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(clicked, list);

    // While the editor's scroll is held back, and once the variable has no
    // choice list, the label is a text label again under the same name.
    state.SuppressEditorScroll = true;
    build();
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel1")));
    state.SuppressEditorScroll = false;
    build();
    ASSERT_TRUE(widget<QListWidget>(QStringLiteral("ItemTagLabel1")));
    sql(QStringLiteral("UPDATE TagVariable SET DefaultData = 'AUTO' WHERE Notes = 'Mode';"));
    build();
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel1")));
    int named = 0;
    for (int i = 0; i < components.count(); ++i)
        if (components.at(i) && components.at(i)->objectName() == QLatin1String("ItemTagLabel1")) ++named;
    EXPECT_EQ(named, 1) << "the list box was freed, not left beside the label";
}
