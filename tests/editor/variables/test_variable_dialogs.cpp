// The variable editor, the picker and the device path dialogs driven
// headless, checked against the rows of both files and the history server.
#include "VariableFixture.h"
#include "TypeText.h"
#include "peers/HeldFile.h"
#include "common/AppException.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/WavePlayer.h"
#include "editor/variables/TForm11.h"
#include "editor/variables/TForm12.h"
#include "editor/variables/TForm2.h"
#include "editor/variables/TForm21.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QTableWidget>
#include <QTest>

#include <ctime>

namespace qr::test {
namespace {

class Dialogs_ : public VariableFixture {
protected:
    void SetUp() override
    {
        VariableFixture::SetUp();
        setExceptionPolicy([this](const CaughtError& e) { caught << e.className + QStringLiteral(": ") + e.message; });
        hooks.programFolder = folder;
        hooks.dialogs = &boxes;
        hooks.player = &player;
        hooks.historyRegistrationPass = [this] { ++registrationPasses; };
    }
    void TearDown() override
    {
        setExceptionPolicy({});
        VariableFixture::TearDown();
    }

    std::unique_ptr<TForm21> openEditor(int creationMode = 0)
    {
        auto editor = std::make_unique<TForm21>(*repo, hooks);
        editor->CreationMode = creationMode;
        editor->show();
        return editor;
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    }

    ScriptedDialogs boxes;
    WavePlayer player{QStringLiteral("MediaPlayer1")};
    VariableEditorHooks hooks;
    QStringList caught;
    int registrationPasses = 0;
};

TEST_F(Dialogs_, EditorCreatesRenamesMovesRefusesAndDeletesWithEveryDependentRow)
{
    createHistory();
    historyReady = true;
    const int first = addPath(QStringLiteral("Standard Modbus"));
    const int second = addPath(QStringLiteral("Enron Modbus"));

    auto editor = openEditor(1);
    ASSERT_EQ(editor->state(), TForm21::State::Insert);
    EXPECT_EQ(editor->nameEdit->text(), QStringLiteral("iOVar%1").arg(clock.monotonicMs()));
    EXPECT_EQ(editor->focusWidget(), editor->nameEdit);

    type(editor->nameEdit, QStringLiteral("Pump"));
    editor->kindBox->setCurrentText(QStringLiteral("Float"));
    type(editor->formulaEdit, QStringLiteral("*%1@3#10").arg(first));
    editor->loggerBox->setChecked(true);
    editor->saveButton->click();
    ASSERT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
    const int id = editor->currentId();
    EXPECT_EQ(editor->state(), TForm21::State::Browse);
    EXPECT_EQ(variable(id, QStringLiteral("Notes, TopicID, FunctionCode, AddressRegister, DataType, DataLogger")),
              (QStringList{"Pump", QString::number(first), "3", "10", "Standard Modbus", "1"}));
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, ItemName, ModBusLength FROM items")),
              (QList<QStringList>{{QString::number(first), "Pump", "2"}}));
    EXPECT_EQ(select(QStringLiteral("SELECT ID, ItemName FROM tagitem")), (QList<QStringList>{{QString::number(id), ""}}));
    addDashboardItem(QStringLiteral("Pump"));

    // Rename: typing into a field of the shown row starts the edit.
    type(editor->nameEdit, QStringLiteral("Pump 1"));
    type(editor->descriptionEdit, QStringLiteral("Feed pump"));
    EXPECT_EQ(editor->state(), TForm21::State::Edit);
    editor->saveButton->click();
    EXPECT_EQ(companion(QStringLiteral("SELECT ItemName FROM items")), (QList<QStringList>{{"Pump 1"}}));
    EXPECT_EQ(config(QStringLiteral("SELECT Notes, ItemName FROM TagItem")), (QList<QStringList>{{"Pump 1", "Feed pump"}}));
    EXPECT_EQ(select(QStringLiteral("SELECT ItemName FROM tagitem")), (QList<QStringList>{{"Feed pump"}}));

    // Move to the other path.
    editor->editButton->click();
    type(editor->formulaEdit, QStringLiteral("*%1@4#20").arg(second));
    editor->saveButton->click();
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, ItemName, FunctionCode, ModBusAddress FROM items")),
              (QList<QStringList>{{QString::number(second), "Pump 1", "4", "20"}}));

    // A malformed address is refused; the row stays in edit and nothing changes.
    const auto stored = config(QStringLiteral("SELECT * FROM TagVariable"));
    const auto items = companion(QStringLiteral("SELECT * FROM items"));
    editor->editButton->click();
    type(editor->nameEdit, QStringLiteral("Pump 2"));
    type(editor->formulaEdit, QStringLiteral("*%1@x#20").arg(second));
    editor->saveButton->click();
    EXPECT_EQ(caught, QStringList{"EConvertError: 'x' is not a valid integer value"});
    EXPECT_EQ(editor->state(), TForm21::State::Edit);
    EXPECT_EQ(config(QStringLiteral("SELECT * FROM TagVariable")), stored);
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagItem")), (QList<QStringList>{{"Pump 1"}}));
    EXPECT_EQ(companion(QStringLiteral("SELECT * FROM items")), items);
    editor->cancelButton->click();
    EXPECT_EQ(editor->nameEdit->text(), QStringLiteral("Pump 1"));

    // Delete: the question first; Cancel keeps the variable.
    deviceLinkEnabled = true;
    boxes.answers = {Answer::Cancel, Answer::Ok};
    editor->deleteButton->click();
    EXPECT_EQ(editor->rowCount(), 1);
    editor->deleteButton->click();
    EXPECT_TRUE(boxes.showed(QStringLiteral("Are You Sure To Delete This iOVariable ?")));
    EXPECT_EQ(editor->rowCount(), 0);
    EXPECT_TRUE(config(QStringLiteral("SELECT * FROM TagVariable")).isEmpty());
    EXPECT_TRUE(config(QStringLiteral("SELECT * FROM TagItem")).isEmpty());
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM items")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tagitem")), 0);
}

