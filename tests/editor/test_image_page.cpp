// The picture page in a headless editor session: pictures created from a
// chosen file, moved, shown and hidden, linked and deleted, with the
// TagImages rows and the widgets checked against each other.
#include "EditorLabelsFixture.h"
#include "editor/pages/PicturePaths.h"
#include "widgets/Picture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace qr;
using namespace qr::test;

namespace {

// Builds a fresh ImagePage on the fixture's context and window for each test and loads it, then
// gives short helpers that read TagImages columns as text and find the page's fields and picture
// widgets by object name.
class ImagePageTest : public EditorLabelsFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the page is built from the context and window it
        // prepares.
        EditorLabelsFixture::SetUp();
        page = new ImagePage(context, window.get());
        // Loading fills the page from the rows already in the table; tests that insert rows of
        // their own load again after their inserts.
        page->loadPage();
    }

    // Writes a w by h picture of one flat colour to path; the assertion fails the test if the file
    // cannot be written, since later steps load that file.
    static void savePicture(const QString& path, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        ASSERT_TRUE(image.save(path));
    }
    // Picture widgets are named "Image" plus the row ID, the same text a new row gets as TagName,
    // so ID 3 is found as "Image3".
    Picture* pictureWidget(int id) { return components.findAs<Picture>(QStringLiteral("Image%1").arg(id)); }
    // Returns the column as text, so numeric columns compare against strings such as "8" or "0".
    QString column(const char* c, int id) { return value(QStringLiteral("TagImages"), QLatin1String(c), id).toString(); }
    QSpinBox* number(const char* name) { return fieldOf<QSpinBox>(page, name); }
    QCheckBox* check(const char* name) { return fieldOf<QCheckBox>(page, name); }

    // Checks the widget against its row: size, transparency, and a pointing-hand cursor only when
    // Notes holds a link. Position and visibility are compared only once the widget sits on the
    // surface, because in the preview panel it stands at 8, 8 whatever the row says.
    void expectRowAndWidgetAgree(int id)
    {
        // Puts the ID into the message of any failure below, so a failed check names the picture.
        SCOPED_TRACE(id);
        Picture* p = pictureWidget(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(column("Width", id).toInt(), p->picture().width());
        EXPECT_EQ(column("Height", id).toInt(), p->picture().height());
        EXPECT_EQ(column("Transparent", id).toInt() != 0, p->transparent());
        EXPECT_EQ(p->cursor().shape(), column("Notes", id).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        if (p->parentWidget() == surface) {
            EXPECT_EQ(p->pos(), QPoint(column("PosX", id).toInt(), column("PosY", id).toInt()));
            EXPECT_EQ(p->isVisibleTo(surface), column("Visible", id).toInt() != 0);
        }
    }

    ImagePage* page = nullptr;
};

} // namespace

