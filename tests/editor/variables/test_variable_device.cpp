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
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"
#include "editor/variables/TForm21.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

// A connection name of its own, distinct from the one the variable fixture uses.
const QString Connection = QStringLiteral("variable-device");

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_variable_device";
    static char* argv[] = {name, nullptr};
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The static pointer makes the construction run once per process, so both tests share one
    // application.
    static QApplication* app = new QApplication(argc, argv); // never destroyed: it outlives the SQL drivers
    (void)app;
}

TEST(VariableOnDevice, AVariableMadeInTheEditorIsReadFromTheDevice)
{
    ensureApplication();

    // A Modbus peer listening on a local port; the path below points at it.
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ProgramFolder folder;
    // Short intervals and timeouts keep the poll loop below quick. The returned TopicID becomes
    // the path part of the typed address.
    const int topic = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                       {"UpdateInterval", 100}, {"DelayBetweenPoll", 0}, {"ReplyTimeOut", 500},
                                       {"Retries", 0}, {"ConnectionTimeOut", 500}});
    // The folder's own connection is closed before the configuration file is created beside it and
    // opened on Connection.
    folder.closeDatabase();
    const QString config = folder.path() + QStringLiteral("/Quantrove.mdb");
    QString error;
    ASSERT_TRUE(schema::createDatabase(config, schema::Kind::Config, false, &error)) << error.toStdString();
    QSqlDatabase db = ConfigDatabase::open(Connection, config);

    {
        // The repository and editor live in this block, so they are gone before the registry reads
        // the rows they wrote.
        VariableRepository repository(Connection, folder.database());
        ScriptedDialogs boxes;
        VariableEditorHooks hooks;
        hooks.dialogs = &boxes;
        TForm21 editor(repository, hooks);
        // Creation mode 1 opens the editor on a new row in insert state.
        editor.CreationMode = 1;
        editor.show();
        // Selecting the default name first makes the typed name replace it.
        editor.nameEdit->selectAll();
        QTest::keyClicks(editor.nameEdit, QStringLiteral("Holding5"));
        editor.kindBox->setCurrentText(QStringLiteral("Integer 16-bit (unsigned)"));
        // Path topic, function code 3, register 5, in the *path@code#register form the editor
        // reads.
        QTest::keyClicks(editor.formulaEdit, QStringLiteral("*%1@3#5").arg(topic));
        editor.saveButton->click();
        // Browse means the save went through; a refusal stops the test here, before any device
        // traffic.
        ASSERT_EQ(editor.state(), TForm21::State::Browse);
    }

    VariableRegistry registry;
    DeviceLink link(folder.path(), [&registry] { registry.ValuesProduced = false; });
    QStringList linkErrors;
    link.setLinkErrorHandler([&linkErrors](const QString& text) { linkErrors << text; });
    link.probe(1);
    // On failure, the link's collected error texts are shown.
    ASSERT_TRUE(attach(link)) << linkErrors.join('\n').toStdString();
    ReloadContext context;
    context.deviceLinkEnabled = link.DeviceLinkEnabled;
    // Rebuilds the registry from the configuration rows, taking the link's flag from the context.
    ReloadModbus(db, registry, context);

    DevicePoll poll(registry, link);
    // The UInt16 kind picks both the poll's timer name and the table the poll reads.
    const int kind = int(ValueKind::UInt16);
    MarkedTimer timer(DevicePoll::timerNames()[kind], 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    const auto value = [&registry] { return registry.IsiData(registry.indexOf(QStringLiteral("Holding5"))); };
    // Each round ticks the poll once and then checks the stored value. On timeout, the last value
    // read and the link errors are printed.
    EXPECT_TRUE(waitUntil([&] {
        poll.tick(kind, timer);
        return value() == QLatin1String("2005");
    }, 15000)) << value().toStdString() << " " << linkErrors.join('\n').toStdString();

    link.IsOnClose(DeviceLink::ServerTitle);
    // The handle is released before the named connection is closed.
    db = QSqlDatabase();
    ConfigDatabase::close(Connection);
}