// What the editor saves, the runtime runs: a source that the program timer
// of the variable's kind cannot read, a device path that does not exist or a
// device address that leaves the poll nothing to read is refused with its
// error shown, the row kept in edit and nothing written. Blanks around a
// source are no part of it.
TEST_F(Dialogs_, TheSaveRefusesWhatTheRuntimeCannotRun)
{
    const int path = addPath(QStringLiteral("Standard Modbus"));
    VariableRow level = VariableRepository::newRecord();
    level[QStringLiteral("Notes")] = QStringLiteral("Level");
    level[QStringLiteral("DataDisplay")] = QStringLiteral("Float");
    level[QStringLiteral("Scaling")] = QStringLiteral("2*3");
    repo->post(level);

    struct Case {
        const char* kind;
        const char* scaling;     // %P: the path that exists
        const char* defaultData; // %N: the variable's own name
        const char* refusal;     // the start of what is shown; nullptr: saved
        const char* stored;      // Scaling and DataType as saved
        const char* topic = "";  // a subscription that feeds the variable
    };
    const Case cases[] = {
        {"Float", "DemoRandom @ 2", "0", "EIllegalCharacterError: Nothing was saved. Formula Expression: Illegal character @", nullptr},
        {"Float", "(Level*2", "0", "EBracketError: Nothing was saved. Formula Expression: Wrong number of brackets", nullptr},
        {"Integer 16-bit (signed)", "Level*", "0", "EInvalidExpressionError: Nothing was saved. Formula Expression: ", nullptr},
        {"Boolean", "Level @ 1", "0", "EIllegalCharacterError: Nothing was saved. Formula Expression: Illegal character @", nullptr},
        {"ASCII Strings", "?Level>#", "a:b", "EIllegalCharacterError: Nothing was saved. Formula Expression: Illegal character #", nullptr},
        {"Double", "Level", "%N * #", "EIllegalCharacterError: Nothing was saved. Scaling / Default Data: Illegal character #", nullptr}, // scaling formula
        {"Integer 32-bit (signed)", "COM1:x.2", "0", "EConvertError: Nothing was saved. Formula Expression: 'x' is not a valid integer value", nullptr},
        {"Float", "*9@3#28", "0", "EConvertError: '9' is not an existing device path", nullptr},
        {"Float", " *%P@3 ", "0",
         "EConvertError: '*%P@3' gives the variable no Modbus function code and address register; write it as "
         "*path@code#register",
         nullptr},
        {"Float", "Level * 1.5", "0", nullptr, "Level * 1.5|Program Variables"},
        {"Double", "Level", "%N * 2", nullptr, "Level|Program Variables"},
        {"ASCII Strings", "Level", "", nullptr, "Level|Program Variables"}, // a copy of Level
        {"Float", "$temp:Level", "0", nullptr, "$temp:Level|Program Variables"},
        {"Integer 32-bit (signed)", "COM1:2.3", "0", nullptr, "COM1:2.3|Program Variables"},
        {"Float", " *%P@3#28 ", "0", nullptr, "*%P@3#28|Standard Modbus"},
        // the scaling formula of a row no program timer works
        {"Float", "*%P@3#28", "%N * @", "EIllegalCharacterError: Nothing was saved. Scaling / Default Data: Illegal character @", nullptr},
        {"Float", "$temp:Level", "%N * #", "EIllegalCharacterError: Nothing was saved. Scaling / Default Data: Illegal character #", nullptr},
        {"Float", "Level", "(%N * 2", "EBracketError: Nothing was saved. Scaling / Default Data: Wrong number of brackets", nullptr, "plant/temp"},
        {"Float", "Level", "%N * 2", nullptr, "Level|Program Variables", "plant/temp"},
    };
    auto editor = openEditor();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaling);
        const QString name = QStringLiteral("V%1").arg(++n);
        const auto fill = [&](const char* text) {
            return QString::fromUtf8(text).replace(QStringLiteral("%P"), QString::number(path)).replace(QStringLiteral("%N"), name);
        };
        caught.clear();
        editor->createButton->click();
        type(editor->nameEdit, name);
        editor->kindBox->setCurrentText(QString::fromUtf8(c.kind));
        type(editor->formulaEdit, fill(c.scaling));
        type(editor->defaultEdit, fill(c.defaultData));
        type(editor->topicEdit, fill(c.topic));
        editor->saveButton->click();
        const QList<QStringList> saved =
            config(QStringLiteral("SELECT Scaling, DataType FROM TagVariable WHERE Notes = '%1'").arg(name));
        if (c.refusal) {
            ASSERT_EQ(caught.size(), 1);
            EXPECT_TRUE(caught[0].startsWith(fill(c.refusal))) << caught[0].toStdString();
            EXPECT_EQ(editor->state(), TForm21::State::Insert);
            EXPECT_TRUE(saved.isEmpty());
            editor->cancelButton->click();
        } else {
            EXPECT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
            EXPECT_EQ(editor->state(), TForm21::State::Browse);
            EXPECT_EQ(saved, (QList<QStringList>{fill(c.stored).split(QLatin1Char('|'))}));
        }
    }
}

// An operator's value saved as the default by the running program leaves the
// source as it is: a row whose source cannot be read (as a hand-edited file
// holds it) still takes the value, where a refusal would reach the exception
// policy and end the program. The designer's save still refuses the row.
TEST_F(Dialogs_, AnOperatorsDefaultValueIsStoredOnARowWhoseSourceCannotBeRead)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES "
        "('Broken', 'Program Variables', 'Float', 'DemoRandom @ 2', '0'), "
        "('Pathless', 'Standard Modbus', 'Float', '*99@3#28', '0'), "
        "('NoCode', 'Standard Modbus', 'Float', '*99@3', '0')")));
    for (const char* name : {"Broken", "Pathless", "NoCode"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(repo->postDefaultValue(QString::fromLatin1(name), QStringLiteral("5")));
        EXPECT_EQ(config(QStringLiteral("SELECT DefaultData FROM TagVariable WHERE Notes = '%1'").arg(QLatin1String(name))),
                  QList<QStringList>{{QStringLiteral("5")}});
        VariableRow row = repo->load(repo->findByName(QString::fromLatin1(name)));
        EXPECT_THROW(repo->post(row), AppException);
    }
}

