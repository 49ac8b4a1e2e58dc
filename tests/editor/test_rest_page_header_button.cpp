// The "REST Client" page's "Edit Table Header && Chart" button against a real
// HTTP server on 127.0.0.1: the window asks with the fields the page shows
// (stored first), a grid size dragged in the window comes back into the
// page, and without a grid the button only says so.
#include "links/RestFixture.h"

#include "editor/EditorContext.h"
#include "editor/dialogs/tableheader/TForm24.h"
#include "editor/pages/RestClientPage.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>

using namespace qr;
using namespace qr::test;

namespace {

// Runs the page against the fixture's HTTP server. The editor window takes its boxes from the
// Dialogs installed globally, while the page takes them from the context, so each side's messages
// are counted apart.
class RestPageHeaderButtonTest : public RestFixture {
protected:
    void SetUp() override
    {
        RestFixture::SetUp();
        // windowDialogs is installed for the whole test; TearDown replaces it with a fresh
        // instance, so it is not left installed once the fixture is gone.
        Dialogs::install(windowDialogs);
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.dialogs = &pageDialogs;
    }
    void TearDown() override
    {
        page.reset();
        Dialogs::install(std::make_shared<ScriptedDialogs>());
        RestFixture::TearDown();
    }
    void openPage()
    {
        // Built only here, after a test has stored its grid and routes, so loadPage sees them.
        page = std::make_unique<RestClientPage>(context);
        state.LoadingEditor = true;
        page->loadPage();
        state.LoadingEditor = false;
    }
    template <class T>
    T* field(const char* name)
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    QString stored(const QString& columns)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT %1 FROM TagGrid WHERE ID = 7").arg(columns));
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    ScriptedDialogs pageDialogs;
    std::shared_ptr<ScriptedDialogs> windowDialogs = std::make_shared<ScriptedDialogs>();
    EditorContext context;
    std::unique_ptr<RestClientPage> page;
};

TEST_F(RestPageHeaderButtonTest, WindowAsksWithThePageFieldsAndHandsTheGridSizeBack)
{
    // The two routes answer with different keys, so the first header title shows which API name
    // the window asked with.
    routes({{QStringLiteral("/typed"), answer(json(R"([{"level":4}])"))},
            {QStringLiteral("/stored"), answer(json(R"([{"old":1}])"))}});
    grid(7, QStringLiteral("stored"));
    openPage();
    field<QLineEdit>("eAPIName")->setText(QStringLiteral("typed")); // not yet updated

    QString title;
    QSize dragged;
    // The click below returns only once the window is closed, so these checks are queued to run
    // inside its modal loop.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<rest::TForm24*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        waitFor([form] { return !form->requestPending() && form->previewGrid()->columnCount() > 0; });
        if (QTableWidgetItem* t = form->previewGrid()->item(0, 0)) title = t->text();
        // drag the preview grid's corner with resizing on
        form->resizingBox()->setChecked(true);
        QWidget* viewport = form->previewGrid()->viewport();
        // The grid's corner is dragged to (250, 140) in the grid's own coordinates; subtracting
        // the viewport's offset turns that into a viewport point.
        const QPoint origin = viewport->mapTo(form->previewGrid(), QPoint(0, 0));
        const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        };
        send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(250, 140) - origin, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(250, 140) - origin, Qt::NoButton);
        dragged = form->previewGrid()->size();
        // Rejected, yet the dragged size still reaches the page's width and height fields.
        form->reject();
    });
    page->bsSkinButton15Click();

    EXPECT_EQ(title, QStringLiteral("level"));
    EXPECT_EQ(stored(QStringLiteral("APIName")), QStringLiteral("typed"));
    EXPECT_EQ(dragged, QSize(250, 140));
    EXPECT_EQ(field<QSpinBox>("eTableWidth")->value(), 250);
    EXPECT_EQ(field<QSpinBox>("eTableHeight")->value(), 140);
    EXPECT_TRUE(pageDialogs.shown.empty());
}

TEST_F(RestPageHeaderButtonTest, WithoutAGridNothingOpens)
{
    openPage();
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    page->bsSkinButton15Click();
    // Lets the queued check run, because with no window the click returns without a modal loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(pageDialogs.showed(QStringLiteral("No Data To Edit ")));
}

} // namespace
