/*
 * Sets up and tears down what the REST grids of one panel need. servicePass gives each grid with a
 * server and port a poll timer, an HTTP client and a data request. resultPass builds each grid's
 * result table, table view and chart. Both read the panel's grid rows from the database, taking
 * panelId when set and otherwise the host state's current panel. The object is a child of the host
 * named "RestGrids", which `of` finds. Pop-up and preview windows get their own with pop-up rules.
 * The destructor stops the answer readers, the timers and pending requests before the components
 * go.
 */
#include "common/RunState.h"
#include "common/TColor.h"
#include "dashboard/DragSource.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/GridConfig.h"
#include "links/rest/RestGrids.h"
#include "links/rest/RestHttpClient.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultGridExport.h"
#include "links/rest/ResultTable.h"
#include "platform/Clock.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/LargeBlocks.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <QHeaderView>
#include <QSet>

namespace qr::rest {

namespace {

// Size of a chart whose width or height is 0.
constexpr int DerivedChartWidth = 400;
constexpr int DerivedChartHeight = 240;

// The first prefix that matches, ignoring case, decides: "ResSource12" gives id 12 and true, while
// "ArayTableX" gives false without trying the other prefixes.
bool isResultComponent(const QString& name, int& id)
{
    for (const char* prefix : {"ArayTable", "DSETTable", "ResSource"}) {
        const QLatin1String p(prefix);
        if (name.startsWith(p, Qt::CaseInsensitive)) {
            bool ok = false;
            id = name.mid(p.size()).toInt(&ok);
            return ok;
        }
    }
    return false;
}

QString colourName(qint64 c) { return fromTColor(c).name(); }

} // namespace

// Gives the chart its look, range, kind and one series per column row, in the rows' order and
// without points.
void setUpChart(ResultChart& chart, const GridRow& r, const std::vector<ColumnRow>& columns)
{
    QFont labels(r.GridFontName);
    if (r.ChartFontSize > 0) labels.setPointSize(r.ChartFontSize);
    chart.setLook(r.ChartBgColor, r.GridColor, labels, r.ChartFontColor, r.ShowFrame, r.ShowYGrid, r.ShowXGrid);
    chart.fixedRange.reset();
    // The two steps become a range in either order: GridXStep 10 and GridYStep 0 give (0, 10), and
    // both 0 leave no fixed range.
    if (r.GridXStep != 0 || r.GridYStep != 0)
        chart.fixedRange = std::pair<double, double>(std::min(r.GridXStep, r.GridYStep), std::max(r.GridXStep, r.GridYStep));
    chart.kind = seriesKindOf(r.ChartType);
    // The series are set anew, so setting a chart up again never doubles them.
    chart.series.clear();
    for (const ColumnRow& c : columns) {
        ChartSeries s;
        s.tag = c.Columns;
        s.name = c.Caption;
        s.colour = c.ChartColor;
        s.active = c.ShowChart;
        chart.series.push_back(s);
    }
}

RestGrids::RestGrids(PanelHost& host, ComponentList& dataScreen, QObject* dataScreenOwner)
    : QObject(&host), m_host(host), m_dataScreen(dataScreen), m_dataScreenOwner(dataScreenOwner)
{
    setObjectName(QStringLiteral("RestGrids"));
    m_dataModuleOwner.setObjectName(QStringLiteral("TDataModule1"));
    // At most two answers are read at the same time, off the main thread.
    m_readers.setMaxThreadCount(2);
    // The readers stay for the grids' life: a thread that ends hands its
    // allocator's arena on to the next thread that needs one, so arenas
    // would move between the readers and the other threads over time.
    m_readers.setExpiryTimeout(-1);
    m_readers.setObjectName(QStringLiteral("RestReaders"));
    // An answer's body, text and records are large blocks; see LargeBlocks.h.
    mapLargeBlocksOnTheirOwn();
    m_cellWriter.setSingleShot(true);
    // Single shot: each slice of cell writes has to start the timer again for the next.
    connect(&m_cellWriter, &QTimer::timeout, this, [this] { guarded([this] { writeCells(); }); });
}

// The order matters: the readers stop first, then the timers can no longer fire, and then the
// requests drop their pending answers.
RestGrids::~RestGrids()
{
    // Answers being read are not finished: nothing is left to show them.
    m_stopReading->store(true);
    // Blocks until every running read has seen the stop flag and returned.
    m_readers.waitForDone();
    for (const QPointer<MarkedTimer>& t : m_timers)
        if (t) {
            t->setEnabled(false);
            t->setHandler({});
        }
    for (const QPointer<QObject>& g : m_gridViews)
        if (auto* view = qobject_cast<ResultGrid*>(g.data()); view && rules.ownThresholds) view->setThresholds(nullptr);
    // Requests go first: they drop what is in flight.
    for (int i = m_dataModule.count() - 1; i >= 0; --i)
        if (auto* r = qobject_cast<RestDataRequest*>(m_dataModule.at(i))) r->skipPending();
}

void RestGrids::install()
{
    // The host calls these in its own passes; the object does nothing until installed.
    m_host.passes.restClients = [this](PanelHost&) { servicePass(); };
    m_host.passes.restResults = [this](PanelHost&) { resultPass(); };
}

RestGrids* RestGrids::plugInto(PanelHost& host, ComponentList& dataScreen, QObject* dataScreenOwner)
{
    auto* grids = new RestGrids(host, dataScreen, dataScreenOwner);
    grids->install();
    // A CA file with no PEM certificate is logged, but the object is installed anyway.
    const QString ca = qEnvironmentVariable("QUANTROVE_EXTRA_CA");
    if (!ca.isEmpty() && !grids->setExtraCaFile(ca))
        FileLog::write(QStringLiteral("No certificate in the extra CA file ") + ca);
    return grids;
}

RestGrids* RestGrids::installOnPopUp(PanelHost& host, int panelId, const int* closingMark)
{
    // Any earlier object on this host is deleted first, so one window never has two answering for
    // it.
    uninstallFromPopUp(host);
    if (!host.components) return nullptr;
    auto* grids = new RestGrids(host, *host.components, &host);
    grids->rules = RestRules::popUpWindow(closingMark);
    grids->panelId = panelId;
    const QString ca = qEnvironmentVariable("QUANTROVE_EXTRA_CA");
    if (!ca.isEmpty()) grids->setExtraCaFile(ca);
    // A pop-up builds its services and results at once and starts polling straight away.
    grids->servicePass();
    grids->resultPass();
    grids->EnableRestPollTimers();
    return grids;
}

RestGrids* RestGrids::showOnPreview(PanelHost& host, int panelId)
{
    uninstallFromPopUp(host);
    if (!host.components) return nullptr;
    auto* grids = new RestGrids(host, *host.components, &host);
    grids->rules = RestRules::popUpWindow(nullptr);
    grids->panelId = panelId;
    // A preview builds only the result views: with no clients or timers it never asks a service.
    grids->resultPass();
    return grids;
}

RestGrids* RestGrids::of(const PanelHost& host)
{
    // Only a direct child with this exact name is found, so an object elsewhere in the host's tree
    // is not taken.
    return host.findChild<RestGrids*>(QStringLiteral("RestGrids"), Qt::FindDirectChildrenOnly);
}

void RestGrids::uninstallFromPopUp(PanelHost& host)
{
    // the destructor stops the timers and drops what is in flight; the
    // request handlers go with it, so no late answer reaches the window
    delete of(host);
}

ThresholdLists& RestGrids::thresholds()
{
    // The registry's lists are shared; a pop-up's rules or a missing registry make the object use
    // its own.
    if (rules.ownThresholds || !m_host.registry) return m_ownThresholds;
    return m_host.registry->ColumnThresholdLists;
}

bool RestGrids::setExtraCaFile(const QString& path)
{
    // The list is replaced, not extended; requests are given it when servicePass creates them.
    m_extraCas = QSslCertificate::fromPath(path, QSsl::Pem);
    // Connections opened under the old trust must not be reused.
    m_network.clearConnectionCache();
    return !m_extraCas.isEmpty();
}

void RestGrids::servicePass()
{
    // The client table is rebuilt below, so its indexes (the j of a fill job) are about to change.
    forgetAnswersInFlight();
    const int panelId = this->panelId >= 0 ? this->panelId : m_host.state ? m_host.state->CurrentPanelID : 0;
    m_host.rest.clear();
    const std::vector<GridRow> rows = readPanelGrids(m_host.database(), panelId);
    m_settings.clear();
    for (const GridRow& r : rows) readSettings(r);

    // The result tables of grids that are not on this panel are no longer shown.
    QSet<int> shown;
    for (const GridRow& r : rows) shown.insert(r.ID);
    // Walked from the end, as freeing removes entries from the list being walked.
    for (int i = m_dataModule.count() - 1; i >= 0; --i) {
        QObject* o = m_dataModule.at(i);
        int id = 0;
        if (o && isResultComponent(o->objectName(), id) && !shown.contains(id)) m_dataModule.freeAllByName(o->objectName());
    }

    for (const GridRow& r : rows) {
        // A grid without server or port keeps its settings but gets no client, timer or request.
        if (r.ServerName.trimmed().isEmpty() || r.ServerPort.trimmed().isEmpty()) continue;
        RestClient e;
        e.GridID = r.ID;
        e.EnableOutput = r.EnableOutput;
        e.SetAsItemTag = r.SetAsItemTag;
        e.EnableChart = r.EnableChart;
        e.VariablePrefix = r.VariablePrefix;
        e.LastRequestTick = 0;
        e.RestTimeOut = r.RestTimeOut;
        e.ServerName = r.ServerName.trimmed();
        e.ServerPort = r.ServerPort.trimmed();
        e.APIName = r.APIName.trimmed();
        e.UserName = r.UserName.trimmed();
        e.Password = r.Password.trimmed();
        e.ParamName = r.ParamName.trimmed();
        e.PanelID = panelId;
        // j, the client's place in the table, becomes the client component's tag.
        const int j = m_host.rest.append(e);

        const QString timerName = names::jsonData(r.ID);
        m_dataScreen.freeAllByName(timerName);
        auto* timer = new MarkedTimer(timerName, 100, MarkedTimer::Kind::Paced, m_dataScreenOwner);
        m_dataScreen.add(timer, timerName, r.ID);
        timer->setTag(r.ID);
        // The handler holds the raw timer; the destructor clears handlers so no late tick reaches
        // a dead object.
        timer->setHandler([this, timer] { BacaJSON(*timer); });
        // Dead pointers are pruned before adding, so the list does not grow with each pass.
        std::erase_if(m_timers, [](const QPointer<MarkedTimer>& p) { return p.isNull(); });
        m_timers.emplace_back(timer);

        const QString clientName = names::jsonServer(r.ID);
        const QString requestName = names::dataRequest(r.ID);
        // The request is freed before the client it was built on.
        m_dataModule.freeAllByName(requestName); // its client is about to go
        m_dataScreen.freeAllByName(clientName);
        auto* client = new RestHttpClient(m_dataScreenOwner);
        client->ServerAddr = r.ServerName;
        client->ServerPort = r.ServerPort;
        client->UseSSL = r.SSL;
        client->PollInterval = r.Interval;
        client->Retries = 0;
        m_dataScreen.add(client, clientName, j);

        auto* request = new RestDataRequest(m_network, client, &m_dataModuleOwner);
        request->setExtraCaCertificates(m_extraCas);
        request->onAnswer = [this](RestHttpClient& c, int status, const QByteArray& body) {
            DataRequestDataReceived(c, status, body);
        };
        request->onFailure = [this](RestHttpClient& c, RequestFailure why) { requestFailed(c, why); };
        m_dataModule.add(request, requestName, 1);
    }
}

// Builds the result views of every grid on the panel, whether or not it has a service.
void RestGrids::resultPass()
{
    const int panelId = this->panelId >= 0 ? this->panelId : m_host.state ? m_host.state->CurrentPanelID : 0;
    for (const GridRow& r : readPanelGrids(m_host.database(), panelId)) buildResults(r);
}

void RestGrids::rebuildResults(int gridId)
{
    forgetAnswersInFlight();
    m_settings.remove(gridId);
    const std::optional<GridRow> r = readGrid(m_host.database(), gridId);
    if (!r) return;
    readSettings(*r);
    ComponentList& window = *m_host.components;
    // Output switched off frees the table view and its table objects; buildResults then builds
    // only what is enabled.
    if (!r->EnableOutput) {
        window.freeAllByName(names::tableGrid(gridId));
        m_dataModule.freeAllByName(names::resultSource(gridId));
        m_dataModule.freeAllByName(names::threadDataSet(gridId));
        m_dataModule.freeAllByName(names::resultTable(gridId));
    }
    if (!r->EnableChart) window.freeAllByName(names::lineChart(gridId));
    buildResults(*r);
}

void RestGrids::dropResultViews(int gridId)
{
    forgetAnswersInFlight();
    m_settings.remove(gridId);
    // its request and client go too (the request first, as the build frees
    // them), so its poll timer finds no client and stops asking the service
    m_dataModule.freeAllByName(names::dataRequest(gridId));
    m_dataScreen.freeAllByName(names::jsonServer(gridId));
    // The grid's poll timer is not freed; it stays but finds no client to ask.
    m_host.components->freeAllByName(names::tableGrid(gridId));
    m_host.components->freeAllByName(names::lineChart(gridId));
}

void RestGrids::buildResults(const GridRow& r)
{
    ComponentList& window = *m_host.components;
    {
        if (r.EnableOutput) {
            // Old objects under the same names are freed first, so rebuilding never leaves two
            // tables for one grid.
            m_dataModule.freeAllByName(names::resultTable(r.ID));
            m_dataModule.freeAllByName(names::threadDataSet(r.ID));
            m_dataModule.freeAllByName(names::resultSource(r.ID));
            auto* table = new ResultTable(&m_dataModuleOwner);
            m_dataModule.add(table, names::resultTable(r.ID), 0);
            m_dataModule.add(new QObject(&m_dataModuleOwner), names::threadDataSet(r.ID), 0);
            // Its Tag is the table-built mark: 1 once the first answer defined the fields.
            m_dataModule.add(new QObject(&m_dataModuleOwner), names::resultSource(r.ID), 0);

            const QString gridName = names::tableGrid(r.ID);
            window.freeAllByName(gridName);
            auto* grid = new ResultGrid(m_host.surface);
            // The view stays hidden while it is placed and styled, and is shown only once
            // complete.
            grid->hide();
            window.add(grid, gridName, r.ID);
            grid->setGeometry(r.PosX, r.PosY, r.GridWidth, r.GridHeight);
            applyGridCellLook(*grid, r);
            grid->setGridStyle(Qt::SolidLine);
            // The gridline colour is fixed. A header font size of 0 or less is written as 1pt.
            grid->setStyleSheet(QStringLiteral("QTableView{gridline-color:%1;}"
                                               "QHeaderView::section{background:%2;color:%3;font-family:\"%4\";font-size:%5pt;}")
                                    .arg(colourName(-16777201), colourName(r.HeaderColor), colourName(r.HeaderFontColor),
                                         r.GridFontName, QString::number(std::max(1, r.HeaderFontSize))));
            grid->evenRowColour = r.OtherColor;
            // OtherColor serves both as the even-row colour and as the HelpContext property.
            grid->setProperty("HelpContext", r.OtherColor);
            grid->setThresholds(&thresholds());
            std::erase_if(m_gridViews, [](const QPointer<QObject>& p) { return p.isNull(); });
            m_gridViews.emplace_back(grid);
            grid->setTable(table);
            DragSource::of(m_host).attach(grid, DragKind::RestGrid);
            attachExportMenu(*grid, m_host);
            grid->show();
        }
        if (r.EnableChart) {
            const QString chartName = names::lineChart(r.ID);
            window.freeAllByName(chartName);
            auto* chart = new ResultChart(m_host.surface);
            chart->hide();
            window.add(chart, chartName, r.ID);
            // A zero width or height is replaced on its own: width 0 and height 300 give 400 ×
            // 300.
            chart->setGeometry(r.ChartLeft, r.ChartTop, r.ChartWidth != 0 ? r.ChartWidth : DerivedChartWidth,
                               r.ChartHeight != 0 ? r.ChartHeight : DerivedChartHeight);
            setUpChart(*chart, r, readColumns(m_host.database(), r.ID, false));
            chart->redraw();
            DragSource::of(m_host).attach(chart, DragKind::RestChart);
            chart->show();
        }
    }
}

// The shown panel's services are the elements of the REST client table, so
// starting and stopping needs no database (the stop also runs on the way out
// of a failure).
void RestGrids::EnableRestPollTimers()
{
    // Only grids in the client table have timers, so this enables exactly the services built by
    // servicePass.
    for (int j = 0; j < m_host.rest.count(); ++j)
        if (auto* t = m_dataScreen.findAs<MarkedTimer>(names::jsonData(m_host.rest[j].GridID))) t->setEnabled(true);
}

void RestGrids::StopRestPollTimers()
{
    forgetAnswersInFlight();
    for (int j = 0; j < m_host.rest.count(); ++j) {
        const int id = m_host.rest[j].GridID;
        if (auto* t = m_dataScreen.findAs<MarkedTimer>(names::jsonData(id))) {
            // The timer's tag becomes the tear-down mark before it is disabled, in place of the
            // grid ID it carried.
            t->setTag(tag::TearingDown);
            t->setEnabled(false);
        }
        if (auto* r = m_dataModule.findAs<RestDataRequest>(names::dataRequest(id))) r->skipPending();
        if (auto* c = m_dataScreen.findAs<RestHttpClient>(names::jsonServer(id))) {
            // The client is disconnected and its retry count reset, so a later start begins
            // afresh.
            c->setConnected(false);
            c->Retries = 0;
        }
    }
}

void RestGrids::logLimited(int gridId, const char* kind, const QString& text)
{
    // "rows", "size" and "cut" are always logged; other kinds are logged only when the rules ask
    // for failures.
    if (!rules.logFailures && std::string_view(kind) != "rows" && std::string_view(kind) != "size" && std::string_view(kind) != "cut")
        return;
    const QString key = QString::number(gridId) + QLatin1Char('/') + QLatin1String(kind);
    const qint64 now = Clock::instance().monotonicMs();
    const auto last = m_lastLogged.constFind(key);
    // Each grid and kind is logged at most once a minute: "3/rows" logged at 1000 ms is skipped at
    // 30000 and logged again at 61000, as only a written line resets the time.
    if (last != m_lastLogged.cend() && now - *last < 60000) return;
    m_lastLogged.insert(key, now);
    FileLog::write(text);
}

} // namespace qr::rest