// A name is the name of another variable when the run time would take the
// two for one: letter case ignored for every letter, not only ASCII. The
// check warns when the name field is left and the save refuses the name.
TEST_F(Dialogs_, TheNameCheckWarnsOnAClashButNotOnTheRowsOwnName)
{
    const int pump = addVariable(QStringLiteral("Pump"), QString());
    addVariable(QStringLiteral("Tank"), QString());
    addVariable(QStringLiteral("Ölstand"), QString());
    auto editor = openEditor();
    struct Case {
        bool create;
        const char* name; // UTF-8
        bool clash;
    } cases[] = {
        {true, "Tank", true}, {true, "tank", true}, {true, "Valve", false}, {true, "ölstand", true},
        {true, "ÖLSTAND", true}, {true, "Olstand", false},
        {false, "Pump", false}, {false, "Tank", true}, {false, "Valve", false}, {false, "öLSTAND", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        caught.clear();
        if (c.create) editor->createButton->click();
        else {
            editor->selectId(pump);
            editor->editButton->click();
        }
        type(editor->nameEdit, QString::fromUtf8(c.name));
        EXPECT_EQ(editor->bsSkinDBEdit1Exit(), c.clash);
        EXPECT_EQ(boxes.showed(QStringLiteral("iOVariable Name is Already Eksist")), c.clash);
        editor->saveButton->click();
        EXPECT_EQ(caught, c.clash ? QStringList{"EDatabaseError: iOVariable Name is Already Eksist"} : QStringList());
        EXPECT_EQ(editor->state() == TForm21::State::Browse, !c.clash);
        editor->cancelButton->click();
        if (!c.clash && c.create) repo->remove(repo->findByName(QString::fromUtf8(c.name)));
    }
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagVariable ORDER BY ID")),
              (QList<QStringList>{{"Valve"}, {"Tank"}, {"Ölstand"}}));
}

// Blanks around a name are no part of it, as the broker and the run time
// read it: a name typed with them clashes with the name without them (also
// with a row an older version stored with a blank behind), is stored without
// them, and a name of blanks only is no name. The older row keeps its own
// name when it is edited.
TEST_F(Dialogs_, BlanksAroundATypedNameAreNoPartOfIt)
{
    addVariable(QStringLiteral("Tank"), QString());
    const int pump = addVariable(QStringLiteral("Pump"), QString());
    QSqlQuery(db).exec(QStringLiteral("UPDATE TagVariable SET Notes = 'Pump ' WHERE ID = %1").arg(pump));
    auto editor = openEditor();
    struct Case {
        bool create;
        const char* typed;
        const char* error; // none: saved
        const char* stored;
    } cases[] = {
        {true, "Tank ", "iOVariable Name is Already Eksist", nullptr},
        {true, "\xC2\xA0tank", "iOVariable Name is Already Eksist", nullptr}, // a no-break space before
        {true, "pump", "iOVariable Name is Already Eksist", nullptr},
        {true, "   ", "Field 'iOVariable Name' must have a value", nullptr},
        {true, " Valve  ", nullptr, "Valve"},
        {false, "Pump ", nullptr, "Pump"},
        {false, " TANK", "iOVariable Name is Already Eksist", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        caught.clear();
        if (c.create) editor->createButton->click();
        else {
            editor->selectId(pump);
            editor->editButton->click();
        }
        type(editor->nameEdit, QString::fromUtf8(c.typed));
        editor->saveButton->click();
        EXPECT_EQ(caught, c.error ? QStringList{QStringLiteral("EDatabaseError: ") + QString::fromUtf8(c.error)} : QStringList());
        if (!c.error) {
            const int id = c.create ? repo->findByName(QString::fromUtf8(c.stored)) : pump;
            EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagVariable WHERE ID = %1").arg(id)),
                      (QList<QStringList>{{QString::fromUtf8(c.stored)}}));
        }
        editor->cancelButton->click();
    }
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagVariable ORDER BY ID")), (QList<QStringList>{{"Tank"}, {"Pump"}, {"Valve"}}));
}

// The clash box takes the focus from the name field, as a real box does:
// that is no second leaving of the field, and the box opens once; the
// same clash typed again after another name opens it again.
TEST_F(Dialogs_, TheClashBoxOpensOnceForOneName)
{
    addVariable(QStringLiteral("Tank"), QString());
    struct FocusTakingBoxes : ScriptedDialogs {
        QWidget* elsewhere = nullptr;
        int open = 0;
        void message(BoxKind kind, const QString& text) override
        {
            ScriptedDialogs::message(kind, text);
            // the first box takes the focus from the field; one opened over
            // it would take it from the box
            if (open++ == 0) elsewhere->setFocus();
            --open;
        }
    } focusTaking;
    hooks.dialogs = &focusTaking;
    auto editor = openEditor();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    focusTaking.elsewhere = editor->descriptionEdit;
    editor->createButton->click();
    editor->nameEdit->setFocus();
    type(editor->nameEdit, QStringLiteral("TANK"));
    editor->formulaEdit->setFocus();
    EXPECT_EQ(focusTaking.shown.size(), 1u);
    // another name in between: the clash typed again is warned of again
    for (const char* name : {"Valve", "TANK"}) {
        editor->nameEdit->setFocus();
        type(editor->nameEdit, QLatin1String(name));
        editor->formulaEdit->setFocus();
    }
    EXPECT_EQ(focusTaking.shown.size(), 2u);
}

