// Web views of a built panel load their page from a local HTTP server that
// records what the browser sends: the fixed user agent (in requests and to
// scripts) and the headers that keep caches out.
#include "dashboard/DashboardFixture.h"
#include "peers/HttpPeer.h"
#include "webview/WebViewPass.h"
#include "widgets/web/WebView.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QUrlQuery>

using namespace qr;
using namespace qr::test;

namespace {

const char* const Page = R"(<html><body>pump
<script>fetch('/script?ua=' + encodeURIComponent(navigator.userAgent));</script>
</body></html>)";

class WebViewTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        prepareWebEngine(); // before the application object of the fixture
        DashboardFixture::SetUp();
        installWebViews(*host);
    }

    // Waits (bounded) until the server saw a request for path.
    std::optional<HttpRequest> waitFor(const QString& path, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const HttpRequest& r : http.requests())
                if (r.path.startsWith(path)) return r;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return std::nullopt;
    }

    HttpPeer http{QJsonObject{
        {QStringLiteral("/page"),
         QJsonObject{{QStringLiteral("status"), 200},
                     {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}},
                     {QStringLiteral("body"), QString::fromLatin1(Page)}}},
        {QStringLiteral("*"), QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("ok")}}}}};
};

} // namespace

TEST_F(WebViewTest, PageSeesTheFixedUserAgentAndNoCache)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, PosY, Height, Width, Visible) VALUES
  (1, 1, '%1', '', 10, 20, 150, 300, 1),
  (1, 2, '%2', '', 0, 0, 50, 50, 1);
)").arg(http.url(QStringLiteral("/page")).toString(), http.url(QStringLiteral("/")).toString() + QStringLiteral("t?v={Flow}")));
    build();

    auto* view = widget<WebView>(QStringLiteral("WebBrowser1"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), surface);
    EXPECT_EQ(view->geometry(), QRect(10, 20, 300, 150));
    EXPECT_EQ(ComponentList::tagOf(view), 1);
    EXPECT_EQ(host->TemplateWebView, widget<WebView>(QStringLiteral("WebBrowser2"))) << "an address with \"{\"";

    const auto page = waitFor(QStringLiteral("/page"));
    ASSERT_TRUE(page) << "the page was not requested";
    EXPECT_EQ(page->header("User-Agent"), WebView::DashboardUserAgent.toLatin1());
    EXPECT_EQ(page->header("Cache-Control"), QByteArray("no-cache"));
    EXPECT_EQ(page->header("Pragma"), QByteArray("no-cache"));
    const auto script = waitFor(QStringLiteral("/script"));
    ASSERT_TRUE(script) << "the page's script did not run";
    EXPECT_EQ(QUrlQuery(QUrl(script->path).query()).queryItemValue(QStringLiteral("ua"), QUrl::FullyDecoded),
              WebView::DashboardUserAgent);
    EXPECT_EQ(script->header("User-Agent"), WebView::DashboardUserAgent.toLatin1());
    const auto templated = waitFor(QStringLiteral("/t?v="));
    ASSERT_TRUE(templated) << "the template's address is opened unchanged";

    // A build again replaces the view: the page is asked for afresh.
    http.clearRequests();
    build();
    auto* again = widget<WebView>(QStringLiteral("WebBrowser1"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(waitFor(QStringLiteral("/page")));
    int views = 0;
    for (int i = 0; i < components.count(); ++i)
        if (qobject_cast<WebView*>(components.at(i))) ++views;
    EXPECT_EQ(views, 2);

    // The editor shows no web views.
    state.DesignMode = true;
    components.freeByName(QStringLiteral("WebBrowser1"));
    build();
    EXPECT_FALSE(component(QStringLiteral("WebBrowser1")));
}
