// A device variable made in the variable editor is read from a real Modbus
// device: the editor's save writes the companion `items` row the companion
// server `talvo` polls, and after a registry rebuild the device poll stores
// the register's value.
#include "KorvaneTestKit.h"
#include "SchemaScript.h"
#include "common/ValueKind.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"
#include "registry/editor/TForm21.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

// The one connection name is passed both to ConfigDatabase::open and to ConfigDatabase::close at
// the end, so the two must stay equal.
const QString Connection = QStringLiteral("variable-device");

TEST(VariableOnDevice, AVariableMadeInTheEditorIsReadFromTheDevice)
{
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // and the application object is made once per process.
    static int argc = 1;
    static char name[] = "test_variable_device";
    static char* argv[] = {name, nullptr};
    // The offscreen platform is set only when none is given, so the editor's widgets can be shown
    // with no display.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv); // never destroyed: it outlives the SQL drivers
    (void)app;

    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ProgramFolder folder;
    // The topic row's port is the peer's own port, and the returned topic ID goes into the formula
    // typed below.
    const int topic = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                       {"UpdateInterval", 100}, {"DelayBetweenPoll", 0}, {"ReplyTimeOut", 500},
                                       {"Retries", 0}, {"ConnectionTimeOut", 500}});
    folder.closeDatabase();
    const QString config = folder.path() + QStringLiteral("/Quantrove.mdb");
    QString error;
    // createDatabase reports a failure through error, which the assertion prints.
    ASSERT_TRUE(schema::createDatabase(config, schema::Kind::Config, false, &error)) << error.toStdString();
    QSqlDatabase db = ConfigDatabase::open(Connection, config);

    {
        // The scope ends the editor and repository before the registry reads the configuration.
        VariableRepository repository(Connection, folder.database());
        ScriptedDialogs boxes;
        VariableEditorHooks hooks;
        hooks.dialogs = &boxes;
        TForm21 editor(repository, hooks);
        editor.CreationMode = 1;
        editor.show();
        editor.nameEdit->selectAll();
        // selectAll makes the typed name replace whatever the new-record name field holds.
        QTest::keyClicks(editor.nameEdit, QStringLiteral("Holding5"));
        editor.kindBox->setCurrentText(QStringLiteral("Integer 16-bit (unsigned)"));
        // The formula has the form *topic@function code#register, so this asks for register 5 with
        // function code 3 from the topic above.
        QTest::keyClicks(editor.formulaEdit, QStringLiteral("*%1@3#5").arg(topic));
        editor.saveButton->click();
        // Browse after the click means the save went through; any other state means the editor
        // refused it.
        ASSERT_EQ(editor.state(), TForm21::State::Browse);
    }

    VariableRegistry registry;
    DeviceLink link(folder.path(), [&registry] { registry.ValuesProduced = false; });
    QStringList linkErrors;
    link.setLinkErrorHandler([&linkErrors](const QString& text) { linkErrors << text; });
    link.probe(1);
    // Link errors collected by the handler are printed if attaching fails.
    ASSERT_TRUE(attach(link)) << linkErrors.join('\n').toStdString();
    ReloadContext context;
    context.deviceLinkEnabled = link.DeviceLinkEnabled;
    // The reload reads the saved variable and, with the link enabled, puts it among the device
    // tables that the poll reads.
    ReloadModbus(db, registry, context);

    DevicePoll poll(registry, link);
    const int kind = int(ValueKind::UInt16);
    // The timer is chosen by the same unsigned 16-bit kind that the editor's kind box set, and it
    // is marked Running before the first tick.
    MarkedTimer timer(DevicePoll::timerNames()[kind], 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    const auto value = [&registry] { return registry.IsiData(registry.indexOf(QStringLiteral("Holding5"))); };
    // Each pass ticks the poll once; the wait gives up after 15000 ms and prints the last value
    // and any link errors.
    EXPECT_TRUE(waitUntil([&] {
        poll.tick(kind, timer);
        return value() == QLatin1String("2005");
    }, 15000)) << value().toStdString() << " " << linkErrors.join('\n').toStdString();

    link.IsOnClose(DeviceLink::ServerTitle);
    // The database handle is dropped before the named connection is closed.
    db = QSqlDatabase();
    ConfigDatabase::close(Connection);
}

} // namespace
} // namespace qr::test