// Two variables may share a name (written by hand): saving or
// moving one changes only its own items row. A variable that stops reading
// a device takes its row along, link or not, so a rename meanwhile leaves
// nothing behind.
TEST_F(Dialogs_, EachSaveChangesOnlyItsOwnItemsRow)
{
    const QString p1 = QString::number(addPath(QStringLiteral("Standard Modbus"), QStringLiteral("A")));
    const QString p2 = QString::number(addPath(QStringLiteral("Standard Modbus"), QStringLiteral("B")));
    const QString p3 = QString::number(addPath(QStringLiteral("Enron Modbus"), QStringLiteral("C")));
    auto editor = openEditor();
    const auto fill = [&](const QString& name, const QString& scaling) {
        type(editor->nameEdit, name);
        editor->bsSkinDBEdit1Exit();
        type(editor->formulaEdit, scaling);
        editor->saveButton->click();
        EXPECT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
    };
    const auto create = [&](const QString& name, const QString& scaling) {
        editor->createButton->click();
        editor->kindBox->setCurrentText(QStringLiteral("Float"));
        fill(name, scaling);
        return editor->currentId();
    };
    const auto save = [&](int id, const QString& name, const QString& scaling) {
        ASSERT_TRUE(editor->selectId(id));
        editor->editButton->click();
        fill(name, scaling);
    };
    // the editor refuses a second name; one written by hand it saves as named
    const auto namesake = [&](const QString& name, const QString& scaling) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, DefaultData) "
                                 "VALUES (?, 'Program Variables', 'Float', '0')"));
        q.addBindValue(name);
        EXPECT_TRUE(q.exec());
        const int id = q.lastInsertId().toInt();
        editor->reload();
        save(id, name, scaling);
        return id;
    };
    const auto items = [&] { return companion(QStringLiteral("SELECT TopicID, ItemName, ModBusAddress FROM items ORDER BY TopicID, ItemName")); };
    using Rows = QList<QStringList>;

    const int first = create(QStringLiteral("Flow"), QStringLiteral("*%1@3#10").arg(p1));
    const int second = namesake(QStringLiteral("Flow"), QStringLiteral("*%1@3#20").arg(p2));
    EXPECT_EQ(items(), (Rows{{p1, "Flow", "10"}, {p2, "Flow", "20"}}));
    save(second, QStringLiteral("Flow"), QStringLiteral("*%1@3#21").arg(p2));
    EXPECT_EQ(items(), (Rows{{p1, "Flow", "10"}, {p2, "Flow", "21"}}));
    save(first, QStringLiteral("Flow"), QStringLiteral("*%1@3#30").arg(p3));
    EXPECT_EQ(items(), (Rows{{p2, "Flow", "21"}, {p3, "Flow", "30"}}));

    // a third one on the second's path shares its row; renamed, it takes a row of its own
    const int third = namesake(QStringLiteral("Flow"), QStringLiteral("*%1@3#21").arg(p2));
    EXPECT_EQ(items(), (Rows{{p2, "Flow", "21"}, {p3, "Flow", "30"}}));
    save(third, QStringLiteral("Flow 2"), QStringLiteral("*%1@3#22").arg(p2));
    EXPECT_EQ(items(), (Rows{{p2, "Flow", "21"}, {p2, "Flow 2", "22"}, {p3, "Flow", "30"}}));

    // a formula with the link off, renamed, then a device again
    ASSERT_FALSE(deviceLinkEnabled);
    save(first, QStringLiteral("Flow"), QStringLiteral("Level*2"));
    EXPECT_EQ(items(), (Rows{{p2, "Flow", "21"}, {p2, "Flow 2", "22"}}));
    save(first, QStringLiteral("Rate"), QStringLiteral("Level*2"));
    save(first, QStringLiteral("Rate"), QStringLiteral("*%1@3#11").arg(p1));
    EXPECT_EQ(items(), (Rows{{p1, "Rate", "11"}, {p2, "Flow", "21"}, {p2, "Flow 2", "22"}}));

    // a delete leaves a row that a namesake on the path still reads, and
    // takes its own along, link or not
    const int fourth = namesake(QStringLiteral("Flow"), QStringLiteral("*%1@3#21").arg(p2));
    boxes.answers = {Answer::Ok, Answer::Ok};
    ASSERT_TRUE(editor->selectId(fourth));
    editor->deleteButton->click();
    EXPECT_EQ(items(), (Rows{{p1, "Rate", "11"}, {p2, "Flow", "21"}, {p2, "Flow 2", "22"}}));
    ASSERT_TRUE(editor->selectId(second));
    editor->deleteButton->click();
    EXPECT_EQ(items(), (Rows{{p1, "Rate", "11"}, {p2, "Flow 2", "22"}}));
}

TEST_F(Dialogs_, PickerFiltersTakeTypedTextLiterally)
{
    for (const char* name : {"O'Brien", "100%", "1000", "a_b", "axb", "Pump"}) addVariable(QString::fromUtf8(name), QString());
    VariableRow r = VariableRepository::newRecord();
    r[QStringLiteral("Notes")] = QStringLiteral("Topic'd");
    r[QStringLiteral("TopicName")] = QStringLiteral("plant/x_1");
    r[QStringLiteral("DataDisplay")] = QStringLiteral("Boolean");
    repo->post(r);
    r = VariableRepository::newRecord();
    r[QStringLiteral("Notes")] = QStringLiteral("Formula");
    r[QStringLiteral("Scaling")] = QStringLiteral("plant/xy1");
    repo->post(r);

    TForm2 picker(*repo);
    picker.show();
    const auto names = [&picker] {
        QStringList out;
        for (int i = 0; i < picker.rowCount(); ++i) out << picker.nameAt(i);
        return out;
    };
    const QStringList all = names();
    ASSERT_EQ(all.size(), 8);
    struct Case {
        int edit;
        const char* text;
        QStringList expected;
    } cases[] = {
        {1, "O'", {"O'Brien"}},
        {1, "100%", {"100%"}},
        {1, "a_", {"a_b"}},
        {1, "%", all},
        {1, "p", {"Pump"}},
        {2, "Bool", {"Topic'd"}},
        {3, "plant/x_", {"Topic'd"}},
        {3, "plant/x", {"Formula", "Topic'd"}},
        {3, "plant(", all},
    };
    QLineEdit* edits[] = {nullptr, picker.edit1, picker.edit2, picker.edit3};
    for (const Case& c : cases) {
        QLineEdit* e = edits[c.edit];
        e->clear();
        e->setFocus();
        if (c.edit == 1) picker.Edit1Enter();
        if (c.edit == 2) picker.Edit2Enter();
        if (c.edit == 3) picker.Edit3Enter();
        QTest::keyClicks(e, QString::fromUtf8(c.text));
        EXPECT_EQ(names(), c.expected) << c.text;
    }
    // Entering a filter edit empties the other two and lifts the filter.
    picker.Edit1Enter();
    EXPECT_TRUE(picker.edit3->text().isEmpty());
    EXPECT_EQ(names(), all);
}

