#include "popup/TForm18.h"

#include "common/AppException.h"
#include "common/FlagScope.h"
#include "common/RunState.h"
#include "dashboard/OperatorClicks.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/ToggleWrites.h"
#include "dashboard/ValueRefresh.h"
#include "dashboard/WidgetLook.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"
#include "popup/PopUpOpen.h"
#include "registry/VariableRegistry.h"
#include "webview/WebViewPass.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <atomic>

namespace qr {

namespace {

QString ownConnectionName()
{
    static std::atomic<int> serial{0};
    return QStringLiteral("PopUpDashboard%1").arg(++serial);
}

} // namespace

TForm18::TForm18(const PopUpServices& services, bool preview)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(services)
{
    setObjectName(FormName);
    setWindowTitle(QString());
    setAutoFillBackground(true);
    resize(DesignWidth, DesignHeight);
    LayoutPreview = preview;

    m_host = new PanelHost(this);
    PanelHost& h = *m_host;
    h.role = HostRole::PopUp;
    h.components = &m_components;
    h.surface = this;
    h.panel = this;
    h.registry = services.registry;
    h.state = services.state;
    h.editorOpen = services.editorOpen;
    // A preview shows the panel and writes nothing.
    h.readOnly = preview ? std::function<bool()>([] { return true; }) : services.readOnly;

    Timer1 = new MarkedTimer(QStringLiteral("Timer1"), 100, MarkedTimer::Kind::Paced, this);
    Timer1->setHandler([this] { TimerShowValTimer(*m_host); });

    guarded([this] { build(); });
}

TForm18::~TForm18()
{
    if (Timer1) Timer1->setEnabled(false);
    if (!m_closeQueried && m_services.stopEvents && !LayoutPreview && m_built) m_services.stopEvents(*this);
    // The widgets go before the connection they were built from.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (child->isWidgetType()) delete child;
    delete m_host;
    m_host = nullptr;
    if (!m_connection.isEmpty()) ConfigDatabase::close(m_connection);
}

QList<TForm18*> TForm18::openWindows()
{
    QList<TForm18*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TForm18*>(w)) found.append(f);
    return found;
}

QString TForm18::IsiData(int i) const
{
    if (!m_services.registry || i < 0 || i >= m_services.registry->CurrentValues.count()) return {};
    return m_services.registry->IsiData(i);
}

void TForm18::build()
{
    RunState* st = m_services.state;
    if (st && !st->ProgramFolder.isEmpty()) QDir::setCurrent(st->ProgramFolder);
    PopUpPanelID = st ? st->NextPopUpPanel : 0;
    m_host->shownPanelId = PopUpPanelID;

    // The window's own connection to the configuration database.
    const QSqlDatabase main = QSqlDatabase::database(m_services.connectionName, false);
    m_connection = ownConnectionName();
    ConfigDatabase::open(m_connection, ConfigDatabase::pathOf(main));
    m_host->connectionName = m_connection;

    QSqlQuery q = execSql(m_host->database(),
                          QStringLiteral("SELECT URL, BackgroundColor, MenuLine1, MenuLine2 FROM TagPanel WHERE PanelID = ?"),
                          {PopUpPanelID});
    if (!q.next()) return; // no such panel: the window stays empty and nothing runs
    const QString url = q.value(0).toString();
    const qint64 colour = q.value(1).toLongLong();
    // the title of the REST grids' HTML export until the next panel build
    if (st) st->CurrentPanelTitle = QStringLiteral("<p>") + q.value(2).toString() + QStringLiteral("<br>") + q.value(3).toString()
                                    + QStringLiteral("</p>");
    q.finish();

    if (url.contains(QLatin1String("://"))) buildWebPage(PopUpPanelID, colour, url);
    else buildWidgets(colour);
}

