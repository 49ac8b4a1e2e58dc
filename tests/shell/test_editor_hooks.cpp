// The editor opened on a whole shell, with the real modal dialogs answered by
// a script: the variable picker and editor behind the item page, the variable
// editor's MQTT client page and its topic picker.
#include "shell/ShellFixture.h"
#include "TypeText.h"

#include "editor/EditorSidePanel.h"
#include "editor/pages/ItemPage.h"
#include "links/pages/MqttClientPage.h"
#include "links/pages/TopicPicker.h"
#include "editor/variables/TForm2.h"
#include "editor/variables/TForm21.h"
#include "engine/ProgramVariables.h"
#include "shell/EditPanel.h"
#include "shell/RunQuantrove.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <deque>

namespace qr::test {
namespace {

class EditorHooksTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel, BackgroundColor) VALUES (1, 'Main', 'Home', 1, 255);
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval, TopicName) VALUES
  (1, 'Level', 'Program Variables', 'Float', '0', '', '1000', ''),
  (2, 'Pump', 'Program Variables', 'Boolean', '0', '', '1000', '');
INSERT INTO MQTTTopics (TopicName) VALUES ('plant/level'), ('plant/pump'), ('yard/gate');
INSERT INTO Broker (IPAddress) VALUES (' 127.0.0.1 ');
)"));
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->services.EditPanel();
        ASSERT_TRUE(shell->editor && shell->editor->Panel1);
    }

    // Each step answers the next modal window that opens and closes it.
    using Step = std::function<void(QWidget* modal)>;
    void script(std::vector<Step> steps)
    {
        m_steps.assign(steps.begin(), steps.end());
        auto* timer = new QTimer(shell->main.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_handled) return;
            m_handled = modal;
            if (m_steps.empty()) {
                ADD_FAILURE() << "unexpected window " << modal->objectName().toStdString();
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            const Step step = m_steps.front();
            m_steps.pop_front();
            try {
                step(modal);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                static_cast<QDialog*>(modal)->reject();
            }
            if (m_steps.empty()) timer->deleteLater();
        });
        timer->start();
    }
    bool scriptDone() const { return m_steps.empty(); }

    ItemPage& itemPage() { return *static_cast<ItemPage*>(shell->editor->Panel1->editorPage(QStringLiteral("PageTag"))); }
    EditorContext& context() { return shell->editor->context; }

private:
    std::deque<Step> m_steps;
    QPointer<QWidget> m_handled;
};

template <class T> T& as(QWidget* w)
{
    T* t = qobject_cast<T*>(w);
    if (!t) throw std::runtime_error("another window: " + w->objectName().toStdString());
    return *t;
}

// "Create New Tag ": the picker's "Create New iOVariable" opens the variable
// editor in creation mode; after it the picker comes again and its "Select"
// makes the item of the variable chosen there.
TEST_F(EditorHooksTest, ItemPageMakesItsItemThroughTheRealPickerAndEditor)
{
    bool editorCreating = false;
    script({
        [](QWidget* m) { QTest::mouseClick(as<TForm2>(m).createButton, Qt::LeftButton); },
        [&](QWidget* m) {
            auto& editor = as<TForm21>(m);
            editorCreating = editor.state() == TForm21::State::Insert && editor.nameEdit->text().startsWith("iOVar");
            QTest::mouseClick(editor.cancelButton, Qt::LeftButton);
            editor.reject();
        },
        [](QWidget* m) {
            auto& picker = as<TForm2>(m);
            ASSERT_TRUE(picker.selectId(2));
            QTest::mouseClick(picker.selectButton, Qt::LeftButton);
        },
    });
    itemPage().Button6Click();
    EXPECT_TRUE(scriptDone());
    EXPECT_TRUE(editorCreating);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM TagItem WHERE PanelID = 1 AND Notes = 'Pump'")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM TagItem")).toInt(), 1);
    EXPECT_EQ(itemPage().eRemarks->text(), "Pump");
    // the cancelled creation left no variable behind
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM TagVariable")).toInt(), 2);

    // "Cancel" in the picker makes nothing
    script({[](QWidget* m) { QTest::mouseClick(as<TForm2>(m).cancelButton, Qt::LeftButton); }});
    itemPage().Button6Click();
    EXPECT_TRUE(scriptDone());
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM TagItem")).toInt(), 1);
}