TEST_F(Dialogs_, PickerTypeAheadStartsOverAfterAPause)
{
    for (const char* name : {"Alpha", "Pressure", "Pump", "Tank", "Temp"}) addVariable(QString::fromLatin1(name), QString());
    TForm2 picker(*repo);
    picker.show();
    const auto current = [&picker] { return picker.nameAt(picker.list->currentRow()); };
    clock.advanceMs(5000);
    QTest::keyClick(picker.list, Qt::Key_P);
    EXPECT_EQ(current(), QStringLiteral("Pressure"));
    clock.advanceMs(400);
    QTest::keyClick(picker.list, Qt::Key_U);
    EXPECT_EQ(current(), QStringLiteral("Pump"));
    clock.advanceMs(1001);
    QTest::keyClick(picker.list, Qt::Key_T);
    EXPECT_EQ(current(), QStringLiteral("Tank"));
    clock.advanceMs(100);
    QTest::keyClick(picker.list, Qt::Key_E);
    EXPECT_EQ(current(), QStringLiteral("Temp"));
    clock.advanceMs(100);
    QTest::keyClick(picker.list, Qt::Key_Z); // nothing begins with "tez": the search text is dropped
    EXPECT_EQ(picker.searchText(), QString());
    EXPECT_EQ(current(), QStringLiteral("Temp"));
}

TEST_F(Dialogs_, ThePickersAnswerDecidesWhatTheEditorDoes)
{
    const int a = addVariable(QStringLiteral("A"), QString());
    const int b = addVariable(QStringLiteral("B"), QString());
    auto editor = openEditor();
    editor->selectId(a);
    struct Case {
        TForm2::Result result;
        TForm21::State state;
        int current;
    } cases[] = {
        {TForm2::Result::Cancel, TForm21::State::Browse, a},
        {TForm2::Result::Ok, TForm21::State::Edit, b},
        {TForm2::Result::Yes, TForm21::State::Insert, b},
    };
    for (const Case& c : cases) {
        hooks.runPicker = [&c, b](TForm2& picker, int start) {
            EXPECT_GT(start, 0);
            picker.selectId(b);
            return TForm2::Choice{c.result, b};
        };
        auto e = std::make_unique<TForm21>(*repo, hooks);
        e->selectId(a);
        e->pickerButton->click();
        EXPECT_EQ(e->state(), c.state);
        EXPECT_EQ(e->currentId(), c.current);
    }
}

TEST_F(Dialogs_, PathDialogsStoreDefaultsModifyAndDeleteWithTheirItems)
{
    DevicePaths paths(companionPath());
    TForm11 pathList(paths, boxes, &deviceLinkEnabled);
    pathList.Button3Click(); // "Modify.." on an empty list: nothing
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM topics")).isEmpty());

    // a path without its name is refused with its box, the editor staying open
    pathList.runEditor = [this](TForm12& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Path ID Configuration"));
        for (const char* name : {"", "  ", "Boiler"}) {
            caught.clear();
            editor.topicName->setText(QString::fromLatin1(name));
            editor.okButton->click();
            if (editor.result() == QDialog::Accepted) break;
            EXPECT_EQ(caught, QStringList{"EDatabaseError: Field 'Path Name' must have a value"}) << name;
            EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM topics")).isEmpty());
            EXPECT_FALSE(deviceLinkEnabled);
        }
        return editor.result();
    };
    pathList.newButton->click();
    EXPECT_TRUE(deviceLinkEnabled);
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicName, IPAddress, PortNumber, UnitID, SlaveDeviceType, UpdateInterval, "
                                       "DelayBetweenPoll, ReplyTimeOut, Retries, ConnectionTimeOut, Endian FROM topics")),
              (QList<QStringList>{{"Boiler", "127.0.0.1", "502", "1", "Standard Modbus", "1000", "30", "2000", "2", "5000", "0"}}));
    const int path = pathList.currentTopicId();

    pathList.runEditor = [](TForm12& editor) {
        editor.topicName->clear();
        QTest::keyClicks(editor.topicName, QStringLiteral("Boiler \"B\""));
        editor.slaveDeviceType->setCurrentText(QStringLiteral("Enron Modbus"));
        editor.endian->setChecked(true);
        editor.okButton->click();
        return editor.result();
    };
    pathList.modifyButton->click();
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicName, SlaveDeviceType, Endian FROM topics")),
              (QList<QStringList>{{"Boiler \"B\"", "Enron Modbus", "1"}}));
    pathList.runEditor = [](TForm12& editor) {
        QTest::keyClicks(editor.topicName, QStringLiteral("dropped"));
        editor.cancelButton->click();
        return editor.result();
    };
    pathList.modifyButton->click();
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicName FROM topics")), (QList<QStringList>{{"Boiler \"B\""}}));

    for (const char* name : {"A", "B", "C"}) addVariable(QString::fromLatin1(name), QStringLiteral("*%1@3#1").arg(path));
    deviceLinkEnabled = false;
    boxes.answers = {Answer::No, Answer::Yes};
    pathList.deleteButton->click();
    EXPECT_EQ(companion(QStringLiteral("SELECT COUNT(*) FROM items")), (QList<QStringList>{{"3"}}));
    pathList.deleteButton->click();
    EXPECT_TRUE(boxes.showed(QStringLiteral("Really delete \"Boiler \"B\"\"?")));
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM items")).isEmpty());
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM topics")).isEmpty());
    EXPECT_TRUE(deviceLinkEnabled);
    EXPECT_EQ(config(QStringLiteral("SELECT COUNT(*) FROM TagVariable WHERE Scaling LIKE '*%'")), (QList<QStringList>{{"3"}}));
}

