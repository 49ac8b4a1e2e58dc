// The started program on a real serial line: ComPort is one end of a socat
// pseudo-terminal pair, the test is the device at the other end.
#include "shell/ShellFixture.h"

#include "engine/ProgramVariables.h"
#include "peers/SocatPair.h"
#include "platform/SerialPortOpen.h"
#include "text/DayCount.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <functional>

namespace qr::test {
namespace {

class SerialPortTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        device.setPortName(pair.b());
        ASSERT_TRUE(device.open(QIODevice::ReadWrite)) << device.errorString().toStdString();
    }

    void TearDown() override
    {
        device.close();
        ShellFixture::TearDown();
    }

    // The siren row pointing at a port, and program variables reading it.
    void configure(const QString& port, bool withSerialVariables = true)
    {
        QString statements = QStringLiteral("DELETE FROM TagAlarm;\n"
                                            "INSERT INTO TagAlarm (Port, BaudRate, StopBits, DataBits, Parity, FlowControls, "
                                            "SendOn, SendOff) VALUES ('%1', '9600', '1', '8', 'NONE', 'NONE', '', '');\n")
                                 .arg(port);
        const char* rows[][4] = {
            // ID, Notes, DataDisplay, Scaling
            {"1", "Weight", "Double", "COM1:,2"},
            {"2", "Code", "ASCII Strings", "COM1:"},
            {"3", "Plain", "Double", "Weight*2"},
        };
        for (const auto& r : rows) {
            if (!withSerialVariables && QByteArray(r[3]).startsWith("COM")) continue;
            statements += QStringLiteral("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, "
                                         "TagDataFormat, RefreshInterval) VALUES (%1, '%2', 'Program Variables', '%3', "
                                         "'%4', '', '', '1000');\n")
                              .arg(r[0], r[1], r[2], r[3]);
        }
        sql(statements);
    }

    // The device sends; the program's event loop runs until `done` or 5 s.
    bool send(const QByteArray& bytes, const std::function<bool()>& done)
    {
        device.write(bytes);
        device.waitForBytesWritten(2000);
        return runUntil(done, 5000);
    }

