// The started program's REST grid export, as the operator runs it from the
// grid's pop-up menu: what a workbook cannot hold, and a file that cannot be
// written, are told in a box and the program runs on.
#include "ShellFixture.h"
#include "history/export/BackgroundExport.h"
#include "dashboard/RuntimeNames.h"
#include "history/export/WorkbookReader.h"
#include "links/rest/ResultTable.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultGridExport.h"
#include "peers/HttpPeer.h"
#include "platform/DesktopOpen.h"

#include <QElapsedTimer>
#include <QMenu>

namespace qr::test {
namespace {

// Starts the shell with one REST grid. The grid polls a local HTTP peer that answers every route
// with a single row whose note is 40000 characters. The desktop opener is swapped for a recorder,
// so a test sees which files the program would open.
class OperatorExports : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Installed before the shell is made, so opening the saved file goes to the recorder.
        // `TearDown` removes it again by installing `nullptr`.
        DesktopOpen::install(desktop);
        peer.setRoutes(QJsonObject{{QStringLiteral("*"),
                                    QJsonObject{{QStringLiteral("status"), 200},
                                                {QStringLiteral("body"),
                                                 QStringLiteral(R"([{"id":1,"note":"%1"}])").arg(note)}}}});
        // The grid row carries the peer's own port, so the grid polls this test's server every
        // 100.
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Home', 'Home', 1);"
                           "INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, APIName, Interval) "
                           "VALUES (4, 1, 'Notes', '127.0.0.1', '%1', 'notes', 100);")
                .arg(peer.port()));
        makeShell();
        // `start()` returns how many startup steps completed. Equality with the full step list
        // means none failed; otherwise the shell's last error is printed.
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        shell->main->show();
    }
    void TearDown() override
    {
        DesktopOpen::install(nullptr);
        ShellFixture::TearDown();
    }
    // The grid once the answer filled it.
    rest::ResultGrid* filledGrid()
    {
        QElapsedTimer t;
        t.start();
        // Loops for up to 5 s of wall time. Each pass advances the program's clock 10 ms so the
        // grid's poll spacing elapses. Returns null if the row never arrives.
        while (t.elapsed() < 5000) {
            clock.advanceMs(10);
            // The grid is looked up again on each pass because it may not exist yet.
            auto* g = shell->main->components.findAs<rest::ResultGrid>(names::tableGrid(4));
            if (g && g->model()->rowCount() == 1) return g;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return nullptr;
    }
    void exportTo(rest::ResultGrid& grid, const QString& file)
    {
        // Queues the file name the save dialog will answer, then triggers the first action of the
        // grid's pop-up menu. It waits for background exports to go idle, so the box and the file
        // are ready on return.
        dialogs->files.push_back(file);
        rest::PopupMenu3(grid)->actions().front()->trigger();
    ASSERT_TRUE(BackgroundExports::waitIdle());
    }

    // Longer than one workbook cell can hold, so the export has to cut it.
    const QString note = QString(40000, QLatin1Char('n'));
    HttpPeer peer;
    std::shared_ptr<RecordingDesktopOpen> desktop = std::make_shared<RecordingDesktopOpen>();
};

TEST_F(OperatorExports, AnOverlongCellIsCutAndAFailedExportIsToldWhileTheProgramRunsOn)
{
    rest::ResultGrid* grid = filledGrid();
    ASSERT_TRUE(grid) << "requests: " << peer.requests().size();

    const QString book = dir.filePath("notes.xlsx");
    exportTo(*grid, book);
    EXPECT_TRUE(boxContains("Export Data To " + book + " Completed Succesfully"));
    // Worked example: 32767 - 6 = 32761 characters of the note, then the six-character " [cut]"
    // marker, 32767 characters in all.
    EXPECT_EQ(workbookCell(readWorkbook(book), 1, 1), "text:" + note.left(32767 - 6) + " [cut]");

    // No file can be created under /proc/self, so this second export fails.
    const QString unwritable = QStringLiteral("/proc/self/notes.xlsx");
    exportTo(*grid, unwritable);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().kind, BoxKind::Error);
    EXPECT_TRUE(dialogs->shown.back().text.contains(unwritable)) << dialogs->shown.back().text.toStdString();

    EXPECT_EQ(endedWith, -1) << "the exception policy ended the program: " << shell->lastErrorText.toStdString();
    EXPECT_FALSE(programEnded);
    EXPECT_TRUE(shell->main->TimeEvent->enabled()) << "the main tick runs on";
    // Only the successful export reaches the opener; the failed one adds nothing to the list.
    EXPECT_EQ(desktop->opened, QStringList{book});
}

} // namespace
} // namespace qr::test