TEST_F(Dialogs_, ThePathButtonEnablesTheLinkAndStartsAnEdit)
{
    addVariable(QStringLiteral("A"), QString());
    int shown = 0;
    hooks.runPathList = [&shown](TForm11& list) {
        ++shown;
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Path Name"));
        return int(QDialog::Accepted);
    };
    auto editor = openEditor();
    editor->pathsButton->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(deviceLinkEnabled);
    EXPECT_EQ(editor->state(), TForm21::State::Edit);
}

TEST_F(Dialogs_, SoundClipIsStoredRelativeToTheProgramFolderAndTheTestButtonToggles)
{
    addVariable(QStringLiteral("Alarmed"), QString());
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sounds/alarms")));
    const QString inside = folder + QStringLiteral("sounds/alarms/horn.wav");
    QFile(inside).open(QIODevice::WriteOnly);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("bell.wav"));
    QFile(outside).open(QIODevice::WriteOnly);
    // A folder whose name only begins like the program folder is outside it.
    const QString lookalike = dir.path() + QStringLiteral("-x/horn.wav");

    auto editor = openEditor();
    struct Case {
        QString chosen;
        QString stored;
    } cases[] = {
        {inside, QStringLiteral("sounds/alarms/horn.wav")},
        {QStringLiteral("  ") + outside + QStringLiteral(" "), outside},
        {lookalike, lookalike},
    };
    for (const Case& c : cases) {
        hooks.chooseSoundFile = [&c, this](const QString& start) {
            EXPECT_EQ(start, folder);
            return c.chosen;
        };
        auto e = std::make_unique<TForm21>(*repo, hooks);
        e->soundFileButton->click();
        EXPECT_EQ(e->state(), TForm21::State::Edit);
        e->saveButton->click();
        EXPECT_EQ(config(QStringLiteral("SELECT SoundClip FROM TagVariable")), (QList<QStringList>{{c.stored}}));
    }

    editor->reload();
    EXPECT_EQ(editor->btnSound->text(), QStringLiteral("Test Alarm"));
    editor->btnSound->click(); // the first click only stops
    EXPECT_EQ(editor->btnSound->text(), QStringLiteral("Test Alarm Sound"));
    EXPECT_FALSE(player.playing());
    editor->soundClipEdit->setText(QStringLiteral("sounds/alarms/horn.wav"));
    editor->btnSound->click();
    EXPECT_EQ(editor->btnSound->text(), QStringLiteral("Stop Alarm Sound"));
    EXPECT_EQ(player.fileName(), inside);
    editor->btnSound->click();
    EXPECT_EQ(editor->btnSound->text(), QStringLiteral("Test Alarm Sound"));
    EXPECT_FALSE(player.playing());
    editor->soundClipEdit->setText(QStringLiteral("missing.wav"));
    editor->btnSound->click();
    EXPECT_EQ(editor->btnSound->text(), QStringLiteral("Test Alarm Sound"));

    editor->alarmBox->setChecked(false);
    editor->bsSkinDBCheckRadioBox5Exit();
    EXPECT_FALSE(editor->btnSound->isEnabled());
}

TEST_F(Dialogs_, CounterKindClearsDashboardOutputAndTheRegistrationPassKeepsTheRow)
{
    addVariable(QStringLiteral("A"), QString());
    const int b = addVariable(QStringLiteral("B"), QString());
    auto editor = openEditor();
    editor->selectId(b);
    editor->Label46Click();
    EXPECT_EQ(registrationPasses, 1);
    EXPECT_EQ(editor->currentId(), b);

    editor->editButton->click();
    editor->kindBox->setCurrentText(QStringLiteral("Function Counter"));
    editor->bsSkinDBComboBox2Exit();
    EXPECT_FALSE(editor->outputBox->isChecked());
    editor->saveButton->click();
    EXPECT_EQ(variable(b, QStringLiteral("DataDisplay, EnableOutput")), (QStringList{"Function Counter", "0"}));
}

// A stored kind the list does not hold shows no entry; saving the row keeps
// it, and a row with no kind at all gets a new row's kind, never an empty one.
TEST_F(Dialogs_, TheKindListNeverSavesAnEmptyKind)
{
    struct Case {
        const char* stored;
        const char* saved;
    } cases[] = {{"", "Integer 16-bit (signed)"}, {"Legacy Kind", "Legacy Kind"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const int id = addVariable(QStringLiteral("V%1").arg(QLatin1String(c.stored).size()), QString());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE TagVariable SET DataDisplay = '%1' WHERE ID = %2")
                                           .arg(QLatin1String(c.stored)).arg(id)));
        auto editor = openEditor();
        ASSERT_TRUE(editor->selectId(id));
        EXPECT_EQ(editor->kindBox->currentIndex(), -1);
        editor->editButton->click();
        type(editor->descriptionEdit, QStringLiteral("touched"));
        editor->saveButton->click();
        ASSERT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
        EXPECT_EQ(variable(id, QStringLiteral("DataDisplay, ItemName")), (QStringList{c.saved, "touched"}));
    }
}

// A formula typed into a stored variable, left by Esc or by "+": stored as
// a click on another variable stores it; one the run time cannot work is
// refused with its box and the window stays on it.
TEST_F(Dialogs_, AVariableTypedIntoIsStoredWhenLeftByEscOrPlus)
{
    struct Case {
        const char* way;
        const char* typed;
        const char* stored; // nullptr: refused, the window on the row
    };
    int n = 0;
    for (const Case c : {Case{"Esc", "7*2", "7*2"}, Case{"+", "7*3", "7*3"}, Case{"Esc", "7 @ 2", nullptr},
                         Case{"+", "7 # 2", nullptr}}) {
        SCOPED_TRACE(std::string(c.way) + " " + c.typed);
        caught.clear();
        const int id = addVariable(QStringLiteral("Left%1").arg(++n), QString());
        auto editor = openEditor();
        ASSERT_TRUE(editor->selectId(id));
        editor->show();
        editor->formulaEdit->setFocus();
        QTest::keyClicks(editor->formulaEdit, QLatin1String(c.typed));
        if (QLatin1String(c.way) == QLatin1String("Esc")) QTest::keyClick(editor->formulaEdit, Qt::Key_Escape);
        else editor->createButton->click();
        if (c.stored) {
            EXPECT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
            EXPECT_EQ(variable(id, QStringLiteral("Scaling")), QStringList{QLatin1String(c.stored)});
        } else {
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->currentId(), id);
            EXPECT_EQ(editor->formulaEdit->text(), QLatin1String(c.typed));
            EXPECT_TRUE(caught.join('\n').contains(QStringLiteral("Nothing was saved. Formula Expression"))) << caught.join('\n').toStdString();
            EXPECT_EQ(variable(id, QStringLiteral("Scaling")), QStringList{QString()});
        }
    }
}

