/*
 * A test fixture that builds a fresh configuration database in a temporary folder, opens the file
 * log there and installs the test's clock, notices and dialogs for the whole process. It fills the
 * registry with four variables and panel 1 with three items, and builds a scrolling dashboard of
 * three labels registered in the component list. It also wires an ActionHost whose callbacks only
 * append a line to `calls`. A test inserts its event and action rows with the helpers, then calls
 * start() to build the stage and engine and load panel 1, and drives the engine with pass().
 */
#pragma once
// A panel with events over a real configuration database: a registry, the
// engine's parser, a dashboard with a value box, a label and a picture, and
// the action stage plugged into the event engine.
#include "SchemaScript.h"
#include "actions/ActionStage.h"
#include "alarms/EventEngine.h"
#include "common/TColor.h"
#include "dashboard/WidgetLook.h"
#include "engine/CLineParser.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/Notices.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace qr::actions {

class ActionFixture : public ::testing::Test {
protected:
    // The one connection name used to open the file, handed to the host as its configuration
    // connection, and given to the EventEngine, so all three reach the same database.
    static inline const QString Db = QStringLiteral("actions_config");

    void SetUp() override
    {
        // Both the database file and the file log live in this folder, so nothing else can go on
        // without it.
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        // Opened only after createDatabase has made the file with its tables.
        db = ConfigDatabase::open(Db, dir.filePath("Quantrove.mdb"));
        FileLog::open(dir.path(), QStringLiteral("Quantrove"));
        // These installs are process-wide; TearDown installs nullptr for each so one test's
        // recorders never reach the next.
        Clock::install(&clock);
        notices = std::make_shared<RecordedNotices>();
        Notices::install(notices);
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
        registry.reset("anonymous");
        // section('=', 1) keeps everything after the first '=', so "Quote=it's \"x\"" gives the
        // name Quote and the value it's "x", quotes included.
        for (const char* v : {"Level=50", "Pump=0", "Name=Tank <1>", "Quote=it's \"x\""}) {
            const QString e = v;
            registry.appendBoth(e.section('=', 0, 0), e.section('=', 1), e.section('=', 1));
        }
        // Each row becomes item ID, TagName "ItemTagData" plus that ID, Notes and DataDisplay, so
        // item 1 is named ItemTagData1, the same name the value box is registered under below.
        const char* items[][3] = {{"1", "Level", "Float"}, {"2", "Pump", "Boolean"}, {"3", "Name", "ASCII Strings"}};
        for (const auto& i : items)
            sql("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay) VALUES (1, ?, ?, ?, ?)",
                {i[0], QStringLiteral("ItemTagData") + i[0], i[1], i[2]});

        dashboard.resize(800, 600);
        auto* surface = new QWidget;
        // The surface is larger than the 800 by 600 scroll area, so it scrolls inside it.
        surface->resize(1000, 800);
        dashboard.setWidget(surface);
        valueBox = new QLabel("50", surface);
        valueNode = components.add(valueBox, "ItemTagData1");
        label = new QLabel("Normal", surface);
        labelNode = components.add(label, "ItemTagLabel1");
        // A red 100 by 40 picture at (10, 10): the same position and size the picture tests store
        // as the old values they restore to.
        picture = new QLabel(surface);
        QPixmap p(100, 40);
        p.fill(QColor(255, 0, 0));
        picture->setPixmap(p);
        picture->setGeometry(10, 10, 100, 40);
        pictureNode = components.add(picture, "Image1");

        host.registry = &registry;
        host.parser = &parser;
        host.configConnection = Db;
        host.components = &components;
        host.dashboard = &dashboard;
        host.noticeMarker = &noticeMarker;
        host.currentPanelName = [] { return QStringLiteral("Main"); };
        // Only "Boiler" counts as an existing panel, and "Main" is the current one; the link test
        // relies on both.
        host.panelExists = [](const QString& n) { return n == u"Boiler"; };
        host.switchPanel = [this](const QString& n, int) { calls << "switch " + n; };
        host.openDataLog = [this] { calls << "datalog"; };
        host.acknowledgeAlarms = [this] { calls << "acknowledge"; };
        host.startRestGrid = [this](const QString& g) { calls << "rest " + g; };
        host.navigateWebView = [this](const QString& u) { calls << "web " + u; };
        // Tests check whether a pass set this tag to tag::Stopped, so it starts at 0.
        timer.setTag(0);
    }

    void TearDown() override
    {
        // The engine goes before the stage that was plugged into it.
        engine.reset();
        stage.reset();
        FileLog::close();
        Clock::install(nullptr);
        Notices::install(nullptr);
        Dialogs::install(nullptr);
        // The fixture's own handle is dropped before the connection is closed, so no open handle
        // remains on it.
        db = {};
        ConfigDatabase::close(Db);
    }

