#pragma once
// The REST grids of the panel a host shows: for each TagGrid row the poll
// timer "JSONData" + ID and the HTTP client "JSonSrvr" + ID on the data
// module, the data request "DataSrvr" + ID and the result table
// "ArayTable" + ID (with its data set "DSETTable" + ID and source
// "ResSource" + ID) on the data module of the requests, and the grid
// "TableGrid" + ID and chart "LineChart" + ID on the dashboard. It plugs its
// two build passes into the host, polls each service every 100 ms, and
// turns each changed answer into rows of the grid, points of the chart and
// cell variables.
#include "links/rest/CellWrites.h"
#include "links/rest/ColumnThresholds.h"
#include "links/rest/GridConfig.h"
#include "links/rest/RestNetwork.h"
#include "links/rest/TextBlocks.h"
#include "platform/ComponentList.h"

#include <QHash>
#include <QThreadPool>
#include <QTimer>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace qr {
class MarkedTimer;
class VariableRegistry;
class PanelHost;
struct RestClient;
}

namespace qr::rest {

class RestHttpClient;
struct FillResult;
enum class RequestFailure;
struct GridRow;

// Where one window's grids differ from the main window's. The defaults are
// the main window's; popUpWindow() gives a pop-up window's.
struct RestRules {
    bool panelTests = true;        // PanelBusy and the panel a client was built for are tested
    bool compareBodies = true;     // an answer equal to the one before changes nothing
    bool firstAnswerOnly = true;   // header and column widths only on the first answer; titles trimmed
    bool numericFormat = true;     // table cells are written with their column's numeric Format
    bool quotedDatesPlain = false; // chart and variables modes: quoted date-times as "yyyy-mm-dd hh:nn:ss", unquoted
                                   // ones in the program's form
    bool logFailures = true;       // connection failures and time-outs go to the file log
    bool timeOutSpacing = true;    // a grid without a poll interval is spaced by its time-out
    bool newCellsPreviousZero = false; // a new cell variable's previous value is "0"
    bool ownThresholds = false;    // column thresholds in the window's own lists
    const int* closingMark = nullptr; // when it points at 1 (the main window closes) the timers stop

    static RestRules popUpWindow(const int* closingMark)
    {
        RestRules r;
        r.panelTests = false;
        r.compareBodies = false;
        r.firstAnswerOnly = false;
        r.numericFormat = false;
        r.quotedDatesPlain = true;
        r.logFailures = false;
        r.timeOutSpacing = false;
        r.newCellsPreviousZero = true;
        r.ownThresholds = true;
        r.closingMark = closingMark;
        return r;
    }
};

// The path ("/" + template) and query of a service, templates expanded with
// the registry's current values (each fully percent-encoded; "0" for a name
// that is not there or without a registry).
std::pair<QString, QString> restRequestTexts(const QString& apiName, const QString& paramName,
                                             const VariableRegistry* registry);

class RestGrids : public QObject {
    Q_OBJECT
public:
    // dataScreen/dataScreenOwner: the data module that owns the poll timers
    // and HTTP clients (where the shell looks the timers up).
    RestGrids(PanelHost& host, ComponentList& dataScreen, QObject* dataScreenOwner);
    ~RestGrids() override;

    // Plugs the service pass and the result pass into the host's builder.
    void install();
    // A new one owned by the host and installed; the environment variable
    // QUANTROVE_EXTRA_CA may name a PEM file of extra trusted authorities.
    static RestGrids* plugInto(PanelHost& host, ComponentList& dataScreen, QObject* dataScreenOwner);

    // The grids of a pop-up window that has built panelId on host: made on
    // the window's own components (timers, clients, grids and charts owned
    // by the window), polled with a pop-up's rules, and started at once.
    // closingMark: the main window's closing mark (may be null).
    static RestGrids* installOnPopUp(PanelHost& host, int panelId, const int* closingMark);
    // The grids and charts of a pop-up window's preview: made from their
    // rows (empty) on the window, with no timer, client or request, so
    // nothing is ever asked of a service.
    static RestGrids* showOnPreview(PanelHost& host, int panelId);
    // Stops the window's grids: timers stopped, requests in flight dropped
    // without an answer. Safe when none is installed and while a request is
    // under way; the window's widgets are not touched.
    static void uninstallFromPopUp(PanelHost& host);
    static RestGrids* of(const PanelHost& host);

    RestRules rules;
    // The panel whose grids are built; the host's current panel when negative.
    int panelId = -1;
    // Column thresholds of the window (the registry's for the main window).
    ThresholdLists& thresholds();

