#pragma once
// A dashboard host with the REST grids plugged in, a data module for their
// timers and clients, a file log to read, and helpers that drive the poll
// timers against a real HTTP server on 127.0.0.1.
#include "dashboard/DashboardFixture.h"
#include "dashboard/RuntimeNames.h"
#include "MainThreadHold.h"
#include "links/rest/RestGrids.h"
#include "links/rest/RestHttpClient.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "peers/HttpPeer.h"
#include "platform/FileLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <ctime>

namespace qr::test {

class RestFixture : public DashboardFixture {
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit()); // owner-only, this test's own
        DashboardFixture::SetUp();
        FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("quantrove"));
        dataScreenOwner = std::make_unique<QObject>();
        grids = new rest::RestGrids(*host, dataScreen, dataScreenOwner.get());
        grids->install();
        if (!demo()) sql(QStringLiteral("INSERT INTO TagPanel (PanelID, MenuLine1) VALUES (1, 'REST')"));
    }
    void TearDown() override
    {
        FileLog::close();
        DashboardFixture::TearDown();
        dataScreenOwner.reset();
    }

    // A TagGrid row on panel 1 served by the peer; extra is "Column=value, ...".
    void grid(int id, const QString& api, const QString& extra = {}, const HttpPeer* peer = nullptr)
    {
        const quint16 port = peer ? peer->port() : server().port();
        sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, Interval, RestTimeOut) "
                           "VALUES (%1, 1, '127.0.0.1', '%2', '%3', 0, 2000)")
                .arg(id)
                .arg(port)
                .arg(api));
        if (!extra.isEmpty()) sql(QStringLiteral("UPDATE TagGrid SET %1 WHERE ID = %2").arg(extra).arg(id));
    }

    HttpPeer& server()
    {
        if (!peer) peer = std::make_unique<HttpPeer>();
        return *peer;
    }
    void routes(const QJsonObject& r) { server().setRoutes(r); }
    static QJsonObject answer(const QJsonValue& body, int status = 200)
    {
        return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}};
    }
    static QJsonValue json(const char* text) { return QJsonValue(QString::fromUtf8(text)); }

    MarkedTimer* timer(int id) { return dataScreen.findAs<MarkedTimer>(names::jsonData(id)); }
    rest::RestHttpClient* client(int id) { return dataScreen.findAs<rest::RestHttpClient>(names::jsonServer(id)); }
    rest::ResultTable* table(int id) { return grids->dataModule().findAs<rest::ResultTable>(names::resultTable(id)); }
    rest::ResultGrid* gridView(int id) { return components.findAs<rest::ResultGrid>(names::tableGrid(id)); }
    rest::ResultChart* chart(int id) { return components.findAs<rest::ResultChart>(names::lineChart(id)); }

    // Builds panel 1; the tests drive the poll timers themselves.
    void start() { build(1); }

    // Runs events until pred holds (bounded).
    template <class P>
    bool waitFor(P pred, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }
    // One polling step of grid id, then the answer (or failure) it started,
    // read and shown (a bound for a loaded machine: an answer of 600,000 rows
    // and its 1,200,000 cell variables take minutes of wall time there).
    bool step(int id, qint64 advanceMs = 100)
    {
        clock.advanceMs(advanceMs);
        timer(id)->fire();
        rest::RestHttpClient* c = client(id);
        return waitFor([this, c] { return (c->Retries < 1 || c->Retries == 999) && !grids->busy(); }, 600000);
    }
    QString value(const QString& name) const
    {
        const int i = registry.indexOf(name);
        return i < 0 ? QStringLiteral("<none>") : registry.IsiData(i);
    }
    QStringList logLines() const
    {
        QFile f(FileLog::path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int logCount(const QString& text) const
    {
        int n = 0;
        for (const QString& l : logLines()) n += l.endsWith(text) ? 1 : 0;
        return n;
    }
    // The table's records as "a|b/c|d".
    std::string records(int id)
    {
        rest::ResultTable* t = table(id);
        if (!t) return "<no table>";
        QStringList rows;
        for (int r = 0; r < t->recordCount(); ++r) {
            QStringList row;
            for (int n = 0; n < t->fieldCount(); ++n) row << t->text(r, n);
            rows << row.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('/')).toStdString();
    }

    QTemporaryDir runtimeDir;
    ComponentList dataScreen;
    std::unique_ptr<QObject> dataScreenOwner;
    rest::RestGrids* grids = nullptr;
    std::unique_ptr<HttpPeer> peer;
};

} // namespace qr::test
