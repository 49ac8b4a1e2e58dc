#pragma once
// A web view (on a dashboard, in the pop-up, the history viewer's map): an
// embedded browser that tells every page the user agent it was given (in its
// requests and to its scripts), never reads from or writes to a cache, keeps
// no cookies or storage between runs and shows no dialogs of its own
// (alerts, confirmations, file pickers, console).
#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QWebEngineProfile;

namespace qr {

class WebView : public QWebEngineView {
    Q_OBJECT
public:
    // The user agent the dashboards' web views report.
    static const QString DashboardUserAgent;

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Sets the user agent for every later request and script of this view.
    void SetUserAgent(const QString& text);
    const QString& userAgent() const { return m_userAgent; }

    // Opens the address as it is, asking every server on the way for a fresh
    // answer instead of one from a cache.
    void navigateNoCache(const QString& address);
    // The address last asked for (the page may have moved on since).
    const QString& requestedAddress() const { return m_requested; }

private:
    QWebEngineProfile* m_profile = nullptr;
    QString m_userAgent;
    QString m_requested;
};

// Call before the application object is made: a browser run by root needs
// Chromium's sandbox switched off, so only then is "--no-sandbox" added to
// QTWEBENGINE_CHROMIUM_FLAGS. Also lets the browser share OpenGL contexts.
void prepareWebEngine();

// Starts the browser engine, whose first start holds the main thread for a
// long while on a loaded machine: called before the dashboard is live, so
// that no web view made later (on a panel, in a pop-up, the viewer's map)
// pays for it while the links and the history are served.
void startWebEngine();

} // namespace qr
