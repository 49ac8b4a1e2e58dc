// The editor as a new user meets it, in a real X server (Xvfb; ctest runs it
// at 1280x800, 1600x1000 and 1920x1080): the program starts on the demo
// configuration, the editor opens, and every page of the side panel is
// reached with the mouse alone - a click on its tab where the click lands on
// the screen, and for the pages without a tab (siren, broker, outbox
// account) on the link that opens them. On every page, and on every inner
// page of its own tabs, each caption shown (label, button, check box, tab,
// group title, table column title) must have the room its text needs and
// lie inside the side panel, and the fields of the row a page shows must
// show that row's values. Then every window the pages open that holds a
// table or a row of buttons is opened the same way, by a click on what opens
// it, and its captions are checked alike (inside the window, which must lie
// on the screen), after each button that shows more of it. A screenshot of
// each page and window is kept in artifacts/editor-pages/<width>x<height>/
// in the build folder.
#include "CaptionChecks.h"
#include "shell/RealXServer.h"
#include "shell/DemoShell.h"
#include "editor/EditorSidePanel.h"
#include "peers/Ports.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "shell/EditPanel.h"
#include "shell/ExceptionPolicy.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "widgets/ReflectionLabel.h"
#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qr;
using namespace qr::test;

namespace {

// What a field of a page shows once the page is open: the value of the row
// the page shows, as sql reads it (:panel is the shown panel; a page shows
// its panel's first row, or the one settings row). No row: nothing to show.
enum class Shows {
    Text,   // a text field or choice: the value itself
    Number, // a number field
    Tick,   // a check box: ticked for a value other than 0
    Rows,   // a list: as many rows as the value
    Font,   // a font list: the font, or the one drawn in its place when a
            // caption of the page names the stored one
    Filled  // something, whatever it is (sql is empty)
};
struct FieldCase {
    const char* page;
    const char* field;
    Shows kind;
    const char* sql;
};
const FieldCase fieldCases[] = {
    {"PagePanel", "ePanelName", Shows::Text, "SELECT PanelName FROM TagPanel WHERE PanelID = :panel"},
    {"PagePanel", "eMenuLine1", Shows::Text, "SELECT MenuLine1 FROM TagPanel WHERE PanelID = :panel"},
    {"PageRest", "eGridName", Shows::Text, "SELECT GridName FROM TagGrid WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageRest", "eServerName", Shows::Text, "SELECT ServerName FROM TagGrid WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageRest", "eGridFontName", Shows::Font, "SELECT GridFontName FROM TagGrid WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageLabel", "eCaptionLabel", Shows::Text, "SELECT TagCaption FROM TagLabel WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageLabel", "eFontName", Shows::Font, "SELECT TagFontName FROM TagLabel WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageLabel", "eFontSize", Shows::Number, "SELECT TagFontSize FROM TagLabel WHERE PanelID = :panel ORDER BY ID LIMIT 1"},
    {"PageEvent", "EventName", Shows::Text, "SELECT EventName FROM TagEvent WHERE PanelID = :panel ORDER BY EventID LIMIT 1"},
    {"PageBroker", "EnableMQTTBroker", Shows::Tick, "SELECT EnableMQTTBroker FROM TagInit ORDER BY ID LIMIT 1"},
    {"PageBroker", "MQTTBrokerPort", Shows::Number, "SELECT MQTTBrokerPort FROM TagInit ORDER BY ID LIMIT 1"},
    {"PageBroker", "ListenAddress", Shows::Text, "SELECT MQTTBrokerAddress FROM TagInit ORDER BY ID LIMIT 1"},
    {"PageBroker", "myIP", Shows::Filled, ""},
    {"PageBroker", "MyHost", Shows::Filled, ""},
    {"PageBroker", "UserGrid", Shows::Rows, "SELECT count(*) FROM TagUser"},
};

// The text a field shows, and whether it is one of the kinds read here.
bool shownText(QWidget* w, QString* text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) *text = e->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) *text = c->currentText();
    else if (auto* n = qobject_cast<QSpinBox*>(w)) *text = QString::number(n->value());
    else if (auto* b = qobject_cast<QCheckBox*>(w)) *text = b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    else if (auto* v = qobject_cast<QAbstractItemView*>(w)) *text = QString::number(v->model() ? v->model()->rowCount() : 0);
    else return false;
    return true;
}