    static bool runUntil(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QString valueOf(const char* name)
    {
        VariableRegistry& r = shell->main->registry;
        return r.IsiData(r.indexOf(QString::fromLatin1(name)));
    }

    SocatPair pair;
    QSerialPort device;
};

TEST_F(SerialPortTest, ReceivedTextFeedsTheSerialVariables)
{
    configure(pair.a());
    makeShell();
    MainWindow& w = *shell->main;
    w.ComData.receive(QStringLiteral("left from before"));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_TRUE(shell->ComPort->isOpen());
    EXPECT_EQ(shell->ComPort->portName(), pair.a());
    EXPECT_EQ(w.ComData.text(), QString()) << "the start-up empties the buffer";

    DataScreen& d = *shell->data;
    MarkedTimer* doubles = d.timer(ProgramVariables::timerName(ValueKind::Double));
    MarkedTimer* texts = d.timer(QStringLiteral("TimeStringVar"));
    ASSERT_TRUE(doubles && texts);

    // a line in two pieces: the pieces are read only once the line is whole
    ASSERT_TRUE(send("10,2", [&w] { return w.ComData.text() == "10,2"; })) << w.ComData.text().toStdString();
    ASSERT_TRUE(send("0,30 \r\n", [&w] { return w.ComData.text().endsWith('\n'); }))
        << w.ComData.text().toStdString();
    EXPECT_EQ(w.ComData.text(), QStringLiteral("10,20,30 \r\n"));
    doubles->fire();
    texts->fire();
    EXPECT_EQ(valueOf("Weight"), "20");
    EXPECT_EQ(valueOf("Code"), "10,20,30");
    EXPECT_EQ(valueOf("Plain"), "40");

    // the next line replaces the last one
    ASSERT_TRUE(send("7,8\r", [&w] { return w.ComData.text() == "7,8\r"; })) << w.ComData.text().toStdString();
    doubles->fire();
    texts->fire();
    EXPECT_EQ(valueOf("Weight"), "8");
    EXPECT_EQ(valueOf("Code"), "7,8");

    // acknowledging the alarms closes the shared port: reception ends there
    shell->ComPort->close();
    device.write("99,98\r");
    device.waitForBytesWritten(2000);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(w.ComData.text(), QStringLiteral("7,8\r"));
    doubles->fire();
    EXPECT_EQ(valueOf("Weight"), "8");
    EXPECT_EQ(endedWith, -1);
}

TEST_F(SerialPortTest, TheOpenedPortDropsDtrAndRts)
{
    std::vector<ModemLineRequest> requests;
    setModemLineObserver([&requests](const ModemLineRequest& r) { requests.push_back(r); });
    struct Observer {
        ~Observer() { setModemLineObserver({}); }
    } reset;
    configure(pair.a());
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    ASSERT_TRUE(shell->ComPort->isOpen());
    // A pseudo-terminal has no modem lines: the request to drop them is what
    // shows, and the driver's answer that it has none neither shows on the
    // banner nor closes the port, and text still comes in.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].device, pair.a());
    EXPECT_FALSE(requests[0].dataTerminalReady);
    EXPECT_FALSE(requests[0].requestToSend);
    EXPECT_EQ(shell->ComPort->error(), QSerialPort::UnsupportedOperationError);
    MainWindow& w = *shell->main;
    ASSERT_TRUE(send("1,2\r", [&w] { return w.ComData.text() == "1,2\r"; })) << w.ComData.text().toStdString();
    EXPECT_FALSE(w.PanAlarm->text().contains("Communication to COM"));
    EXPECT_TRUE(shell->ComPort->isOpen());
}

TEST_F(SerialPortTest, EndlessLineIsCappedAt64KiB)
{
    configure(pair.a());
    start();
    ASSERT_TRUE(shell->ComPort->isOpen());
    MainWindow& w = *shell->main;
    QByteArray line;
    for (int i = 0; i < 10000; ++i) line += QByteArray::number(i % 10) + ',';
    // 20000 characters per send, four sends: 80000 without a carriage return
    for (int i = 0; i < 3; ++i) {
        const qsizetype before = w.ComData.text().size();
        ASSERT_TRUE(send(line, [&w, before] { return w.ComData.text().size() >= before + 20000; }));
    }
    ASSERT_TRUE(send(line, [&w] { return w.ComData.text().size() == SerialText::Capacity && w.ComData.text().endsWith("8,9,"); }))
        << w.ComData.text().size();
    EXPECT_EQ(w.ComData.Tag, 1);
    EXPECT_TRUE(w.ComData.text().endsWith(QString::fromLatin1(line.right(1000))));
}

TEST_F(SerialPortTest, PortThatCannotBeOpenedIsReportedAndTheStartGoesOn)
{
    configure(dir.filePath("no-such-tty"));
    const int steps = start();
    EXPECT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    EXPECT_FALSE(shell->ComPort->isOpen());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Cannot Open Com Port, Please Cek.."));
    // the broker step after it ran and the program runs
    EXPECT_EQ(size_t(steps), Startup(*shell).steps().size());
    EXPECT_TRUE(logText().contains("Start TALVO Quantrove"));
    EXPECT_TRUE(shell->main->state.PanelReady);
    EXPECT_EQ(shell->main->PanAlarm->text().contains("Communication to COM"), false)
        << "a failed opening is the box's, not the banner's";
}

TEST_F(SerialPortTest, WithoutSerialVariablesThePortStaysClosed)
{
    configure(pair.a(), false);
    start();
    EXPECT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    EXPECT_FALSE(shell->ComPort->isOpen());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(SerialPortTest, LineFaultShowsOnTheBannerAndKeepsTheBuffer)
{
    configure(pair.a());
    start();
    ASSERT_TRUE(shell->ComPort->isOpen());
    MainWindow& w = *shell->main;
    ASSERT_TRUE(send("5\r", [&w] { return w.ComData.text() == "5\r"; }));
    clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(10, 15, 2, 123)));
    // the line goes away under the open port
    device.close();
    pair.stop();
    ASSERT_TRUE(runUntil([&w] { return w.PanAlarm->text().contains("Communication"); }, 5000))
        << w.PanAlarm->text().toStdString();
    EXPECT_EQ(w.PanAlarm->text(), QStringLiteral("10:15:02:123 Communication to COM Is Error..!"));
    EXPECT_EQ(w.ComData.text(), QStringLiteral("5\r"));
    EXPECT_EQ(endedWith, -1);
}

} // namespace
} // namespace qr::test
