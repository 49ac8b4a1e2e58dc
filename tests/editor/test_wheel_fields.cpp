// The mouse wheel over the REST Client page of the editor on a whole shell:
// turned over a number or a pick list the user has not clicked, it scrolls
// the page and leaves the field as it was; once the field has the focus the
// wheel changes it. The wheel events come from the window, as the window
// system's do, so the page picks the field under the pointer itself.
#include "shell/ShellFixture.h"

#include "editor/EditorPage.h"
#include "editor/EditorSidePanel.h"
#include "peers/Ports.h"
#include "shell/EditPanel.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace qr::test {
namespace {

class WheelFieldsTest : public ShellFixture {};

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
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"
                       "INSERT INTO TagGrid (PanelID, GridName, ServerName, ServerPort, Interval, RestTimeOut, GridFontName)"
                       " VALUES (1, 'Tanks', '127.0.0.1', '%1', 0, 3000, 'DejaVu Sans');")
            .arg(freeTcpPort()));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    shell->services.EditPanel();
    ASSERT_TRUE(shell->main->state.DesignMode);
    shell->main->resize(1280, 800);
    shell->main->show();
    shell->main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell->main.get()));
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

} // namespace
} // namespace qr::test