// A caption of the page that names text.
bool pageNames(QWidget* page, const QString& text)
{
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(text)) return true;
    return false;
}

void checkFields(QWidget* page, const QString& where, const QSqlDatabase& db, int panel)
{
    for (const FieldCase& c : fieldCases) {
        if (page->objectName() != QLatin1String(c.page)) continue;
        const QString what = where + QStringLiteral(": field ") + QLatin1String(c.field);
        auto* w = page->findChild<QWidget*>(QLatin1String(c.field));
        QString shown;
        if (!w || !shownText(w, &shown)) {
            fail(what + QStringLiteral(" is missing"));
            continue;
        }
        if (c.kind == Shows::Filled) {
            if (shown.trimmed().isEmpty()) fail(what + QStringLiteral(" is empty"));
            continue;
        }
        QSqlQuery q(db);
        q.prepare(QLatin1String(c.sql));
        if (QLatin1String(c.sql).contains(QLatin1String(":panel"))) q.bindValue(QStringLiteral(":panel"), panel);
        if (!q.exec()) {
            fail(what + QStringLiteral(": ") + q.lastError().text());
            continue;
        }
        if (!q.next()) continue;
        QString stored = q.value(0).toString();
        if (c.kind == Shows::Tick) stored = q.value(0).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
        if (shown == stored) continue;
        if (c.kind == Shows::Font && !shown.isEmpty() && pageNames(page, stored)) continue;
        fail(QStringLiteral("%1 shows \"%2\" while its row holds \"%3\"").arg(what, shown, stored));
    }
}

// A window the editor opens: from a page of the side panel, a click on the
// button of each step in turn (the first on the page, each next one in the
// window the step before opened) shows the window the step names. The last
// window is checked as it opens and again after a click on each of `shows`,
// buttons in it that show more of it.
struct Step {
    const char* button; // object name or caption
    const char* window; // object name of the window it opens; none: the
                        // next step is taken in the same window
};
struct WindowCase {
    const char* tab;
    std::vector<Step> opens;
    std::vector<const char*> shows;
};
const Step variableEditor{"Open iOVariable Database", "Form21"};
const WindowCase windowCases[] = {
    {"Tag", {{"Create New Tag", "Form2"}}, {}},
    {"Tag", {variableEditor}, {}},
    {"Tag", {variableEditor, {"pickerButton", "Form2"}}, {}},
    {"Tag", {variableEditor, {"pathsButton", "Form11"}}, {}},
    {"Tag", {variableEditor, {"pathsButton", "Form11"}, {"New..", "Form12"}}, {}},
    {"Tag", {variableEditor, {"Edit iOVariable", nullptr}, {"topicButton", "TForm9"}}, {}},
    {"Tag", {variableEditor, {"Save data value to Database Log every time  :", "TForm22"}}, {}},
    {"Tag", {{"Relayout Panel", "TForm7"}}, {}},
    {"Tag", {{"eChartNameButton", "TForm23"}}, {}},
    {"Label", {{"Relayout Panel", "TForm5"}}, {}},
    {"Image", {{"Reorder Images", "TForm8"}}, {}},
    {"REST Client", {{"bsSkinButton15", "TForm24"}},
     {"Edit Table Header", "Edit Chart Properties", "Chart Preview"}},
    {"Event", {{"List Event Monitoring", "TForm17"}}, {}},
    {"Panel", {{"Create New Panel", "Form3"}}, {}},
    {"Panel", {{"Swicth Panel", "Form4"}}, {}},
};
// Takes the step k of c from root: clicks its button, checks the window it
// opens (or takes the next step from it), then closes the window.
void openWindow(QWidget* root, const WindowCase& c, std::size_t k, const QString& where)
{
    const Step& step = c.opens[k];
    const QString what = where + QStringLiteral(" / ") + QLatin1String(step.button);
    QAbstractButton* button = findButton(root, QLatin1String(step.button));
    if (!button) {
        fail(what + QStringLiteral(": no such button"));
        return;
    }
    showTabsHolding(button, root, what);
    if (!step.window) {
        if (clickOnScreen(button, what) && k + 1 < c.opens.size()) {
            QTest::qWait(100);
            openWindow(root, c, k + 1, where);
        }
        return;
    }
    // the window may wait for its answer (modal) inside the click: it is
    // looked for from the event loop
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = shownWindow(QLatin1String(step.window));
        if (!w || seen) return;
        seen = true;
        poll.stop();
        if (!QTest::qWaitForWindowExposed(w)) fail(what + QStringLiteral(": its window is not shown"));
        QTest::qWait(150);
        const QString name = what + QStringLiteral(" (") + QLatin1String(step.window) + QLatin1Char(')');
        if (k + 1 < c.opens.size()) {
            openWindow(w, c, k + 1, name);
        } else {
            checkWindow(w, name, step.window);
            for (const char* more : c.shows) {
                const QString shown = name + QStringLiteral(" / ") + QLatin1String(more);
                QAbstractButton* b = findButton(w, QLatin1String(more));
                if (!b) {
                    fail(shown + QStringLiteral(": no such button"));
                    continue;
                }
                if (!clickOnScreen(b, shown)) continue;
                QTest::qWait(150);
                checkCaptions(w, w, shown);
                shoot(QLatin1String(step.window) + QLatin1Char('-') + fileNameOf(QLatin1String(more)));
            }
        }
        w->close();
    });
    poll.start();
    if (!clickOnScreen(button, what)) return;
    QElapsedTimer waited;
    waited.start();
    while (!seen && waited.elapsed() < 15000) QTest::qWait(50);
    if (!seen) fail(what + QStringLiteral(" did not open ") + QLatin1String(step.window));
}