// The rows that follow a variable by its name (dashboard items, its monitor
// row, its device row) find it as the run time does, letter case ignored
// for every letter: rows written by hand under another case of a name
// beyond ASCII go with its rename and its delete.
TEST_F(Dialogs_, RowsNamedInAnotherCaseFollowTheVariable)
{
    deviceLinkEnabled = true;
    const int path = addPath(QStringLiteral("Standard Modbus"));
    const int id = addVariable(QStringLiteral("Ölstand"), QStringLiteral("*%1@3#10").arg(path));
    addDashboardItem(QStringLiteral("öLSTAND"));
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO MQTTTopics (TopicName, Notes) VALUES ('tank/level', 'ölstAND')"));
    {
        QSqlDatabase c = ConfigDatabase::open(QStringLiteral("by-hand"), companionPath());
        QSqlQuery(c).exec(QStringLiteral("UPDATE items SET ItemName = 'ölstand'"));
    }
    ConfigDatabase::close(QStringLiteral("by-hand"));

    auto editor = openEditor();
    ASSERT_TRUE(editor->selectId(id));
    type(editor->nameEdit, QStringLiteral("Füllstand"));
    editor->saveButton->click();
    ASSERT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
    EXPECT_EQ(config(QStringLiteral("SELECT Notes FROM TagItem")), (QList<QStringList>{{"Füllstand"}}));
    EXPECT_EQ(config(QStringLiteral("SELECT TopicName, Notes FROM MQTTTopics")), (QList<QStringList>{{"tank/level", ""}}));
    EXPECT_EQ(companion(QStringLiteral("SELECT TopicID, ItemName FROM items")),
              (QList<QStringList>{{QString::number(path), "Füllstand"}}));

    addDashboardItem(QStringLiteral("FÜLLSTAND"));
    boxes.answers = {Answer::Ok};
    editor->deleteButton->click();
    EXPECT_TRUE(config(QStringLiteral("SELECT * FROM TagItem")).isEmpty());
    EXPECT_TRUE(companion(QStringLiteral("SELECT * FROM items")).isEmpty());
}

// A row typed into is stored by every way of leaving it: a stored variable
// left by the picker (left by Esc) or by "Edit iOVariable", a new one left
// by Esc or by a second "+". A new one left untouched leaves no row, also
// after a look at the device paths.
TEST_F(Dialogs_, ARowTypedIntoIsStoredByEveryWayOfLeavingIt)
{
    struct Case {
        const char* way;
        bool isNew;
        bool typed;
    };
    hooks.runPicker = [](TForm2&, int start) { return TForm2::Choice{TForm2::Result::Cancel, start}; };
    hooks.runPathList = [](TForm11&) { return 0; };
    for (const Case c : {Case{"picker, Esc", false, true}, Case{"Edit iOVariable", false, true}, Case{"Esc", true, true},
                         Case{"+", true, true}, Case{"Esc", true, false}, Case{"+", true, false},
                         Case{"paths, Esc", false, true}, Case{"paths, Esc", true, true}, Case{"paths, Esc", true, false}}) {
        SCOPED_TRACE(std::string(c.way) + (c.isNew ? " new" : " stored") + (c.typed ? " typed" : " untouched"));
        caught.clear();
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM TagVariable"));
        const int clock = addVariable(QStringLiteral("Clock"), QString());
        QSqlQuery(db).exec(QStringLiteral("UPDATE TagVariable SET ItemName = 'Clock'"));
        auto editor = openEditor();
        ASSERT_TRUE(editor->selectId(clock));
        if (c.isNew) {
            editor->createButton->click();
            if (c.typed) {
                type(editor->nameEdit, QStringLiteral("NewVarEsc"));
                type(editor->formulaEdit, QStringLiteral("1"));
            }
        } else {
            type(editor->descriptionEdit, QStringLiteral("ClockX"));
        }
        const QString way = QLatin1String(c.way);
        if (way == QLatin1String("Esc")) QTest::keyClick(editor->nameEdit, Qt::Key_Escape);
        else if (way == QLatin1String("+")) editor->createButton->click();
        else if (way == QLatin1String("Edit iOVariable")) editor->editButton->click();
        else if (way == QLatin1String("paths, Esc")) {
            editor->pathsButton->click();
            QTest::keyClick(editor->nameEdit, Qt::Key_Escape);
        } else editor->pickerButton->click();
        EXPECT_TRUE(caught.isEmpty()) << caught.join('\n').toStdString();
        const QList<QStringList> stored = config(QStringLiteral("SELECT Notes, ItemName, Scaling FROM TagVariable ORDER BY ID"));
        if (!c.isNew) EXPECT_EQ(stored, (QList<QStringList>{{"Clock", "ClockX", ""}}));
        else if (c.typed) EXPECT_EQ(stored, (QList<QStringList>{{"Clock", "Clock", ""}, {"NewVarEsc", "", "1"}}));
        else EXPECT_EQ(stored, (QList<QStringList>{{"Clock", "Clock", ""}}));
    }
}