TEST_F(ImagePageTest, APictureIsCreatedMovedShownLinkedAndDeleted)
{
    QDir(dir.path()).mkpath(QStringLiteral("pics"));
    savePicture(dir.filePath(QStringLiteral("pics/pump.png")), 12, 7);
    // The chosen name has spaces around it while the stored location below has none, so the page
    // trims the dialog's answer before using it.
    dialogs.openedFiles = {QStringLiteral("  ") + dir.filePath(QStringLiteral("pics/pump.png")) + QStringLiteral(" ")};
    // Opens the file dialog, answered from openedFiles, and creates a row and a widget for the
    // chosen file.
    page->Button8Click();
    ASSERT_EQ(dialogs.openFolders.size(), 1u);
    EXPECT_EQ(dialogs.openFolders[0], state.ProgramFolder) << "the dialog starts in the program folder";
    const int id = page->currentId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(column("TagName", id), QStringLiteral("Image%1").arg(id));
    // The file lies under the program folder, so only the part after that folder is stored.
    EXPECT_EQ(column("ImageLocation", id), QStringLiteral("pics/pump.png")) << "inside the program folder: relative";
    EXPECT_EQ(column("ImageNotes", id), QStringLiteral("Untitled"));
    EXPECT_EQ(column("PosX", id), QStringLiteral("8"));
    EXPECT_EQ(column("Width", id), QStringLiteral("12"));
    ASSERT_NE(pictureWidget(id), nullptr) << "a new picture gets its widget at once";
    // A new picture first waits in the preview panel rather than on the surface.
    EXPECT_EQ(pictureWidget(id)->parentWidget(), page->previewPanel());
    EXPECT_EQ(pictureWidget(id)->pos(), QPoint(8, 8));
    // With a picture present the apply button is enabled, and the loading and scroll flags are
    // back to false once creation ends.
    EXPECT_TRUE(fieldOf<QPushButton>(page, "Button9")->isEnabled());
    EXPECT_FALSE(state.LoadingEditor);
    EXPECT_FALSE(state.SuppressEditorScroll);
    expectRowAndWidgetAgree(id);

    // On the dashboard the position and "Show Image" apply at once.
    pictureWidget(id)->setParent(surface);
    // Moving the widget to the surface is what lets the X and Y fields move it; each click flips a
    // box from its current state, so Visible turns to 0 and LockImages to 1 here.
    number("eImgX")->setValue(210);
    number("eImgY")->setValue(95);
    check("eVisible")->click();
    check("eTransparan")->click();
    check("eLock")->click();
    EXPECT_EQ(column("Visible", id), QStringLiteral("0"));
    EXPECT_EQ(column("LockImages", id), QStringLiteral("1"));
    expectRowAndWidgetAgree(id);

    // Name, file and link wait for the next apply.
    fieldOf<QLineEdit>(page, "eImgNotes")->setText(QStringLiteral("Pump picture"));
    fieldOf<QLineEdit>(page, "eLinkTo")->setText(QStringLiteral("pump"));
    // Leaving the link field accepts "pump", yet Notes stays empty until the apply button writes
    // the row.
    EXPECT_TRUE(page->eLinkToExit());
    EXPECT_EQ(column("Notes", id), QString());
    // The apply writes the link into Notes and the name into ImageNotes together, after which the
    // helper expects the pointing-hand cursor.
    page->Button9Click();
    EXPECT_EQ(column("Notes", id), QStringLiteral("pump"));
    EXPECT_EQ(column("ImageNotes", id), QStringLiteral("Pump picture"));
    expectRowAndWidgetAgree(id);

    // Deleting the last picture disables "Update Quantrove".
    dialogs.answers = {Answer::Ok};
    // Ok was queued for the confirmation, so the row and the Image widget both go; with no picture
    // left the apply button is disabled.
    page->Label15Click();
    EXPECT_TRUE(dialogs.showed(QStringLiteral("Are You Sure To Delete This Images ?")));
    EXPECT_EQ(count(QStringLiteral("TagImages")), 0);
    EXPECT_EQ(component(QStringLiteral("Image%1").arg(id)), nullptr);
    EXPECT_FALSE(fieldOf<QPushButton>(page, "Button9")->isEnabled());
}