// The variable editor's second page is the MQTT client page: it reads the
// Broker row when shown and saves it; the topic button beside a variable
// being edited picks from the topics kept.
TEST_F(EditorHooksTest, VariableEditorHostsTheMqttPageAndPicksTopics)
{
    QString shownAddress = QStringLiteral("unset");
    script({
        [&](QWidget* m) {
            auto& editor = as<TForm21>(m);
            ASSERT_TRUE(editor.mqttPage);
            auto* page = qobject_cast<MqttClientPage*>(editor.mqttPage);
            ASSERT_TRUE(page);
            editor.pages->setCurrentWidget(editor.mqttPage);
            shownAddress = page->edit(QStringLiteral("BrokerAddress"))->text();
            page->edit(QStringLiteral("BrokerAddress"))->setText(QStringLiteral("localhost"));
            page->save();
            editor.pages->setCurrentIndex(0);

            ASSERT_TRUE(editor.selectId(1));
            editor.bsSkinButton4Click(); // "Edit iOVariable"
            // the topic picker opens inside this step
            QTimer::singleShot(20, [] {
                auto* picker = qobject_cast<TopicPicker*>(QApplication::activeModalWidget());
                ASSERT_TRUE(picker);
                picker->searchEdit()->setText(QStringLiteral("plant/p"));
                QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("Select")), Qt::LeftButton);
            });
            QTest::mouseClick(editor.topicButton, Qt::LeftButton);
            editor.bsSkinButton2Click(); // "Save"
            editor.pages->setCurrentWidget(editor.mqttPage); // closing on the MQTT page lets go of it
            editor.accept();
        },
    });
    context().editVariable(1, false);
    EXPECT_TRUE(scriptDone());
    EXPECT_EQ(shownAddress, "127.0.0.1"); // trimmed
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Broker")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT IPAddress FROM Broker")).toString(), "localhost");
    EXPECT_FALSE(shell->mqttPlan.BrokerAddressMissing);
    EXPECT_EQ(value(QStringLiteral("SELECT TopicName FROM TagVariable WHERE ID = 1")).toString(), "plant/pump");
}

// The variable editor saves what the run time works and nothing else: a
// formula that the run time would fail on at every pass (the source of a
// subscribed variable that its kind's timer still walks, the scaling formula
// of a DDE variable of any kind) is refused in a box that names the field
// and says that nothing was saved. After "Run Quantrove" every kind's timer
// works what was saved without a fault in the file log.
TEST_F(EditorHooksTest, TheEditorSavesOnlyFormulasTheRunTimeCanWork)
{
    struct Case {
        const char* name;
        const char* kind;
        const char* formula;    // Formula Expression
        const char* scaling;    // Scaling / Default Data
        const char* topic;
        const char* box;        // nullptr: saved
    };
    const Case cases[] = {
        {"Doubled", "Double", "Level * 2", "0", "", nullptr},
        {"Counted", "Integer 32-bit (signed)", "Level + 1", "0", "", nullptr},
        {"Fed", "Float", "Level @ 2", "0", "plant/fed",
         "Nothing was saved. Formula Expression: Illegal character @"},
        {"FedDouble", "Double", "(Level", "0", "plant/feddouble",
         "Nothing was saved. Formula Expression: Wrong number of brackets"},
        {"FedCount", "Integer 32-bit (signed)", "Level # 1", "0", "plant/fedcount",
         "Nothing was saved. Formula Expression: Illegal character #"},
        {"FedCoil", "Boolean", "Level @ 2", "0", "plant/fedcoil",
         "Nothing was saved. Formula Expression: Illegal character @"},
        {"R2GUI", "Boolean", "=R2GUI|Sheet1!R2C1", "R2GUI @ 2", "",
         "Nothing was saved. Scaling / Default Data: Illegal character @"},
        {"R3GUI", "ASCII Strings", "=R3GUI|Sheet1!R3C1", "R3GUI # 2", "",
         "Nothing was saved. Scaling / Default Data: Illegal character #"},
        // the unsigned 16-bit timer leaves subscribed variables alone
        {"FedWord", "Integer 16-bit (unsigned)", "Level @ 2", "0", "plant/fedword", nullptr},
    };
    script({[&](QWidget* m) {
        auto& editor = as<TForm21>(m);
        const auto type = [](QLineEdit* edit, const char* text) {
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            dialogs->shown.clear();
            QTest::mouseClick(editor.createButton, Qt::LeftButton);
            type(editor.nameEdit, c.name);
            editor.kindBox->setCurrentText(QString::fromLatin1(c.kind));
            type(editor.formulaEdit, c.formula);
            type(editor.defaultEdit, c.scaling);
            type(editor.topicEdit, c.topic);
            QTest::mouseClick(editor.saveButton, Qt::LeftButton);
            const int rows = value(QStringLiteral("SELECT count(*) FROM TagVariable WHERE Notes = '%1'")
                                       .arg(QLatin1String(c.name)))
                                 .toInt();
            QStringList boxes;
            for (const auto& b : dialogs->shown) boxes << b.text;
            // no ASSERT here: the script goes on to close the editor
            if (c.box) {
                EXPECT_EQ(boxes.join('\n').toStdString(), c.box);
                EXPECT_EQ(rows, 0);
                QTest::mouseClick(editor.cancelButton, Qt::LeftButton);
            } else {
                EXPECT_EQ(boxes.join('\n').toStdString(), "");
                EXPECT_EQ(rows, 1);
            }
        }
        editor.accept();
    }});
    context().editVariable(1, false);
    EXPECT_TRUE(scriptDone());

    const qsizetype refusals = logText().size(); // the policy logs each refusal box
    Button1Click(*shell); // "Run Quantrove"
    ASSERT_FALSE(shell->main->state.DesignMode);
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    for (int i = 0; i < 3; ++i) {
        for (const ValueKind kind : ProgramVariables::NumericKinds)
            shell->data->timer(ProgramVariables::timerName(kind))->fire();
        shell->data->timer(QStringLiteral("TimeCoilVar"))->fire();
        shell->data->timer(QStringLiteral("TimeStringVar"))->fire();
    }
    const VariableRegistry& r = shell->main->registry;
    EXPECT_EQ(r.IsiData(r.indexOf(QStringLiteral("Counted"))).toStdString(), "1");
    const QString log = logText().mid(refusals);
    for (const char* fault : {"Illegal character", "Wrong number of brackets", "Exception!"})
        EXPECT_FALSE(log.contains(QLatin1String(fault))) << log.toStdString();
}