    // Values bind by position in list order. A failed ASSERT_TRUE here ends only this helper, not
    // the calling test.
    void sql(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << statement.toStdString() << " " << q.lastError().text().toStdString();
    }

    // Returns 0 when the query yields no row.
    qint64 lastId()
    {
        QSqlQuery q(db);
        q.exec("SELECT last_insert_rowid()");
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    // An event of panel 1 that holds while Pump is 1.
    int addEvent(const QString& name, bool runOnce, bool showMessage = false, const QString& message = {})
    {
        // The condition row that follows names item 2 (Pump) with the expression 'Pump = 1'.
        sql("INSERT INTO TagEvent (PanelID, EventName, RunOnce, EventShowMessage, Message) VALUES (1, ?, ?, ?, ?)",
            {name, runOnce ? 1 : 0, showMessage ? 1 : 0, message});
        // Read right after the TagEvent insert, before the condition insert changes the last row
        // id.
        const int id = int(lastId());
        sql("INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) "
            "VALUES (?, 2, '=', '1', 'Pump = 1')",
            {id});
        return id;
    }

    // The colours are fixed: font 0 and background 16777215 as old values, 255 and 65280 as new
    // ones, always on the value box's node. The look test checks exactly these numbers before and
    // after the release.
    void itemAction(int event, int item, const QString& newValue, int param, bool attribute = false)
    {
        sql("INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue, ChangeAttribute, TagFontColor, "
            "TagBackgroundColor, NewTagFontColor, NewTagBackgroundColor, NodeID, ParamID) "
            "VALUES (?, 'a', ?, ?, ?, 0, 16777215, 255, 65280, ?, ?)",
            {event, item, newValue, attribute ? 1 : 0, valueNode, param});
    }

    // Priority 'High' and CC 'cc' are fixed for every row.
    void mailAction(int event, const QString& subject, const QString& body, const QString& sendTo = {},
                    const QString& bcc = {})
    {
        sql("INSERT INTO TagActionMail (EventID, EmailSubject, EmailPriority, SendTo, CC, BCC, EmailBody) "
            "VALUES (?, ?, 'High', ?, 'cc', ?, ?)",
            {event, subject, sendTo, bcc, body});
    }

    void start()
    {
        // Each call replaces the stage and engine, so a test that changes its rows calls start()
        // again and the new engine loads them.
        stage = std::make_unique<ActionStage>(host);
        engine = std::make_unique<EventEngine>(registry, parser, Db);
        stage->plugInto(*engine);
        engine->load(1);
    }

    void pass(const char* pump = nullptr)
    {
        // Without an argument Pump keeps its value; with one, it is stored before the pass so the
        // condition sees it.
        if (pump) registry.store(registry.indexOf("Pump"), pump);
        engine->pass(&timer);
    }

    QString value(const char* name) { return registry.IsiData(registry.indexOf(name)); }

    // The rows the actions stored so far are in the file (they are stored off the main thread).
    void written() { ASSERT_TRUE(!stage || stage->waitWritten(20000)); }

    // "EmailSubject|SendTo|BCC|EmailBody" of every outbox row
    QStringList outbox()
    {
        written();
        QStringList out;
        QSqlQuery q(db);
        // Ordered by MailID, so rows come back in the order they were stored.
        q.exec("SELECT EmailSubject, SendTo, BCC, EmailBody FROM MailServer ORDER BY MailID");
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                       .join('|');
        return out;
    }

    QString fileLog()
    {
        QFile f(FileLog::path());
        // An empty string when the log file cannot be opened.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared first so it is destroyed last, after every member that may still hold a file inside
    // it.
    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    VariableRegistry registry;
    TLineParser parser;
    ComponentList components;
    QScrollArea dashboard;
    // These labels are owned by the dashboard's surface widget; the fixture keeps only plain
    // pointers.
    QLabel* valueBox = nullptr;
    QLabel* label = nullptr;
    QLabel* picture = nullptr;
    int valueNode = -1, labelNode = -1, pictureNode = -1;
    // The host raises this to 1 when it shows a notice, and a release clears it back to 0, as the
    // tests expect.
    int noticeMarker = 0;
    QStringList calls;
    std::shared_ptr<RecordedNotices> notices;
    std::shared_ptr<ScriptedDialogs> dialogs;
    MarkedTimer timer{QStringLiteral("VrEvent"), 100, MarkedTimer::Kind::Paced};
    ActionHost host;
    std::unique_ptr<ActionStage> stage;
    std::unique_ptr<EventEngine> engine;
};

} // namespace qr::actions
