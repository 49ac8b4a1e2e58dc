// The mouse wheel over the fields of the editor on a whole shell: turned
// over a number or a pick list the user has not clicked, it scrolls the page
// (the REST Client page) and leaves the field as it was, also in the editor's
// own windows (the variable editor); once the field has the focus the wheel
// changes it. The wheel events come from the window, as the window system's
// do, so the window picks the field under the pointer itself.
#include "shell/ShellFixture.h"

#include "NextModal.h"

#include "editor/EditorPage.h"
#include "editor/EditorSidePanel.h"
#include "peers/Ports.h"
#include "editor/variables/TForm21.h"
#include "shell/EditPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace qr::test {
namespace {

class WheelFieldsTest : public ShellFixture {
protected:
    // A started shell on these rows with the editor open in an active window.
    void openEditor(const QString& rows)
    {
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);") + rows);
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
        shell->main->resize(1280, 800);
        shell->main->show();
        shell->main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell->main.get()));
    }
};

// One notch of the wheel turned towards the user over the middle of `w`.
void wheelDown(QWidget* w)
{
    QWidget* top = w->window();
    const QPoint centre = w->rect().center();
    QWheelEvent e(QPointF(w->mapTo(top, centre)), QPointF(w->mapToGlobal(centre)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(top->windowHandle(), &e);
}

TEST_F(WheelFieldsTest, WheelScrollsTheRestPageOverFieldsWithoutFocusAndTurnsAFocusedOne)
{
    openEditor(QStringLiteral("INSERT INTO TagGrid (PanelID, GridName, ServerName, ServerPort, Interval, RestTimeOut, GridFontName)"
                              " VALUES (1, 'Tanks', '127.0.0.1', '%1', 0, 3000, 'DejaVu Sans');")
                   .arg(freeTcpPort()));
    if (HasFatalFailure()) return;
    EditorSidePanel& side = *shell->editor->Panel1;
    side.showPage(QStringLiteral("PageRest"));
    auto* page = qobject_cast<EditorPage*>(side.page(QStringLiteral("PageRest")));
    ASSERT_TRUE(page);
    QScrollBar* scroll = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the page is taller than the side panel";

    struct Field {
        const char* name;
        std::function<std::string(QWidget*)> value;
    };
    const Field fields[] = {
        {"eRestTimeOut", [](QWidget* w) { return std::to_string(static_cast<QSpinBox*>(w)->value()); }},
        {"eGridFontName", [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText().toStdString(); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        auto* field = page->findChild<QWidget*>(QString::fromLatin1(f.name));
        ASSERT_TRUE(field);
        const std::string before = f.value(field);
        side.setFocus(); // the field has not been clicked

        // scrolled over it: the page moves, the field keeps its value
        scroll->setValue(0);
        page->scrollArea()->ensureWidgetVisible(field);
        const int at = scroll->value();
        ASSERT_LT(at, scroll->maximum());
        wheelDown(field);
        EXPECT_GT(scroll->value(), at);
        EXPECT_EQ(f.value(field), before);
        EXPECT_FALSE(field->hasFocus());

        // reached with Tab first: the wheel turns the field and the page stays
        page->scrollArea()->ensureWidgetVisible(field);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
        const int still = scroll->value();
        wheelDown(field);
        EXPECT_NE(f.value(field), before);
        EXPECT_EQ(scroll->value(), still);
    }
    EXPECT_EQ(page->findChild<QSpinBox*>(QStringLiteral("eRestTimeOut"))->value(), 2999);
}

// The variable editor's kind of variable, a pick list in a window of its own:
// the wheel over it leaves the kind and the variable untouched.
TEST_F(WheelFieldsTest, WheelOverTheVariableEditorsKindLeavesItAsItWas)
{
    openEditor(QStringLiteral("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval, TopicName)"
                              " VALUES (1, 'Level', 'Program Variables', 'Float', '0', '', '1000', '');"));
    if (HasFatalFailure()) return;
    bool ran = false;
    onNextModal(shell->main.get(), [&](QDialog& d) {
        auto* editor = qobject_cast<TForm21*>(&d);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        editor->nameEdit->setFocus();
        const std::string kind = editor->kindBox->currentText().toStdString();
        ASSERT_FALSE(kind.empty());
        wheelDown(editor->kindBox);
        EXPECT_EQ(editor->kindBox->currentText().toStdString(), kind);
        EXPECT_FALSE(editor->kindBox->hasFocus());
        EXPECT_EQ(editor->state(), TForm21::State::Browse) << "nothing was edited";
        ran = true;
    });
    shell->editor->context.editVariable(1, false);
    EXPECT_TRUE(ran);
    EXPECT_EQ(value(QStringLiteral("SELECT DataDisplay FROM TagVariable WHERE ID = 1")).toString(), "Float");
}

} // namespace
} // namespace qr::test
