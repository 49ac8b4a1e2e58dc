// The program as started on the demo configuration: the numeric program
// timers run this engine's handler, so the demo's level formula follows the
// random counter, and the landing panel's value box and progress bar show it.
#include "shell/ShellFixture.h"

#include "engine/ProgramVariables.h"
#include "widgets/ProgressBar.h"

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

} // namespace
} // namespace qr::test