void TForm18::buildWebPage(int panelId, qint64 colour, const QString& url)
{
    {
        const FlagScope busy(m_host->busy, true, false);
        setColor(this, colour);
        auto* view = new WebView(this);
        m_components.add(view, names::webBrowser(panelId), 0);
        view->SetUserAgent(WebView::DashboardUserAgent);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        PopUpWebView = view;
        PopUpWebAddress = url; // as stored: no variables filled in
    }
    m_built = true;
}

void TForm18::buildWidgets(qint64 colour)
{
    PanelHost& h = *m_host;
    // However the build ends, the refresh is not left stopped for good.
    const FlagScope release(h.busy, true, false);

    Timer1->setEnabled(true); // its passes wait for the build
    setColor(this, colour);

    if (!LayoutPreview && m_services.writes) {
        auto toggles = ToggleWrites::install(h, *m_services.writes, m_services.confirmWrites);
        ClickWindows c;
        c.lockPanel = m_services.lockPanel;
        c.login = m_services.login;
        const PopUpServices* s = &m_services;
        c.showPopUpPanel = [s](const PopUpRequestGeometry& g) {
            if (s->openNested) s->openNested(g);
            else openPopUpPanel(*s, PopUpOpening{g, false, false, {}});
        };
        c.openDataLog = m_services.openDataLog;
        c.quit = m_services.quit;
        c.saveDefaultValue = m_services.saveDefaultValue;
        c.centreOn = m_services.mainWindow;
        c.mainHost = m_services.mainHost;
        OperatorClicks::install(h, *m_services.writes, std::move(toggles), std::move(c));
    }
    installWebViews(h);
    if (!LayoutPreview && m_services.installPasses) m_services.installPasses(h, *this);

    // What was made stays on screen; the operator learns why the rest is missing.
    auto report = [this](const char* what, const std::exception& e) {
        const QString text = QStringLiteral("Pop-up panel %1 %2: %3").arg(PopUpPanelID).arg(QLatin1String(what), QString::fromUtf8(e.what()));
        FileLog::write(text);
        if (m_services.bannerLine) m_services.bannerLine(text);
    };
    try {
        RebuildDashboard(h);
        BindWidgetValueIndexes(h);
        m_built = true;
    } catch (const std::exception& e) {
        report("could not be built completely", e);
        BindWidgetValueIndexes(h);
    }
    if (m_built && !LayoutPreview && m_services.startEvents) m_services.startEvents(*this);
    // The REST grids and charts come from their own rows, so a build that
    // failed elsewhere still gets them; a preview shows them without polling.
    const auto& rest = LayoutPreview ? m_services.showRest : m_services.startRest;
    if (!rest) return;
    try {
        rest(*this);
    } catch (const std::exception& e) {
        report("could not show its REST grids", e);
    }
}

void TForm18::FormActivate()
{
    if (PopUpWebView) PopUpWebView->navigateNoCache(PopUpWebAddress);
}

void TForm18::FormCloseQuery()
{
    if (m_closeQueried) return;
    m_closeQueried = true;
    if (Timer1) Timer1->setEnabled(false);
    // (REST grids may run after a build that failed elsewhere)
    if (m_services.stopEvents && !LayoutPreview) m_services.stopEvents(*this);
    if (LayoutPreview && previewWriteBack) {
        const QPoint scroll = m_services.dashboardScroll ? m_services.dashboardScroll() : QPoint();
        const QRect frame = frameGeometry();
        previewWriteBack(PreviewPlace{frame.left() + scroll.x() - EditorShift, frame.top() + scroll.y(), width(),
                                      height()});
    }
}

void TForm18::done(int result)
{
    // Every way of closing (the close box, Escape, a test) comes here;
    // closing never fails.
    guarded([this] { FormCloseQuery(); });
    QDialog::done(result);
    if (FreeWhenClosed) deleteLater();
}

void TForm18::closeEvent(QCloseEvent* e)
{
    // A window that is not shown closes without done().
    guarded([this] { FormCloseQuery(); });
    QDialog::closeEvent(e);
    if (FreeWhenClosed) deleteLater();
}

bool TForm18::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) guarded([this] { FormActivate(); });
    return QDialog::event(e);
}

} // namespace qr
