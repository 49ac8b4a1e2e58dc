// The program as started on the demo configuration: the numeric program
// timers run this engine's handler, so the demo's level formula follows the
// random counter, and the landing panel's value box and progress bar show it;
// a row whose source cannot be read never ends it.
#include "shell/ShellFixture.h"

#include "engine/ProgramVariables.h"
#include "shell/EditPanel.h"
#include "shell/RunQuantrove.h"
#include "widgets/ProgressBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <cmath>

namespace qr::test {
namespace {

class ProgramWiringTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // the demo rows, without the simulated device (no companion server here)
        const QString path = dir.filePath("Quantrove.mdb");
        ASSERT_TRUE(QFile::remove(path));
        QString error;
        ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, true, &error)) << error.toStdString();
        // and without the built-in broker, which would listen on the demo's fixed port
        sql("DELETE FROM TagItem WHERE DataType <> 'Program Variables';\n"
            "DELETE FROM TagVariable WHERE DataType <> 'Program Variables';\n"
            "UPDATE TagInit SET EnableMQTTBroker = 0;\n");
    }
};

TEST_F(ProgramWiringTest, DemoLevelFollowsTheRandomCounterOnTheLandingPanel)
{
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    DataScreen& d = *shell->data;
    MainWindow& w = *shell->main;
    VariableRegistry& r = w.registry;
    const auto valueOf = [&r](const char* name) { return r.IsiData(r.indexOf(QString::fromLatin1(name))); };

    // only the kinds that have program variables run: the demo has one Float
    for (const ValueKind kind : ProgramVariables::NumericKinds) {
        MarkedTimer* t = d.timer(ProgramVariables::timerName(kind));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->enabled(), kind == ValueKind::Float) << t->objectName().toStdString();
    }
    MarkedTimer* levelTimer = d.timer(QStringLiteral("TimeFloVar"));
    MarkedTimer* random = d.timer(QStringLiteral("PollData3"));
    ASSERT_TRUE(random);
    auto* box = w.components.findAs<QLineEdit>(QStringLiteral("ItemTagData4"));
    auto* bar = w.components.findAs<ProgressBar>(QStringLiteral("Gauge4"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(bar);

    QSet<QString> levels;
    for (int i = 0; i < 20; ++i) {
        random->fire();
        r.ValuesProduced = false;
        levelTimer->fire();
        EXPECT_TRUE(r.ValuesProduced);
        d.TimerShowVal->fire();
        const double drawn = valueOf("DemoRandom").toDouble();
        const QString level = valueOf("DemoLevel");
        ASSERT_EQ(level.toDouble(), drawn * 1.5) << level.toStdString();
        EXPECT_EQ(box->text().trimmed().toDouble(), drawn * 1.5) << box->text().toStdString(); // mask "0.0"
        EXPECT_LE(std::abs(bar->position() - drawn * 1.5), 0.5) << bar->position();
        levels << level;
    }
    EXPECT_GT(levels.size(), 1) << "the level moves with the random value";
    EXPECT_EQ(endedWith, -1);
}

// Rows whose source the program timer of their kind cannot read, as the
// variable editor used to save them or as a hand-edited file holds them: the
// program starts, ticks and comes back from "Run Quantrove" with each row
// logged once and left at its value, the rest working; the next start is no
// SafeMode start.
TEST_F(ProgramWiringTest, SourcesThatCannotBeReadNeverEndTheProgram)
{
    struct Row {
        const char* name;
        const char* kind;
        const char* scaling;
        const char* defaultData;
        const char* logged;
    };
    const Row rows[] = {
        {"BadFormula", "Float", "DemoRandom @ 2", "0", "EIllegalCharacterError: Illegal character @"},
        {"BadBlank", "Integer 16-bit (signed)", " *1@3#28 ", "0", "EIllegalCharacterError: Illegal character @"},
        {"BadPath", "Double", "*5@3", "0", "EIllegalCharacterError: Illegal character @"},
        {"BadScaling", "Float", "DemoRandom", "BadScaling * #", "EIllegalCharacterError: Illegal character #"},
        {"BadText", "ASCII Strings", "?DemoLevel>#", "a:b", "EIllegalCharacterError: Illegal character #"},
        {"BadCoil", "Boolean", "DemoLevel @ 1", "0", "EIllegalCharacterError: Illegal character @"},
        {"BadSerial", "Integer 32-bit (signed)", "COM1:x.2", "0", "EConvertError: 'x' is not a valid integer value"},
    };
    QString rowsSql;
    for (const Row& r : rows)
        rowsSql += QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, DefaultData, "
                                  "RefreshInterval) VALUES ('%1', 'Program Variables', '%2', '%3', '%4', '1000');\n")
                       .arg(QLatin1String(r.name), QLatin1String(r.kind), QLatin1String(r.scaling),
                            QLatin1String(r.defaultData));
    sql(rowsSql);

    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    DataScreen& d = *shell->data;
    const auto valueOf = [this](const char* name) {
        const VariableRegistry& r = shell->main->registry;
        return r.IsiData(r.indexOf(QString::fromLatin1(name)));
    };
    QHash<QString, QString> initial;
    for (const Row& r : rows) initial[QLatin1String(r.name)] = valueOf(r.name);
    const auto tickAll = [&] {
        for (int i = 0; i < 3; ++i) {
            MarkedTimer* poll = d.timer(QStringLiteral("PollData3"));
            ASSERT_TRUE(poll);
            poll->fire();
            for (const Row& r : rows) {
                MarkedTimer* t = d.timer(ProgramVariables::timerName(ValueKind(valueKindIndex(QLatin1String(r.kind)))));
                ASSERT_TRUE(t);
                EXPECT_TRUE(t->enabled()) << t->objectName().toStdString();
                t->fire();
            }
        }
    };
    const auto expectRunning = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        EXPECT_FALSE(programEnded);
        EXPECT_EQ(valueOf("DemoLevel").toDouble(), valueOf("DemoRandom").toDouble() * 1.5) << "the rest works";
        for (const Row& r : rows) EXPECT_EQ(valueOf(r.name), initial[QLatin1String(r.name)]) << r.name;
        const QString log = logText();
        for (const Row& r : rows)
            EXPECT_EQ(log.count(QLatin1String(r.name) + QStringLiteral(": ") + QLatin1String(r.logged)), 1)
                << r.name << "\n" << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Exception!"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Quit TALVO Quantrove"))) << log.toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt(), 0);
    };
    tickAll();
    expectRunning("after the start");

    shell->services.EditPanel();
    ASSERT_TRUE(shell->main->state.DesignMode);
    Button1Click(*shell);
    ASSERT_FALSE(shell->main->state.DesignMode);
    // A step that meets a lock (the program's own brief write, on a loaded
    // machine) waits for the file and goes on at the next look: the
    // program's timers are there once "Run Quantrove" is through.
    QElapsedTimer waited;
    waited.start();
    while (!d.timer(QStringLiteral("PollData3")) && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    tickAll();
    expectRunning("after Run Quantrove");

    // the next start
    shell.reset();
    ConfigDatabase::close(DashboardConnection);
    start();
    EXPECT_FALSE(shell->main->state.SafeMode);
    EXPECT_EQ(endedWith, -1);
}

} // namespace
} // namespace qr::test
