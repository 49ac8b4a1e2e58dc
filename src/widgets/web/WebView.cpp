#include "widgets/web/WebView.h"

#include <QCoreApplication>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <unistd.h>

namespace qr {

namespace {

// A page that answers its own dialogs silently: an alert is dropped, a
// confirmation or a prompt is refused, a file picker chooses nothing.
class SilentPage : public QWebEnginePage {
public:
    SilentPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

} // namespace

const QString WebView::DashboardUserAgent =
    QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)");

WebView::WebView(QWidget* parent) : QWebEngineView(parent)
{
    // An own off-the-record profile: its user agent is this view's alone, and
    // nothing of a page is kept on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto* page = new SilentPage(m_profile, this);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

WebView::~WebView()
{
    // The page must go before its profile.
    delete page();
}

void WebView::SetUserAgent(const QString& text)
{
    m_userAgent = text;
    if (!text.isEmpty()) m_profile->setHttpUserAgent(text);
}

void WebView::navigateNoCache(const QString& address)
{
    m_requested = address;
    QWebEngineHttpRequest request{QUrl(address)};
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    load(request);
}

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() != 0) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void startWebEngine()
{
    // the engine starts with its first profile and stays for the program's run
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
}

} // namespace qr
