// The variable dialogs' services over a started program: the device link's
// flag, the companion database next to the configuration and the main
// window's widgets of deleted dashboard items.
#include "shell/ShellFixture.h"
#include "shell/VariableWiring.h"

#include <QWidget>

namespace qr::test {
namespace {

using VariableWiring = ShellFixture;

TEST_F(VariableWiring, TheRunningProgramsLinkFlagCompanionAndWidgetsAreUsed)
{
    QString error;
    // The companion file is created and given one topic row before makeShell, so it already exists
    // when the shell starts.
    ASSERT_TRUE(schema::createDatabase(dir.filePath("TALVO.mdb"), schema::Kind::Companion, false, &error));
    {
        QSqlDatabase c = ConfigDatabase::open(QStringLiteral("companion"), dir.filePath("TALVO.mdb"));
        ASSERT_TRUE(QSqlQuery(c).exec(QStringLiteral("INSERT INTO topics (TopicName) VALUES ('Line')")));
    }
    // The inner scope drops the handle c before the named connection is closed.
    ConfigDatabase::close(QStringLiteral("companion"));
    makeShell();
    ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
    const std::shared_ptr<VariableDialogServices> services = makeVariableDialogServices(*shell);
    VariableRepository& repo = *services->repository;
    MainWindow& w = *shell->main;

    VariableRow r = VariableRepository::newRecord();
    r[QStringLiteral("Notes")] = QStringLiteral("Wired");
    r[QStringLiteral("Scaling")] = QStringLiteral("*1@3#7");
    const int id = repo.post(r);
    // Counts the rows of the companion's items table through a fresh connection each time. It
    // gives -1 when the query fails, so a missing table is never read as zero.
    const auto items = [this] {
        int n = -1;
        {
            QSqlDatabase c = ConfigDatabase::open(QStringLiteral("companion"), dir.filePath("TALVO.mdb"));
            QSqlQuery q(c);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM items")) && q.next()) n = q.value(0).toInt();
        }
        ConfigDatabase::close(QStringLiteral("companion"));
        return n;
    };
    // Posting one variable adds exactly one companion item.
    EXPECT_EQ(items(), 1);

    QSqlQuery(w.DASHBOARD()).exec(QStringLiteral("INSERT INTO TagItem (PanelID, Notes) VALUES (1, 'Wired')"));
    const int itemId = value(QStringLiteral("SELECT MAX(ID) FROM TagItem")).toInt();
    // Three widgets named by prefix plus the new TagItem id belong to that dashboard item. A
    // fourth, named with id + 1, belongs to another item and must survive the removal.
    for (const char* prefix : {"ItemTagData", "ChartData", "Gauge"})
        w.components.add(new QWidget(w.DashboardSurface), QLatin1String(prefix) + QString::number(itemId));
    w.components.add(new QWidget(w.DashboardSurface), QStringLiteral("ItemTagData%1").arg(itemId + 1));

    // The link flag is set before removal; the checks below expect the companion item and the
    // matching widgets to be gone.
    shell->deviceLink->DeviceLinkEnabled = true;
    repo.remove(id);
    EXPECT_EQ(items(), 0);
    for (const char* prefix : {"ItemTagData", "ChartData", "Gauge"})
        EXPECT_EQ(w.components.find(QLatin1String(prefix) + QString::number(itemId)), nullptr) << prefix;
    EXPECT_NE(w.components.find(QStringLiteral("ItemTagData%1").arg(itemId + 1)), nullptr);
    // The editor hooks take the shell's program folder.
    EXPECT_EQ(services->editorHooks.programFolder, shell->programFolder);
}

} // namespace
} // namespace qr::test