// The run time knows a variable by its name alone: a name cleared is
// refused with its box by every way of leaving the row, the window staying
// on it as typed; a new variable without a name is never stored.
TEST_F(Dialogs_, AVariableWithoutItsNameIsRefusedByEveryWayOfLeavingIt)
{
    const int a = addVariable(QStringLiteral("A"), QString());
    addVariable(QStringLiteral("B"), QString());
    hooks.runPicker = [](TForm2&, int start) { return TForm2::Choice{TForm2::Result::Cancel, start}; };
    const QString refusal = QStringLiteral("EDatabaseError: Field 'iOVariable Name' must have a value");
    for (const bool isNew : {false, true})
        for (const char* way : {"Save", "Esc", "another row", "+", "Edit iOVariable", "picker"}) {
            SCOPED_TRACE(std::string(way) + (isNew ? " new" : " stored"));
            caught.clear();
            auto editor = openEditor();
            ASSERT_TRUE(editor->selectId(a));
            if (isNew) editor->createButton->click();
            type(editor->descriptionEdit, QStringLiteral("typed"));
            editor->nameEdit->selectAll();
            QTest::keyClick(editor->nameEdit, Qt::Key_Delete);
            const QString w = QLatin1String(way);
            if (w == QLatin1String("Save")) editor->saveButton->click();
            else if (w == QLatin1String("Esc")) QTest::keyClick(editor->nameEdit, Qt::Key_Escape);
            else if (w == QLatin1String("another row")) editor->list->setCurrentCell(1, 0);
            else if (w == QLatin1String("+")) editor->createButton->click();
            else if (w == QLatin1String("Edit iOVariable")) editor->editButton->click();
            else editor->pickerButton->click();
            EXPECT_EQ(caught, QStringList{refusal});
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->state(), isNew ? TForm21::State::Insert : TForm21::State::Edit);
            EXPECT_EQ(editor->currentId(), a);
            EXPECT_EQ(editor->nameEdit->text(), QString());
            EXPECT_EQ(editor->descriptionEdit->text(), QStringLiteral("typed"));
            EXPECT_EQ(config(QStringLiteral("SELECT Notes, ItemName FROM TagVariable ORDER BY ID")),
                      (QList<QStringList>{{"A", ""}, {"B", ""}}));
            editor->cancelButton->click();
        }
}


// While another program holds the file so that it cannot be read, a move
// to another row says so and the grid stays on the row whose fields are
// shown: a row shown empty would take what is typed next as a new variable.
// Once the file is free, what is typed is stored to the row shown.
TEST_F(Dialogs_, ARowThatCannotBeReadKeepsTheGridOnTheRowShown)
{
    const int a = addVariable(QStringLiteral("A"), QString());
    const int b = addVariable(QStringLiteral("B"), QString());
    hooks.runPicker = [b](TForm2&, int) { return TForm2::Choice{TForm2::Result::Ok, b}; };
    for (const bool isNew : {false, true})
        for (const char* way : {"another row", "picker OK"}) {
            SCOPED_TRACE(std::string(way) + (isNew ? " new" : " stored"));
            caught.clear();
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM TagVariable WHERE ID NOT IN (%1, %2)").arg(a).arg(b));
            auto editor = openEditor();
            ASSERT_TRUE(editor->selectId(a));
            if (isNew) editor->createButton->click();
            const QString shownName = editor->nameEdit->text();
            {
                HeldFile held(folder + QStringLiteral("Quantrove.mdb"), Hold::Exclusive);
                ASSERT_TRUE(held.held());
                if (QLatin1String(way) == QLatin1String("another row")) editor->list->setCurrentCell(1, 0);
                else editor->pickerButton->click();
            }
            ASSERT_EQ(caught.size(), 1);
            EXPECT_TRUE(caught[0].contains(QStringLiteral("database is locked"))) << caught[0].toStdString();
            EXPECT_EQ(editor->currentId(), a);
            EXPECT_EQ(editor->list->rowCount(), 2);
            EXPECT_EQ(editor->state(), isNew ? TForm21::State::Insert : TForm21::State::Browse);
            EXPECT_EQ(editor->nameEdit->text(), shownName);

            type(editor->descriptionEdit, QStringLiteral("typed"));
            editor->saveButton->click();
            EXPECT_EQ(config(QStringLiteral("SELECT Notes, ItemName FROM TagVariable ORDER BY ID")),
                      isNew ? (QList<QStringList>{{"A", ""}, {"B", ""}, {shownName, "typed"}})
                            : (QList<QStringList>{{"A", "typed"}, {"B", ""}}));
            QSqlQuery(db).exec(QStringLiteral("UPDATE TagVariable SET ItemName = ''"));
        }
}


// A variable's save and delete look its items up by name in every row of
// TagItem, letter case ignored as the run time ignores it (an index cannot
// serve that): the comparison costs no more than SQLite's own lower() over
// the same rows, and finds the name in every case, beyond ASCII as within.
TEST_F(Dialogs_, TheCaselessLookUpOfItemsCostsNoMoreThanLower)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
    q.prepare(QStringLiteral("INSERT INTO TagItem (PanelID, Notes) VALUES (?, ?)"));
    for (int i = 0; i < 20000; ++i) {
        q.addBindValue(1 + i % 20);
        q.addBindValue(QStringLiteral("Tank level %1").arg(i % 10000));
        ASSERT_TRUE(q.exec());
    }
    for (const char* name : {"ölstand", "ÖLSTAND", "Olstand"}) {
        q.addBindValue(1);
        q.addBindValue(QString::fromUtf8(name));
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));

    const auto scan = [this](const char* fold, const QString& name, int& found) {
        QSqlQuery s(db);
        s.prepare(QStringLiteral("SELECT count(*) FROM TagItem WHERE %1(Notes) = %1(?)").arg(QLatin1String(fold)));
        s.addBindValue(name);
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            EXPECT_TRUE(s.exec() && s.next()) << s.lastError().text().toStdString();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            best = std::min(best, (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
        }
        found = s.value(0).toInt();
        return best;
    };
    int found = 0;
    const double lower = scan("lower", QStringLiteral("TANK LEVEL 77"), found);
    EXPECT_EQ(found, 2);
    const double caseless = scan("caseless", QStringLiteral("TANK LEVEL 77"), found);
    EXPECT_EQ(found, 2);
    EXPECT_LT(caseless, 2 * lower) << "caseless " << caseless << " ms, lower " << lower << " ms";
    scan("caseless", QStringLiteral("Ölstand"), found);
    EXPECT_EQ(found, 2);
}

} // namespace
} // namespace qr::test
