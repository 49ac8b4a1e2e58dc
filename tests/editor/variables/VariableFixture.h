/*
 * Gives each test a temporary program folder holding a fresh configuration database and companion
 * database built by the schema script, an open connection to the configuration file, and a
 * VariableRepository over both. SetUp works in a fixed order: the Qt application, the history
 * fixture, the clock, the two files, the connection, and last the repository, whose hooks point
 * back into the fixture's fields. The hooks record freed widgets and counter timers in lists, and
 * they pass tag item registrations to the history registrar only once a test sets historyReady.
 * Helpers add paths, variables and dashboard items, and read rows back from either file as lists
 * of texts.
 */
#pragma once
// A program folder with a new configuration database and companion
// database made from the schema, and the variable rules over them.
#include "SchemaScript.h"
#include "history/HistoryFixture.h"
#include "history/TagItemRegistration.h"
#include "peers/Ports.h"
#include "platform/ConfigDatabase.h"
#include "editor/variables/DevicePaths.h"
#include "editor/variables/VariableRepository.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

// Texts in test failures as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qr::test {

// Builds one QApplication for the whole test process on the first call, choosing the offscreen
// platform unless QT_QPA_PLATFORM is already set. argc and argv are static because QApplication
// keeps references to them; the object is never deleted.
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_variable_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

inline const QString VariableConnection = QStringLiteral("variable-test");

class VariableFixture : public HistoryFixture {
protected:
    void SetUp() override
    {
        // The application exists before the base SetUp and before any widget is made.
        app();
        HistoryFixture::SetUp();
        // Sets the test clock to a fixed point, so each test starts from the same time.
        clock.setNow(46369.5);
        ASSERT_TRUE(dir.isValid());
        // The folder ends with a slash, so file names are appended to it directly.
        folder = dir.path() + QLatin1Char('/');
        QString error;
        ASSERT_TRUE(schema::createDatabase(folder + QStringLiteral("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        ASSERT_TRUE(schema::createDatabase(companionPath(), schema::Kind::Companion, false, &error))
            << error.toStdString();
        // Opened only after both files exist; the repository below uses this same connection name.
        db = ConfigDatabase::open(VariableConnection, folder + QStringLiteral("Quantrove.mdb"));
        VariableHooks hooks;
        // The repository reads the fixture's own flag through this pointer, so a test changes it
        // just by assigning the field.
        hooks.deviceLinkEnabled = &deviceLinkEnabled;
        // the program's own registrar, waited for so each test sees its rows
        hooks.registerTagItem = [this](int id, const QString& itemName, int minimum, int maximum) {
            // Until a test sets historyReady, registrations are dropped, so tests without a
            // history database never touch the registrar.
            if (!historyReady) return;
            tagItems.registerVariable({id, itemName, minimum, maximum});
            settle();
        };
        hooks.unregisterTagItem = [this](int id) {
            if (!historyReady) return;
            tagItems.unregisterVariable(id);
            settle();
        };
        // The IDs are kept so tests can check which variables had their widgets or counter timer
        // freed.
        hooks.freeItemWidgets = [this](int id) { freed << id; };
        hooks.freeCounterTimer = [this](int id) { freedCounters << id; };
        // Built last, after every hook is set, on the connection opened above.
        repo = std::make_unique<VariableRepository>(VariableConnection, companionPath(), hooks);
    }
    void TearDown() override
    {
        // The repository and the fixture's handle are let go before the named connection is
        // closed, so nothing still holds it when it closes.
        repo.reset();
        db = QSqlDatabase();
        ConfigDatabase::close(VariableConnection);
        HistoryFixture::TearDown();
    }

    QString companionPath() const { return folder + QStringLiteral("TALVO.mdb"); }

    // A path of that type; returns its TopicID.
    int addPath(const QString& type, const QString& name = QStringLiteral("Line"))
    {
        // Starts from the defaults a new path record gets and sets only the name and the device
        // type. The returned TopicID is what tests write into addresses such as "*1@3#10".
        PathRow p = DevicePaths::newRecord();
        p[QStringLiteral("TopicName")] = name;
        p[QStringLiteral("SlaveDeviceType")] = type;
        return DevicePaths(companionPath()).post(p);
    }

    // Goes through the repository's post, so the same rules as an editor save apply. A scaling the
    // repository refuses throws out of this helper. Notes carries the name.
    int addVariable(const QString& name, const QString& scaling, const QString& kind = QStringLiteral("Float"),
                    const QString& defaultData = QStringLiteral("0"))
    {
        VariableRow r = VariableRepository::newRecord();
        r[QStringLiteral("Notes")] = name;
        r[QStringLiteral("Scaling")] = scaling;
        r[QStringLiteral("DataDisplay")] = kind;
        r[QStringLiteral("DefaultData")] = defaultData;
        return repo->post(r);
    }

    // A raw insert into TagItem on the configuration connection, bypassing the repository. A
    // failed insert marks the test failed but lets it go on.
    int addDashboardItem(const QString& name, int panel = 1)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagItem (PanelID, Notes) VALUES (?, ?)"));
        q.addBindValue(panel);
        q.addBindValue(name);
        EXPECT_TRUE(q.exec());
        return q.lastInsertId().toInt();
    }

    // Rows of a statement on one of the two files, each as texts.
    static QList<QStringList> rows(const QSqlDatabase& on, const QString& sql)
    {
        // Every column is read with toString, so numbers come back as decimal text and NULL as
        // empty text. A failed statement records a failure and yields an empty list.
        QList<QStringList> out;
        QSqlQuery q(on);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
            out << row;
        }
        return out;
    }
    QList<QStringList> config(const QString& sql) { return rows(db, sql); }
    QList<QStringList> companion(const QString& sql)
    {
        QList<QStringList> out;
        {
            // Its own short-lived connection. The handle dies with the block before the connection
            // is closed.
            QSqlDatabase c = ConfigDatabase::open(QStringLiteral("check-companion"), companionPath());
            out = rows(c, sql);
        }
        ConfigDatabase::close(QStringLiteral("check-companion"));
        return out;
    }
    QStringList variable(int id, const QString& columns)
    {
        // value(0) gives an empty list when no row has that ID.
        return config(QStringLiteral("SELECT %1 FROM TagVariable WHERE ID = %2").arg(columns).arg(id)).value(0);
    }

    QTemporaryDir dir;
    QString folder;
    QSqlDatabase db;
    bool deviceLinkEnabled = false;
    bool historyReady = false;
    // Declared before tagItems, because members are built in declaration order and the registrar
    // takes this object's address.
    QObject answers; // the registrar's answers (its file-log lines) arrive here
    history::TagItemRegistrar tagItems{settings, &answers};
    // Waits for the registrar to go idle, then processes events so the answers it queued reach the
    // answers object before the test checks anything.
    void settle()
    {
        tagItems.waitIdle();
        QCoreApplication::processEvents();
    }
    QList<int> freed;
    QList<int> freedCounters; // variable IDs whose counter timer went with them
    std::unique_ptr<VariableRepository> repo;
};

} // namespace qr::test