// Device addresses typed into the variable editor: what its save refuses is
// refused as a malformed address (the error shown, no row), and what it saves
// the registry rebuild reads, with the fields the editor wrote and no line
// about the address.
TEST(VariableOnDevice, WhatTheEditorSavesIsWhatTheRebuildReads)
{
    ensureApplication();
    ProgramFolder folder;
    // Only path 1 exists, so the addresses naming path 1 can be saved and "*2@3#28" names no
    // existing path.
    const int topic = folder.addTopic({{"TopicName", "device"}});
    ASSERT_EQ(topic, 1);
    folder.closeDatabase();
    const QString config = folder.path() + QStringLiteral("/Quantrove.mdb");
    QString error;
    ASSERT_TRUE(schema::createDatabase(config, schema::Kind::Config, false, &error)) << error.toStdString();
    QSqlDatabase db = ConfigDatabase::open(Connection, config);
    FileLog::open(folder.path(), QStringLiteral("quantrove"));
    QStringList caught;
    // Errors from the editor's save are recorded as "class: message" instead of ending the
    // program, so each case can check its refusal text.
    setExceptionPolicy([&caught](const CaughtError& e) { caught << e.className + QStringLiteral(": ") + e.message; });

    struct Case {
        const char* address;
        const char* refusal; // nullptr: saved, and read at `read`
        const char* read;    // TopicID@FunctionCode#AddressRegister
    } cases[] = {
        {"*1@3#28", nullptr, "1@3#28"},
        {"*1 @ 4 # 40 ", nullptr, "1@4#40"},
        {"*1@3#+7", nullptr, "1@3#7"},
        // the path only: a new row has no function code and register to keep
        {"*1@3", "'*1@3' gives the variable no Modbus function code and address register; write it as "
                 "*path@code#register", nullptr},
        {"*2@3#28", "'2' is not an existing device path", nullptr},
        {"*1@3#$28", "'$28' is not a valid integer value", nullptr},
        {"*1@3#0x1C", "'0x1C' is not a valid integer value", nullptr},
        {"*1@$3#28", "'$3' is not a valid integer value", nullptr},
        {"*$1@3#28", "'$1' is not a valid integer value", nullptr},
        {"*1@3#2 8", "'2 8' is not a valid integer value", nullptr},
        {"*40000@3#28", "'40000' is not a valid device path (0 to 32767)", nullptr},
        {"*-1@3#28", "'-1' is not a valid device path (0 to 32767)", nullptr},
    };
    {
        VariableRepository repository(Connection, folder.database());
        ScriptedDialogs boxes;
        VariableEditorHooks hooks;
        hooks.dialogs = &boxes;
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address);
            caught.clear();
            // A fresh editor for each case, so a refused save's open row does not carry over into
            // the next one.
            TForm21 editor(repository, hooks);
            editor.CreationMode = 1;
            editor.show();
            editor.nameEdit->selectAll();
            // Counting before use numbers the cases V1, V2 and so on; the second loop counts the
            // same way, so names line up with cases.
            QTest::keyClicks(editor.nameEdit, QStringLiteral("V%1").arg(++n));
            editor.kindBox->setCurrentText(QStringLiteral("Integer 16-bit (unsigned)"));
            QTest::keyClicks(editor.formulaEdit, QString::fromLatin1(c.address));
            editor.saveButton->click();
            if (c.refusal) {
                EXPECT_EQ(caught, QStringList{QStringLiteral("EConvertError: ") + QString::fromLatin1(c.refusal)});
                EXPECT_NE(editor.state(), TForm21::State::Browse);
            } else {
                EXPECT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
                EXPECT_EQ(editor.state(), TForm21::State::Browse);
            }
        }
    }
    setExceptionPolicy({});

    VariableRegistry registry;
    ReloadContext context;
    // The flag is set without any real link, so the rebuild reads the device rows.
    context.deviceLinkEnabled = true;
    ReloadModbus(db, registry, context);
    QStringList read;
    // The UInt16 table holds only the saved cases: "*1 @ 4 # 40 " reads back as 1@4#40, and "#+7"
    // as register 7.
    for (const DeviceVariableRecord& r : registry.DeviceTables[int(ValueKind::UInt16)])
        read << QStringLiteral("%1 %2@%3#%4").arg(r.Notes).arg(r.TopicID).arg(r.FunctionCode).arg(r.AddressRegister);
    QStringList expected;
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        if (!c.refusal) expected << QStringLiteral("V%1 %2").arg(n).arg(QLatin1String(c.read));
    }
    // Sorting makes the comparison independent of table order; the expected list is already in
    // case order, V1 to V3.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
    QFile log(FileLog::path()); // none while nothing was logged
    const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    // Saved addresses must leave no file-log line about a device address.
    EXPECT_FALSE(text.contains(QStringLiteral("device address"))) << text.toStdString();
    FileLog::close();
    db = QSqlDatabase();
    ConfigDatabase::close(Connection);
}

} // namespace
} // namespace qr::test
