// The demo's Utilities panel against the demo's REST service
// (tools/demo_rest.py): a live grid and chart of the line readings.
#include "RestFixture.h"
#include "peers/Ports.h"

#include <QProcess>

using namespace qr;
using namespace qr::test;

namespace {

// Fixture for the demo configuration that also runs the demo's REST service as a child process, so
// the panel's grid reads live answers from a real server.
class RestDemo : public RestFixture {
protected:
    bool demo() const override { return true; }
    // Ends the service before the fixture's own teardown, waiting up to five seconds; a process
    // that never started or has already exited is skipped.
    void TearDown() override
    {
        if (service.state() != QProcess::NotRunning) {
            service.terminate();
            service.waitForFinished(5000);
        }
        RestFixture::TearDown();
    }
    QProcess service;
};

} // namespace

TEST_F(RestDemo, UtilitiesPanelShowsTheReadings)
{
    // The port is picked at run time and given both to the script and to grid 1's ServerPort, so
    // the grid asks this service.
    const quint16 port = freeTcpPort();
    service.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(QR_SOURCE_DIR "/tools/demo_rest.py"), QStringLiteral("--port"), QString::number(port)});
    // Waits up to ten seconds for the port to accept connections; without this the first request
    // could reach no listener.
    ASSERT_TRUE(waitFor([port] { return tcpPortOpen(port); }, 10000));
    sql(QStringLiteral("UPDATE TagGrid SET ServerPort = '%1' WHERE ID = 1").arg(port));

    build(3);
    ASSERT_TRUE(step(1));
    EXPECT_EQ(table(1)->recordCount(), 12);
    rest::ResultGrid* g = gridView(1);
    ASSERT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->column(1).title, QStringLiteral("Level (%)"));
    EXPECT_TRUE(g->isVisible() || !g->isHidden());
    // Row 11 is the last of the twelve readings; its time cell is eight characters long.
    const QString time = table(1)->text(11, 0);
    EXPECT_EQ(time.size(), 8) << time.toStdString(); // hh:nn:ss

    rest::ResultChart* c = chart(1);
    ASSERT_EQ(c->series.size(), 3u);
    EXPECT_EQ(c->series[1].points.size(), 12u);
    EXPECT_EQ(c->series[2].points.size(), 12u);
    EXPECT_EQ(c->series[1].points.back().label.size(), 5); // hh:nn
    EXPECT_NE(value(QStringLiteral("R012002")), QStringLiteral("<none>"));
}
