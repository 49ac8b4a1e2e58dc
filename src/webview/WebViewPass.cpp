#include "webview/WebViewPass.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "platform/ComponentList.h"
#include "registry/VariableRegistry.h"
#include "text/TextTemplates.h"
#include "widgets/web/WebView.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qr {

void WebViewPass(PanelHost& host)
{
    if (!host.state || !host.components || !host.surface) return;
    QSqlQuery q(host.database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ID, ImageNotes, PosX, PosY, Height, Width FROM TagImages "
                             "WHERE PanelID = :p ORDER BY ID"));
    q.bindValue(QStringLiteral(":p"), host.panelId());
    if (!q.exec()) throw databaseError(q.lastError().text());
    ComponentList& components = *host.components;
    while (q.next()) {
        const QString address = q.value(1).toString();
        if (!address.contains(QLatin1String("://"))) continue;
        const int id = q.value(0).toInt();
        const QString name = names::webBrowser(id);
        // A view of an earlier build is replaced, so the page starts afresh.
        while (components.freeByName(name)) {
        }
        auto* view = new WebView(host.surface);
        components.add(view, name, id);
        view->SetUserAgent(WebView::DashboardUserAgent);
        view->setGeometry(q.value(2).toInt(), q.value(3).toInt(), qMax(0, q.value(5).toInt()),
                          qMax(0, q.value(4).toInt()));
        view->show();
        // The address is used as it is; a template's placeholders are filled
        // later by the event that navigates TemplateWebView.
        if (host.isPopUp()) {
            // A pop-up shows the page once, with the values its variables
            // have now; nothing navigates it again.
            view->navigateNoCache(host.registry ? UpdateREQ(address, host.registry->CurrentValues) : address);
            continue;
        }
        view->navigateNoCache(address);
        if (address.contains(QLatin1Char('{'))) host.TemplateWebView = view;
    }
}

void installWebViews(PanelHost& host)
{
    host.passes.webViews = [](PanelHost& h) { WebViewPass(h); };
}

} // namespace qr