// A kind written by hand in another letter case is the kind it names: after
// "Run Quantrove" its timer runs and works it, and no line calls it unknown.
TEST_F(EditorHooksTest, AKindWrittenInAnotherCaseRunsAsThatKind)
{
    QSqlQuery q(shell->main->DASHBOARD());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, DefaultData, RefreshInterval) VALUES "
        "('Twice', 'Program Variables', 'double', '7 * 2', '0', '1000'), "
        "('Five', 'Program Variables', 'INTEGER 32-bit (signed)', '2 + 3', '0', '1000'), "
        "('Lit', 'Program Variables', 'boolean', '2 > 1', '0', '1000')")));
    Button1Click(*shell); // "Run Quantrove"
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    for (const char* name : {"TimeDblVar", "Time32Var", "TimeCoilVar"}) {
        MarkedTimer* t = shell->data->timer(QString::fromLatin1(name));
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->enabled()) << name;
        t->fire();
    }
    const VariableRegistry& r = shell->main->registry;
    const auto valueOf = [&r](const char* name) { return r.IsiData(r.indexOf(QString::fromLatin1(name))).toStdString(); };
    EXPECT_EQ(valueOf("Twice"), "14");
    EXPECT_EQ(valueOf("Five"), "5");
    EXPECT_EQ(valueOf("Lit"), "1");
    EXPECT_FALSE(logText().contains(QStringLiteral("unknown kind"))) << logText().toStdString();
}

