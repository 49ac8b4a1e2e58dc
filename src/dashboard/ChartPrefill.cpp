#include "dashboard/ChartPrefill.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "dashboard/ItemRow.h"
#include "dashboard/PanelHost.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"
#include "platform/FileLog.h"
#include "registry/VariableRegistry.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"
#include "widgets/StripChart.h"

#include <QSqlError>
#include <QSqlQuery>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace qr {

namespace {

const QString ItemLogText = QStringLiteral("SELECT taglog.ID, taglog.DataDateTime AS Tanggal, taglog.DataValue\n"
                                           "FROM taglog FORCE INDEX (ID,DataDateTime)\n"
                                           "WHERE ID = :MyID\n"
                                           "ORDER BY taglog.ID, taglog.DataDateTime DESC\n"
                                           "LIMIT 1000");

int countLoggedVariables(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ViewActive")) || !q.next())
        throw databaseError(q.lastError().text());
    return q.value(0).toInt();
}

// TbView: the variable's ID, which is its history key.
std::optional<int> historyKey(const QSqlDatabase& db, const QString& notes)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT TagVariable.ID, TagVariable.Notes\nFROM TagVariable\nWHERE caseless(TagVariable.Notes) = caseless(:MyNOTE)"));
    q.bindValue(QStringLiteral(":MyNOTE"), notes);
    if (!q.exec()) throw databaseError(q.lastError().text());
    if (!q.next()) return std::nullopt;
    return q.value(0).toInt();
}

// A history value as a whole number, rounded as the mask "#0" shows it; one
// beyond the integer range lies at its nearest end (the chart clamps it).
int wholeNumber(double value)
{
    int n = 0;
    if (TryStrToInt(FormatFloat(QStringLiteral("#0"), value), n)) return n;
    if (std::isnan(value)) return 0;
    return value < 0 ? INT_MIN : INT_MAX;
}

void logFailure(const ItemRow& row, const QString& error)
{
    FileLog::write(QStringLiteral("Strip chart of item %1 (%2) starts without history: %3")
                       .arg(row.ID)
                       .arg(FileLog::name(row.Notes), error.simplified()));
}

} // namespace

bool prefillChartChannel(PanelHost& host, StripChart* scope, int channel, const ItemRow& row,
                         const HistoryServerSettings& settings, PrefillGate gate)
{
    const QSqlDatabase db = host.database();
    const int logged = countLoggedVariables(db);
    if (host.registry) host.registry->LogScheduleCount = logged;
    const bool ready = gate == PrefillGate::Logged || (host.state && host.state->HistoryServerReady);
    if (logged <= 0 || !ready) {
        scope->addStartPoint(channel, 0);
        return true;
    }
    const std::optional<int> key = historyKey(db, row.Notes);
    if (!key) {
        if (!row.ChartName.isEmpty()) scope->addStartPoint(channel, 0);
        return true;
    }

    // An outage costs this chart its history, never the rest of the panel;
    // the panel's build waits on one bounded attempt at most, and on none
    // while the server is known to be down.
    QString error;
    // an answer that never ends (or a huge one) is cut, not read for ever
    const HistoryTasks::ThreadBound bound(HistoryTasks::ThreadReadBoundMs);
    if (HistoryConnection::openForReading(ChartConnection, settings, &error) != HistoryConnection::Result::Open) {
        HistoryConnection::disconnect(ChartConnection);
        logFailure(row, error);
        return false;
    }
    std::vector<double> values; // newest first
    bool read = true;
    {
        QSqlQuery q(QSqlDatabase::database(ChartConnection, false));
        q.setForwardOnly(true);
        q.prepare(ItemLogText);
        q.bindValue(QStringLiteral(":MyID"), *key);
        // an answer cut when the read's time was over may read as a whole
        // one, short of its rows
        if (!q.exec() || bound.over()) {
            logFailure(row, bound.over() ? OverText : HistoryConnection::safeText(q.lastError().text(), settings));
            read = false;
        } else {
            values.reserve(1000);
            while (q.next()) values.push_back(q.value(2).toDouble());
        }
    }
    HistoryConnection::disconnect(ChartConnection);
    for (auto v = values.rbegin(); v != values.rend(); ++v) scope->addSample(channel, wholeNumber(*v));
    return read;
}

void installChartPrefill(PanelHost& host, const HistoryServerSettings& settings, PrefillGate gate,
                         std::function<void(const ItemRow& row)> failed)
{
    const HistoryServerSettings* s = &settings;
    host.passes.chartPrefill = [s, gate, failed = std::move(failed)](PanelHost& h, QWidget* scope, int channel,
                                                                      const ItemRow& row) {
        auto* chart = qobject_cast<StripChart*>(scope);
        if (chart && !prefillChartChannel(h, chart, channel, row, *s, gate) && failed) failed(row);
    };
}

} // namespace qr