    // A PEM file of extra certificate authorities trusted for HTTPS
    // services; false when it holds none.
    bool setExtraCaFile(const QString& path);

    // The data module of the requests and result tables (TDataModule1).
    ComponentList& dataModule() { return m_dataModule; }

    // --- Build passes ---
    void servicePass();
    void resultPass();
    // The editor's update of one grid: its result table, grid and chart made
    // again from its stored row (those it no longer shows are freed). The
    // poll timer, client and request stay as the last build made them.
    void rebuildResults(int gridId);
    // The editor's delete of one grid: its grid and chart are freed.
    void dropResultViews(int gridId);
    // The table header editor wrote the grid's column rows or chart
    // settings: its next answer reads them again rather than those of the
    // last build.
    void configurationChanged(int gridId);

    // Enables the poll timer of every service of the panel on screen.
    void EnableRestPollTimers();
    // Marks them torn down (999), disables them and drops their requests.
    void StopRestPollTimers();

    // --- Polling and answers ---
    void BacaJSON(MarkedTimer& timer);
    void DataRequestDataReceived(RestHttpClient& client, int status, const QByteArray& body);
    // An answer is being read or shown, or cell variables of one are still
    // being written.
    bool busy() const;

    // The path ("/" + template) and query of an entry, templates expanded
    // with the current values, which are percent-encoded in full.
    std::pair<QString, QString> requestTexts(const RestClient& e) const;

private:
    void buildResults(const GridRow& r);
    // Answers are read off the main thread, one per grid at a time; one that
    // arrives meanwhile waits, the latest only.
    void readOffMainThread(int j, const QByteArray& body);
    void startReading(int j, QByteArray body);
    void finishedReading(FillResult result);
    void show(FillResult& result);
    // Writes cell variables a slice at a time, so that many cells never hold
    // the main thread.
    void writeCells();

    // A build: answers read for the grids before it are not shown.
    void forgetAnswersInFlight();
    // Stores a variable of the grid (a cell, or the whole body).
    void storeVariable(const QString& name, const QString& value);
    void requestFailed(RestHttpClient& client, RequestFailure why);
    // Writes a file-log line at most once a minute per grid and kind.
    void logLimited(int gridId, const char* kind, const QString& text);

    // What an answer of a grid reads of its configuration rows, read by the
    // build of the grid (and by the editor's changes of them) while it reads
    // the file anyway, so that no answer waits on the main thread for a file
    // another program holds.
    struct GridSettings {
        int chartColumn = 0;
        std::vector<ColumnRow> columns; // by column number
    };
    void readSettings(const GridRow& grid);
    const GridSettings& settingsOf(int gridId);
    QHash<int, GridSettings> m_settings;

    struct Reading {
        bool running = false;
        std::optional<QByteArray> waiting;
    };
    QHash<int, Reading> m_reading; // by the grid's index in the client table
    // Each build of the services counts up; a result read for an older
    // build is not shown.
    quint64 m_build = 0;
    struct CellsToWrite {
        int j = 0;
        std::shared_ptr<const CellWrites> cells;
        size_t next = 0;  // cells written
        CellWrites::Position at; // the row and column of the next cell
        int listSize = 0; // the registry's value list when the last slice ended
        bool started() const { return next > 0; }
    };
    std::deque<CellsToWrite> m_cellsToWrite;
    QString m_cellName; // the name of the cell being written, its room kept
    TextBlocks m_cellNames;  // the names of the cell variables made
    TextBlocks m_cellValues; // the values of the cells written
    QTimer m_cellWriter;
    std::shared_ptr<std::atomic_bool> m_stopReading = std::make_shared<std::atomic_bool>(false);
    QThreadPool m_readers;

    PanelHost& m_host;
    ComponentList& m_dataScreen;
    QObject* m_dataScreenOwner;
    ComponentList m_dataModule;
    QObject m_dataModuleOwner;
    RestNetwork m_network;
    QList<QSslCertificate> m_extraCas;
    QHash<QString, qint64> m_lastLogged;
    ThresholdLists m_ownThresholds;
    // The poll timers made here; they outlive this object on the data module
    // and must not call it once it is gone.
    std::vector<QPointer<MarkedTimer>> m_timers;
    // The grids made here; they may outlive this object on the window and
    // must then stop reading its threshold lists.
    std::vector<QPointer<QObject>> m_gridViews;
};

} // namespace qr::rest
