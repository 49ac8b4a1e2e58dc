/*
 * Gives each dashboard test a fresh configuration database in a temporary folder, a fixed manual
 * clock and an offscreen widget tree wired into a PanelHost. Tests add rows with sql(), call
 * build() to run the rebuild and binding passes, then inspect components, bindings and the
 * registry. SetUp must finish before either helper is used. The host reads the four flag fields
 * through lambdas at each call, so a test may change them between builds. TearDown destroys the
 * window before it closes the connection and uninstalls the clock.
 */
#pragma once
// A window that hosts a dashboard panel the way the main window does: a
// component list with a few design-time components first, a scroll box with
// its surface, a snapshot label, the run-time state, a registry and the
// refresh timer; and a new configuration database to put rows into.
#include "SchemaScript.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/ValueRefresh.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace qr::test {

// Creates the single QApplication on the first call and never deletes it. argc and argv are static
// because QApplication keeps references to them for its whole life. The offscreen platform is
// chosen only when QT_QPA_PLATFORM is unset, so a value set in the environment wins.
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_dashboard";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

inline const QString TestConnection = QStringLiteral("dashboard-test");

class DashboardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before any widget below is made.
        app();
        ASSERT_TRUE(dir.isValid());
        QString error;
        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        // demo() is virtual and read here, so a subclass decides whether the new database starts
        // with demo rows. On failure the script's error text is printed and SetUp returns at once.
        ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, demo(), &error)) << error.toStdString();
        db = ConfigDatabase::open(TestConnection, path);
        clock.setNow(46369.5); // 2026-12-13 12:00
        // Code reading the clock sees this manual clock until TearDown installs nullptr.
        Clock::install(&clock);

        window = std::make_unique<QWidget>();
        panel = new QScrollArea(window.get());
        surface = new QWidget;
        panel->setWidget(surface);
        // Not resizable, so the scroll area keeps the surface at the fixed 1200x900 set below
        // instead of fitting it to the viewport.
        panel->setWidgetResizable(false);
        surface->resize(1200, 900);
        cover = new QLabel(window.get());
        // Registered before any build, so built components start at index 2; test_build expects
        // these two names first.
        components.add(panel, QStringLiteral("DashboardPanel"));
        components.add(cover, QStringLiteral("ImgShoot"));
        timer = new MarkedTimer(QStringLiteral("TimerShowVal"), 100, MarkedTimer::Kind::Paced, window.get());
        timer->setTag(tag::Running);

        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->cover = cover;
        host->connectionName = TestConnection;
        host->registry = &registry;
        host->state = &state;
        host->refreshTimer = timer;
        // Each lambda captures this and reads its field when called, so a flag changed after SetUp
        // takes effect at the next build or pass.
        host->editorOpen = [this] { return editorOpen; };
        host->readOnly = [this] { return editModbus; };
        host->showNewsTicker = [this] { return showNewsTicker; };
        host->mainTickEnabled = [this] { return mainTickEnabled; };
        // Only a default; build() overwrites it with its own argument.
        state.CurrentPanelID = 1;
        state.ChartFeedReady = true;
    }

    void TearDown() override
    {
        // Destroying the window deletes the host, panel, label and timer it parents while the
        // connection and clock are still in place.
        window.reset();
        // Releases the fixture's own handle so it holds no copy of the connection when that
        // connection is closed.
        db = QSqlDatabase();
        ConfigDatabase::close(TestConnection);
        Clock::install(nullptr);
    }

    virtual bool demo() const { return false; }

    void sql(const QString& statements)
    {
        QString error;
        // An ASSERT in a void helper ends only this helper; the calling test runs on unless it
        // checks for the fatal failure itself.
        ASSERT_TRUE(schema::runScript(db, statements, &error)) << error.toStdString();
    }

    // Builds the panel and binds the value indexes, as the start-up does.
    void build(int panelId = 1)
    {
        // Sets the panel before the rebuild reads it. The index binding runs second because it
        // fills the ValueIndex of the records the rebuild has just made.
        state.CurrentPanelID = panelId;
        RebuildDashboard(*host);
        BindWidgetValueIndexes(*host);
    }

    // One refresh pass.
    void pass() { TimerShowValTimer(*host); }

    int variable(const QString& name, const QString& value) { return registry.appendBoth(name, value, value); }
    // Looks the variable up by name and overwrites its stored value; the variable must already
    // exist.
    void set(const QString& name, const QString& value) { registry.store(registry.indexOf(name), value); }

    QObject* component(const QString& name) const { return components.find(name); }
    template <class T>
    T* widget(const QString& name) const
    {
        return components.findAs<T>(name);
    }
    // Gives "-" when no component is at the index, as for the -1 kept by a record without an
    // output, which the expected tables in test_build write as "-".
    QString nameAt(int index) const
    {
        QObject* o = components.at(index);
        return o ? o->objectName() : QStringLiteral("-");
    }

    // Declared first, so it is destroyed last, after every member that uses the database file in
    // it.
    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    std::unique_ptr<QWidget> window;
    QScrollArea* panel = nullptr;
    QWidget* surface = nullptr;
    QLabel* cover = nullptr;
    MarkedTimer* timer = nullptr;
    // These are declared after window, yet the host that the window owns points at them; TearDown
    // resets window first, so they outlive the host.
    ComponentList components;
    RunState state;
    VariableRegistry registry;
    PanelHost* host = nullptr;
    // Defaults are editor closed, not read-only, no news ticker and main tick on; BuildTest sets
    // editModbus to make a read-only build.
    bool editorOpen = false;
    bool editModbus = false;
    bool showNewsTicker = false;
    bool mainTickEnabled = true;
};

} // namespace qr::test