QSqlDatabase shownDb;
int shownPanel = 0;

void checkPage(EditorSidePanel& side, QWidget* page, const QString& name)
{
    checkCaptions(page, &side, name);
    checkFields(page, name, shownDb, shownPanel);
    shoot(page->objectName());
    walkInnerTabs(page, &side, name);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!test::onRealXServer()) return 1;
    shotFolder = QStringLiteral("editor-pages");
    QTemporaryDir dir;
    int ended = -1;
    // the built-in broker's settings as the demo has them, on a port free
    // here; the demo's device paths; each item of the panels twice more, so
    // that the Tag page's list holds more rows than it shows and scrolls; and
    // a REST grid on the landing panel too, for the REST page to edit
    const auto prepare = [](const QString& folder) {
        QString error;
        if (!schema::createDatabase(QDir(folder).filePath(QStringLiteral("TALVO.mdb")), schema::Kind::Companion, true, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("demo-setup"), QDir(folder).filePath(QStringLiteral("Quantrove.mdb")));
        bool done = false;
        {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 1, MQTTBrokerAddress = '127.0.0.1', MQTTBrokerPort = ?"));
            q.addBindValue(test::freeTcpPort());
            done = q.exec();
            // the rows of table that where picks, copied once more (the key
            // made anew), with column `set` given the value of `to`
            const auto copyRows = [&q](const QString& table, const QString& where, const QString& set, const QString& to) {
                QStringList columns;
                q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
                while (q.next())
                    if (q.value(5).toInt() == 0) columns << q.value(1).toString(); // all but the key
                QStringList values = columns;
                if (columns.indexOf(set) >= 0) values[columns.indexOf(set)] = to;
                return !columns.isEmpty() &&
                       q.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4")
                                  .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')), where));
            };
            const QString landing = QStringLiteral("(SELECT MIN(PanelID) FROM TagPanel WHERE LandingPanel <> 0)");
            done = done && copyRows(QStringLiteral("TagItem"), QStringLiteral("1 = 1"), {}, {}) &&
                   copyRows(QStringLiteral("TagItem"), QStringLiteral("1 = 1"), {}, {}) &&
                   copyRows(QStringLiteral("TagGrid"), QStringLiteral("ID = (SELECT MIN(ID) FROM TagGrid)"),
                            QStringLiteral("PanelID"), landing);
        }
        db = QSqlDatabase();
        ConfigDatabase::close(QStringLiteral("demo-setup"));
        return done;
    };
    const std::unique_ptr<Shell> started = test::startDemoShell(dir.path(), ended, prepare);
    if (!started) return 1;
    Shell& shell = *started;
    shell.main->show();
    QTimer::singleShot(1000, [&] {
        EditPanel(shell);
        EditorSidePanel* side = shell.editor ? shell.editor->Panel1.data() : nullptr;
        if (!side || !side->isVisible()) {
            fail(QStringLiteral("the editor did not open"));
            app.quit();
            return;
        }
        QTabWidget* tabs = side->PageControl1;
        shownDb = shell.main->DASHBOARD();
        shownPanel = shell.main->state.CurrentPanelID;
        QTest::qWait(300);
        // the pages with a tab, each by a click on it
        int withTab = 0;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i)) continue;
            ++withTab;
            const QString name = tabs->tabText(i).trimmed();
            if (!clickTab(tabs, i, QStringLiteral("page ") + name)) continue;
            QTest::qWait(100);
            if (tabs->currentIndex() != i) {
                fail(QStringLiteral("page %1: the click on its tab did not show it (%2 is shown)")
                         .arg(name, tabs->currentWidget()->objectName()));
                continue;
            }
            checkPage(*side, tabs->widget(i), name);
        }
        if (withTab < 7) fail(QStringLiteral("only %1 pages have a tab").arg(withTab));
        // the pages without a tab, through the links that open them
        struct Link {
            const char* tab;  // the page the link is on
            const char* link; // its object name
            const char* page; // the page it opens
        };
        for (const Link& l : {Link{"Panel", "Label113", "PageSiren"}, Link{"Panel", "MQTTImg", "PageBroker"},
                              Link{"Event", "bsSkinButton1", "PageOutbox"}}) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).trimmed() == QLatin1String(l.tab)) clickTab(tabs, i, QLatin1String(l.tab));
            QWidget* from = tabs->currentWidget();
            auto* link = from ? from->findChild<QAbstractButton*>(QLatin1String(l.link)) : nullptr;
            if (!link) {
                fail(QStringLiteral("no link %1 on page %2").arg(QLatin1String(l.link), QLatin1String(l.tab)));
                continue;
            }
            // a link on an inner page (the outbox link is on the event page's
            // "Send Email" action page): its tabs first
            showTabsHolding(link, from, QLatin1String(l.link));
            if (!clickOnScreen(link, QStringLiteral("link ") + l.link)) continue;
            QTest::qWait(100);
            if (tabs->currentWidget()->objectName() != QLatin1String(l.page)) {
                fail(QStringLiteral("link %1 did not open %2").arg(QLatin1String(l.link), QLatin1String(l.page)));
                continue;
            }
            checkPage(*side, tabs->currentWidget(), QLatin1String(l.page));
        }
        // the windows the pages open
        for (const WindowCase& c : windowCases) {
            const QString page = QStringLiteral("page ") + QLatin1String(c.tab);
            int tab = -1;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).trimmed() == QLatin1String(c.tab)) tab = i;
            if (tab < 0 || !clickTab(tabs, tab, page)) {
                fail(page + QStringLiteral(" has no tab"));
                continue;
            }
            QTest::qWait(100);
            openWindow(tabs->widget(tab), c, 0, page);
        }
        shownDb = QSqlDatabase();
        app.quit();
    });
    app.exec();
    std::printf("%lld caption or reach faults\n", static_cast<long long>(failures.size()));
    return failures.isEmpty() && ended < 0 ? 0 : 1;
}
