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
#include "platform/ComponentList.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <vector>

namespace qr {
class MarkedTimer;
class VariableRegistry;
class PanelHost;
struct RestClient;
}

namespace qr::rest {

class RestHttpClient;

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

    // A PEM file of extra certificate authorities trusted for HTTPS
    // services; false when it holds none.
    bool setExtraCaFile(const QString& path);

    // The data module of the requests and result tables (TDataModule1).
    ComponentList& dataModule() { return m_dataModule; }

    // --- Build passes ---
    void servicePass();
    void resultPass();

    // Enables the poll timer of every service of the panel on screen.
    void EnableRestPollTimers();
    // Marks them torn down (999), disables them and drops their requests.
    void StopRestPollTimers();

    // --- Polling and answers ---
    void BacaJSON(MarkedTimer& timer);
    void DataRequestDataReceived(RestHttpClient& client, int status, const QByteArray& body);

    // The path ("/" + template) and query of an entry, templates expanded
    // with the current values, which are percent-encoded in full.
    std::pair<QString, QString> requestTexts(const RestClient& e) const;

private:
    void fill(int j, const QString& rows, bool answeredBefore, const QString& cellPrefix);
    void storeVariable(const QString& name, const QString& value);
    void requestFailed(RestHttpClient& client, bool tooLarge);
    // Writes a file-log line at most once a minute per grid and kind.
    void logLimited(int gridId, const char* kind, const QString& text);

    PanelHost& m_host;
    ComponentList& m_dataScreen;
    QObject* m_dataScreenOwner;
    ComponentList m_dataModule;
    QObject m_dataModuleOwner;
    QNetworkAccessManager m_network;
    QList<QSslCertificate> m_extraCas;
    QHash<QString, qint64> m_lastLogged;
    // The poll timers made here; they outlive this object on the data module
    // and must not call it once it is gone.
    std::vector<QPointer<MarkedTimer>> m_timers;
};

} // namespace qr::rest