// Panel 1 holds IDs 4 and 5 and panel 2 holds ID 6; a cancelled dialog (empty choice) and a file
// that does not exist must both leave the three rows alone and bring back ID 5, the last row of
// the page's panel, not 6.
TEST_F(ImagePageTest, WithoutAnExistingFileNoRowIsAddedAndTheLastPictureShowsAgain)
{
    sql(QStringLiteral("INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, PosX, PosY) VALUES "
                       "(1, 4, 'Image4', 'first', 'a.png', 1, 2), (1, 5, 'Image5', 'last', 'b.png', 30, 40), "
                       "(2, 6, 'Image6', 'other panel', 'c.png', 0, 0)"));
    for (const QString& chosen : {QString(), dir.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(chosen.toStdString());
        page->loadPage();
        dialogs.openedFiles = {chosen};
        page->Button8Click();
        EXPECT_EQ(count(QStringLiteral("TagImages")), 3);
        EXPECT_EQ(page->currentId(), 5);
        // The fields show row 5 again: its name "last" and its X of 30.
        EXPECT_EQ(fieldOf<QLineEdit>(page, "eImgNotes")->text(), QStringLiteral("last"));
        EXPECT_EQ(number("eImgX")->value(), 30);
        EXPECT_FALSE(state.LoadingEditor);
        EXPECT_FALSE(state.SuppressEditorScroll);
    }
}

TEST_F(ImagePageTest, TheFileDialogOffersTheFormatsAPictureShows)
{
    // No file is queued, so both dialogs open only to record their filters: one from the create
    // button and one from the page's file field.
    page->Button8Click();
    page->eImgFileExecute();
    ASSERT_EQ(dialogs.openFilters.size(), 2u);
    for (const QString& filter : dialogs.openFilters) {
        EXPECT_EQ(filter, dialogs.openFilters[0]) << "both dialogs offer the same";
        // the patterns of each entry the file dialog lists
        std::vector<QStringList> entries;
        for (const QString& entry : qtFileFilters(filter)) {
            // Each entry ends in its patterns in parentheses: the text after the last '(' with the
            // closing ')' chopped off, split on spaces, so "Images (*.png *.jpg)" gives *.png and
            // *.jpg.
            const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
            entries.push_back(entry.mid(open + 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
        ASSERT_FALSE(entries.empty());
        // QDir::match ignores case, which is why "PUMP.PNG" must also pass the first entry.
        auto listedBy = [](const QStringList& patterns, const QString& file) { return QDir::match(patterns, file); };
        for (const char* file : {"pump.png", "a.jpg", "b.jpeg", "c.bmp", "d.gif", "e.ico", "PUMP.PNG"})
            EXPECT_TRUE(listedBy(entries[0], QLatin1String(file))) << file << " is listed by the first entry";
        // Metafiles must not be matched by any entry, not only the first.
        for (const char* file : {"x.wmf", "y.emf"})
            for (const QStringList& e : entries) EXPECT_FALSE(listedBy(e, QLatin1String(file))) << file << " is not offered";
    }
}

TEST_F(ImagePageTest, APictureFileThatCannotBeLoadedIsToldAndTheRowKept)
{
    // Row 4 names gone.png, a file that is not there, with a stored width of 60 and height of 50.
    sql(QStringLiteral("INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, Height, Width) VALUES "
                       "(1, 4, 'Image4', 'gone', 'gone.png', 50, 60)"));
    page->loadPage();
    // Applying tries to load the file, names the stored location in the message, keeps the row and
    // its location, and writes a width of 0 in place of the old 60.
    page->Button9Click();
    EXPECT_TRUE(dialogs.showed(QStringLiteral("Image File Cannot Be Loaded : gone.png")));
    EXPECT_EQ(column("ImageLocation", 4), QStringLiteral("gone.png"));
    EXPECT_EQ(column("Width", 4), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("TagImages")), 1);
}

TEST_F(ImagePageTest, OnlyAFileInsideTheProgramFolderIsStoredRelative)
{
    const QString folder = dir.filePath(QStringLiteral("prog"));
    QDir(dir.path()).mkpath(QStringLiteral("prog/pics"));
    QDir(dir.path()).mkpath(QStringLiteral("prog2"));
    // Three 2 by 2 pictures: one inside prog, one in prog2 whose name starts with the same
    // letters, and one beside both folders.
    for (const char* f : {"prog/pics/in.png", "prog2/out.png", "outside.png"}) savePicture(dir.filePath(QLatin1String(f)), 2, 2);
    // A link inside prog that points at the picture outside it.
    QFile::link(dir.filePath(QStringLiteral("outside.png")), dir.filePath(QStringLiteral("prog/link.png")));
    struct Case {
        QString chosen, stored;
    } cases[] = {
        {folder + QStringLiteral("/pics/in.png"), QStringLiteral("pics/in.png")},
        {dir.filePath(QStringLiteral("prog2/out.png")), dir.filePath(QStringLiteral("prog2/out.png"))}, // same letters, other folder
        {folder + QStringLiteral("/../outside.png"), folder + QStringLiteral("/../outside.png")},
        {folder + QStringLiteral("/link.png"), folder + QStringLiteral("/link.png")}, // leads outside
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // The folder is passed with a trailing slash; of these cases only the path that really
        // lies inside it comes back relative, and each other one comes back exactly as chosen.
        EXPECT_EQ(storedPicturePath(folder + QLatin1Char('/'), c.chosen), c.stored);
    }

    // Through the page: a file elsewhere keeps its absolute path and loads.
    context.programFolder = folder + QLatin1Char('/');
    dialogs.openedFiles = {dir.filePath(QStringLiteral("prog2/out.png"))};
    page->Button8Click();
    EXPECT_EQ(column("ImageLocation", page->currentId()), dir.filePath(QStringLiteral("prog2/out.png")));
    // A width of 2 shows the absolute path was loaded, not only stored.
    EXPECT_EQ(column("Width", page->currentId()), QStringLiteral("2"));
}
