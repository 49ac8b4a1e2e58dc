// The 100 ms polling step of a REST grid: whether a request is due, the
// request itself, and the watch for an answer that does not come.
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/RestGrids.h"
#include "links/rest/RestHttpClient.h"
#include "platform/Clock.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"
#include "text/TextTemplates.h"

#include <QUrl>

namespace qr::rest {

namespace {

// The escape of the template's own text: blanks and quotes only.
QString escapeTemplateText(QString s)
{
    s.replace(QLatin1Char(' '), QLatin1String("%20"));
    s.replace(QLatin1Char('"'), QLatin1String("%22"));
    s.replace(QLatin1Char('\''), QLatin1String("%27"));
    return s;
}

} // namespace

std::pair<QString, QString> restRequestTexts(const QString& apiName, const QString& paramName,
                                             const VariableRegistry* registry)
{
    // Values from the variables are percent-encoded in full, so a value can
    // never add a path segment, a query pair or a fragment.
    // Encoded values hold no blank or quote, so the escape afterwards
    // touches only the template's own text.
    const auto expand = [registry](const QString& text) {
        return escapeTemplateText(expandTemplate(text, [registry](const QString& name) {
            QString value = QStringLiteral("0");
            if (registry) {
                const int i = registry->CurrentValues.indexOfName(name);
                if (i >= 0) value = registry->CurrentValues.valueAt(i);
            }
            return QString::fromLatin1(QUrl::toPercentEncoding(value));
        }));
    };
    return {QLatin1Char('/') + expand(apiName), expand(paramName)};
}

std::pair<QString, QString> RestGrids::requestTexts(const RestClient& e) const
{
    return restRequestTexts(e.APIName, e.ParamName, m_host.registry);
}

void RestGrids::BacaJSON(MarkedTimer& t)
{
    const int panelBusy = rules.panelTests && m_host.state ? m_host.state->PanelBusy : 0;
    const bool closing = rules.closingMark && *rules.closingMark == 1;
    if (panelBusy == 1 || closing || t.tag() == tag::TearingDown) {
        t.setEnabled(false);
        return;
    }
    t.setInterval(100);
    auto* c = m_dataScreen.findAs<RestHttpClient>(names::jsonServer(t.tag()));
    if (!c) {
        if (rules.panelTests) t.setTag(tag::TearingDown);
        else t.setInterval(0);
        t.setEnabled(false);
        return;
    }
    const int j = ComponentList::tagOf(c);
    RestDataRequest* request = nullptr;
    const bool otherPanel = rules.panelTests && m_host.state && m_host.rest.contains(j)
                            && m_host.rest[j].PanelID != m_host.state->CurrentPanelID;
    if (!m_host.rest.contains(j) || otherPanel) {
        t.setTag(tag::TearingDown);
        t.setEnabled(false);
        c->Retries = 0;
        if (c->connected()) {
            for (int i = 0; i < m_dataModule.count(); ++i)
                if (auto* r = qobject_cast<RestDataRequest*>(m_dataModule.at(i)); r && r->client() == c) r->skipPending();
            c->setConnected(false);
        }
        return;
    }
    RestClient& e = m_host.rest[j];
    request = m_dataModule.findAs<RestDataRequest>(names::dataRequest(e.GridID));
    const auto disconnect = [c, &request] {
        if (request) request->skipPending();
        c->setConnected(false);
    };

    const auto [path, query] = requestTexts(e);
    if (path != e.LastPath || query != e.LastQuery) {
        e.LastPath = path;
        e.LastQuery = query;
        c->Retries = 0;
        e.LastRequestTick = 0;
    }

    const qint64 now = Clock::instance().monotonicMs();
    if (c->Retries < 1) {
        if (e.LastRequestTick != 0) {
            const qint64 limit = c->PollInterval > 0 || !rules.timeOutSpacing ? c->PollInterval : e.RestTimeOut;
            if (limit >= 0 && now - e.LastRequestTick < limit) return;
        }
        if (!c->connected()) {
            if (rules.panelTests && t.tag() == tag::TearingDown) return;
            c->Retries = -1;
            c->connectToServer();
            c->Retries = c->connected() ? 1 : 0;
        }
        if (!c->connected()) return;
        if (e.APIName.isEmpty()) { // a grid without a path is never asked
            c->Retries = 0;
            disconnect();
            if (!rules.panelTests) return; // a pop-up's timer goes on doing nothing
            t.setTag(tag::TearingDown);
            t.setEnabled(false);
            return;
        }
        if (!request) return;
        c->Retries += 1;
        if (rules.panelTests && t.tag() == tag::TearingDown) {
            e.LastRequestTick = 0;
            c->Retries = 0;
            disconnect();
            return;
        }
        c->tickBeforeRequest = e.LastRequestTick;
        e.LastRequestTick = now;
        request->post({path, query, e.UserName, e.Password});
        return;
    }

    if (c->Retries == 999) t.setTag(tag::TearingDown);
    if (t.tag() == tag::TearingDown && !rules.panelTests) {
        // a pop-up's fetch-once grid: the timer only stops
        t.setEnabled(false);
        return;
    }
    if (t.tag() == tag::TearingDown) {
        disconnect();
        c->Retries = 0;
        e.LastRequestTick = 0;
        t.setEnabled(false);
        return;
    }
    if (e.RestTimeOut < 0 || now - e.LastRequestTick > e.RestTimeOut) {
        disconnect();
        c->Retries = 0;
        e.LastRequestTick = 0;
        logLimited(e.GridID, "timeout", QStringLiteral("connecting to ") + c->ServerAddr + QStringLiteral(" is timeout"));
    }
}

void RestGrids::requestFailed(RestHttpClient& c, RequestFailure why)
{
    c.setConnected(false);
    const int j = ComponentList::tagOf(&c);
    const int gridId = m_host.rest.contains(j) ? m_host.rest[j].GridID : -1;
    if (why == RequestFailure::CutShort) {
        // The server was reached but its answer ended early: what the grid
        // shows stays, and the next request comes at the usual spacing.
        c.Retries = 0;
        logLimited(gridId, "cut", QStringLiteral("REST answer from ") + c.ServerAddr + QStringLiteral(" ended before its end and was dropped"));
        return;
    }
    if (why == RequestFailure::TooLarge) {
        // Dropped like an answer that is not shown; the spacing still runs.
        c.Retries = c.PollInterval == 0 ? 999 : 0;
        logLimited(gridId, "size", QStringLiteral("REST answer from ") + c.ServerAddr + QStringLiteral(" is larger than ")
                                       + QString::number(MaxAnswerBytes / (1024 * 1024)) + QStringLiteral(" MiB and was dropped"));
        return;
    }
    // The server was not reached: the next step tries again, spaced only by
    // a request that did reach it.
    c.Retries = 0;
    if (m_host.rest.contains(j)) m_host.rest[j].LastRequestTick = c.tickBeforeRequest;
    logLimited(gridId, "connect", QStringLiteral("Warning.. Cannot Connect to ") + c.ServerAddr);
}

} // namespace qr::rest
