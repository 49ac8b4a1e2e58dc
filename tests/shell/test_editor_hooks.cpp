// The editor opened on a whole shell, with the real modal dialogs answered by
// a script: the variable picker and editor behind the item page, the variable
// editor's MQTT client page and its topic picker.
#include "shell/ShellFixture.h"

#include "editor/EditorSidePanel.h"
#include "editor/pages/ItemPage.h"
#include "links/pages/MqttClientPage.h"
#include "links/pages/TopicPicker.h"
#include "registry/editor/TForm2.h"
#include "registry/editor/TForm21.h"
#include "shell/EditPanel.h"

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

} // namespace
} // namespace qr::test