// Rows written by hand with a kind or a topic the editor does not show as
// stored: saving one in the editor stores what it shows and the run time
// works (the kind named, no topic for blanks); after "Run Quantrove" every
// saved row's value moves.
TEST_F(EditorHooksTest, TheEditorSavesHandWrittenKindsAndTopicsAsTheRunTimeWorksThem)
{
    struct Case {
        int id;
        const char* name;
        const char* kind;     // as written by hand
        const char* topic;
        const char* formula;
        const char* storedKind; // after the save
        const char* value;      // after Run Quantrove
    };
    const Case cases[] = {
        {10, "Spaced", " Float", "", "7 * 2", "Float", "14"},
        {11, "Trailing", "double ", "", "7 + 1", "Double", "8"},
        {12, "Cased", "INTEGER 32-BIT (SIGNED)", "", "7 + 2", "Integer 32-bit (signed)", "9"},
        {13, "BlankTopic", "Integer 16-bit (unsigned)", "  ", "7 + 5", "Integer 16-bit (unsigned)", "12"},
    };
    QSqlQuery q(shell->main->DASHBOARD());
    for (const Case& c : cases) {
        q.prepare(QStringLiteral("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, RefreshInterval, "
                                 "TopicName) VALUES (?, ?, 'Program Variables', ?, ?, '0', '1000', ?)"));
        for (const QVariant v : {QVariant(c.id), QVariant(c.name), QVariant(c.kind), QVariant(c.formula), QVariant(c.topic)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << c.name;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        script({[&](QWidget* m) {
            auto& editor = as<TForm21>(m);
            QTest::keyClicks(editor.formulaEdit, QStringLiteral(" ")); // an edit of the row; the source is kept trimmed
            QTest::mouseClick(editor.saveButton, Qt::LeftButton);
            editor.accept();
        }});
        context().editVariable(c.id, false);
        ASSERT_TRUE(scriptDone());
        const QString row = QStringLiteral("SELECT DataDisplay || '|' || coalesce(TopicName, '') FROM TagVariable WHERE ID = %1").arg(c.id);
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_EQ(value(row).toString().toStdString(), std::string(c.storedKind) + "|");
    }

    Button1Click(*shell); // "Run Quantrove"
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    for (const ValueKind kind : ProgramVariables::NumericKinds) shell->data->timer(ProgramVariables::timerName(kind))->fire();
    const VariableRegistry& r = shell->main->registry;
    for (const Case& c : cases)
        EXPECT_EQ(r.IsiData(r.indexOf(QLatin1String(c.name))).toStdString(), c.value) << c.name;
}

// A name is one rule for the editor and the run time: letter case ignored
// for every letter. The editor refuses a second variable whose name differs
// from a first only in case, beyond ASCII as within, so after "Run
// Quantrove" each name has the value typed with it. A pair written into the
// file by hand is one name to the run time by the same rule: both spellings
// find one variable, which the formulas of both rows write.
TEST_F(EditorHooksTest, ANameInAnotherCaseIsOneNameToTheEditorAndTheRunTime)
{
    const std::pair<const char*, const char*> pairs[] = {{"tank", "TANK"}, {"ölstand", "Ölstand"}};
    script({[&](QWidget* m) {
        auto& editor = as<TForm21>(m);
        const auto type = [](QLineEdit* edit, const QString& text) {
            edit->selectAll();
            typeText(edit, text);
        };
        for (const auto& [first, second] : pairs) {
            SCOPED_TRACE(first);
            for (const auto& [name, formula] : {std::pair{first, "11"}, std::pair{second, "22"}}) {
                dialogs->shown.clear();
                QTest::mouseClick(editor.createButton, Qt::LeftButton);
                type(editor.nameEdit, QString::fromUtf8(name));
                editor.kindBox->setCurrentText(QStringLiteral("Float"));
                type(editor.formulaEdit, QString::fromLatin1(formula));
                QTest::mouseClick(editor.saveButton, Qt::LeftButton);
            }
            // no ASSERT here: the script goes on to close the editor
            EXPECT_TRUE(boxContains(QStringLiteral("iOVariable Name is Already Eksist")));
            EXPECT_EQ(editor.state(), TForm21::State::Insert);
            QTest::mouseClick(editor.cancelButton, Qt::LeftButton);
        }
        editor.accept();
    }});
    context().editVariable(1, false);
    ASSERT_TRUE(scriptDone());
    for (const auto& [first, second] : pairs) {
        QSqlQuery q(shell->main->DASHBOARD());
        q.prepare(QStringLiteral("SELECT Notes || ' ' || Scaling FROM TagVariable WHERE Notes IN (?, ?)"));
        q.addBindValue(QString::fromUtf8(first));
        q.addBindValue(QString::fromUtf8(second));
        ASSERT_TRUE(q.exec());
        QStringList rows;
        while (q.next()) rows << q.value(0).toString();
        EXPECT_EQ(rows, QStringList{QString::fromUtf8(first) + QStringLiteral(" 11")});
    }
    QSqlQuery byHand(shell->main->DASHBOARD());
    ASSERT_TRUE(byHand.exec(QStringLiteral(
        "INSERT INTO TagVariable (Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval) VALUES "
        "('größe', 'Program Variables', 'Float', '0', '33', '1000'), ('GRÖßE', 'Program Variables', 'Float', '0', '44', '1000')")));

    Button1Click(*shell); // "Run Quantrove"
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    for (const ValueKind kind : ProgramVariables::NumericKinds) shell->data->timer(ProgramVariables::timerName(kind))->fire();
    const VariableRegistry& r = shell->main->registry;
    for (const auto& [name, value] : {std::pair{"tank", "11"}, {"TANK", "11"}, {"ölstand", "11"}, {"Ölstand", "11"},
                                      {"größe", "44"}, {"GRÖßE", "44"}, {"GRÖSSE", ""}}) {
        const int index = r.indexOf(QString::fromUtf8(name));
        EXPECT_EQ(index < 0 ? std::string() : r.IsiData(index).toStdString(), value) << name;
    }
    EXPECT_EQ(r.indexOf(QStringLiteral("GRÖßE")), r.indexOf(QStringLiteral("größe")));
}

} // namespace
} // namespace qr::test
