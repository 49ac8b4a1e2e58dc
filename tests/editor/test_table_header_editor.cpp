// The table header and chart editor of a REST grid against a real HTTP
// server on 127.0.0.1: column rows made from the first answer, formats and
// thresholds stored and painted, the chart applied to the dashboard, bad
// answers, and the grid's password kept out of sight.
#include "links/RestFixture.h"

#include "common/TColor.h"
#include "editor/dialogs/tableheader/TForm24.h"
#include "widgets/ColorField.h"
#include "widgets/ReflectionLabel.h"
#include "platform/Dialogs.h"
#include "platform/UnsavedChanges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QAbstractButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace qr;
using namespace qr::test;
using qr::rest::CellMark;
using qr::rest::TForm24;

namespace {

const char* const Readings = R"([{"time":"2026-03-01T10:00:00","load&#37;":21.5,"level":-5,"site":"North"},)"
                             R"({"time":"2026-03-01T11:00:00","load&#37;":"n/a","level":40,"site":"South"}])";

class TableHeaderEditorTest : public RestFixture {
protected:
    void SetUp() override
    {
        RestFixture::SetUp();
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
    }
    void TearDown() override
    {
        form.reset();
        Dialogs::install(std::make_shared<ScriptedDialogs>());
        RestFixture::TearDown();
    }

    // Runs action and waits until the window has handled the answer it asked for.
    bool awaitAnswer(const std::function<void()>& action)
    {
        bool handled = false;
        const auto c = QObject::connect(form.get(), &TForm24::answerHandled, [&handled] { handled = true; });
        action();
        const bool ok = waitFor([&handled] { return handled; });
        QObject::disconnect(c);
        return ok;
    }
    // Opens the window on grid 7 and waits for the answer to its first request.
    TForm24& open()
    {
        form = std::make_unique<TForm24>(db, 7, host, nullptr);
        EXPECT_TRUE(awaitAnswer([this] { form->show(); }));
        return *form;
    }
    bool refresh() { return awaitAnswer([this] { form->refreshTable(); }); }
    // TagColumns of grid 7 as "Columns:Caption:TextAlign" in column order.
    QStringList columnRows()
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT Columns, Caption, TextAlign FROM TagColumns WHERE ID = 7 ORDER BY Columns"));
        QStringList out;
        while (q.next()) out << q.value(0).toString() + ':' + q.value(1).toString() + ':' + q.value(2).toString();
        return out;
    }
    QVariant stored(const QString& sql)
    {
        QSqlQuery q(db);
        q.exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    QString cell(int r, int c) const
    {
        QTableWidgetItem* i = form->previewGrid()->item(r, c);
        return i ? i->text() : QStringLiteral("<none>");
    }
    void selectColumn(int row) { form->columnGrid()->setCurrentCell(row, 1); }

    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm24> form;
};

} // namespace

TEST_F(TableHeaderEditorTest, FirstAnswerOfNewGridMakesOneColumnRowPerKey)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    grid(7, QStringLiteral("readings"));
    open();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("This is a New Grid..!")));
    EXPECT_EQ(columnRows(), (QStringList{QStringLiteral("0:time:Center"), QStringLiteral("1:load%:Center"),
                                         QStringLiteral("2:level:Center"), QStringLiteral("3:site:Center")}));
    ASSERT_EQ(form->previewGrid()->columnCount(), 4);
    ASSERT_EQ(form->previewGrid()->rowCount(), 3);
    EXPECT_EQ(cell(0, 1), QStringLiteral("load%"));
    EXPECT_EQ(form->previewGrid()->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_TRUE(form->previewGrid()->item(0, 1)->font().bold());
    EXPECT_EQ(cell(1, 0), QStringLiteral("2026-03-01 10:00:00"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("21.5"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("n/a")); // a quoted text stays the text
    EXPECT_EQ(cell(1, 3), QStringLiteral("North"));

    // A second request finds the rows and makes none; an edited caption is the title.
    sql(QStringLiteral("UPDATE TagColumns SET Caption = ' Load ' WHERE ID = 7 AND Columns = 1"));
    form.reset();
    dialogs->shown.clear();
    open();
    EXPECT_FALSE(dialogs->showed(QStringLiteral("This is a New Grid..!")));
    EXPECT_EQ(columnRows().size(), 4);
    EXPECT_EQ(cell(0, 1), QStringLiteral("Load"));
}

TEST_F(TableHeaderEditorTest, PostedFormatsAndThresholdsAreStoredAndPainted)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    grid(7, QStringLiteral("readings"));
    open();
    form->toggleTableHeader();
    ASSERT_TRUE(form->headerShown());
    QTableWidget* columns = form->columnGrid();
    ASSERT_EQ(columns->rowCount(), 4);

    // Row 0: a date format and right-aligned cells.
    selectColumn(0);
    columns->item(0, 3)->setText(QStringLiteral("dd/mm/yyyy hh:nn"));
    columns->item(0, 4)->setText(QStringLiteral("Right Justify"));
    // Moving on posts row 0; row 2 gets thresholds and its colours.
    selectColumn(2);
    TForm24::ColumnFields f = form->columnFields();
    f.conditional->setChecked(true);
    f.minValue->setText(QStringLiteral("0"));
    f.maxValue->setText(QStringLiteral("30"));
    f.minColor->setValue(0x0000FF);
    f.minFontColor->setValue(0xFFFFFF);
    f.maxColor->setValue(0x00FF00);
    f.maxFontColor->setValue(0x000080);
    f.showChart->setChecked(true);
    ASSERT_TRUE(form->postColumn());
    // Row 1 (load%) with thresholds: its quoted text cell is never marked.
    selectColumn(1);
    f.conditional->setChecked(true);
    f.minValue->setText(QStringLiteral("25"));
    f.minColor->setValue(0x00FFFF);
    ASSERT_TRUE(form->postColumn());

    EXPECT_EQ(stored(QStringLiteral("SELECT Format || '|' || ColumnAlign FROM TagColumns WHERE ID = 7 AND Columns = 0")),
              QStringLiteral("dd/mm/yyyy hh:nn|Right Justify"));
    EXPECT_EQ(stored(QStringLiteral("SELECT ConditionalFormat || '|' || MinValue || '|' || MaxValue || '|' || MinColor "
                                    "|| '|' || MinFontColor || '|' || MaxColor || '|' || MaxFontColor || '|' || ShowChart "
                                    "FROM TagColumns WHERE ID = 7 AND Columns = 2")),
              QStringLiteral("1|0|30|255|16777215|65280|128|1"));

    ASSERT_TRUE(refresh());
    EXPECT_EQ(cell(1, 0), QStringLiteral("01-03-2026 10:00")); // "/" writes the program's date separator
    EXPECT_EQ(form->previewGrid()->item(1, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // level: -5 holds "-", is tried as a date-time and shown unchanged, unmarked;
    // 40 lies above 30.
    EXPECT_EQ(cell(1, 2), QStringLiteral("-5"));
    EXPECT_EQ(form->markAt(1, 2), CellMark::None);
    EXPECT_EQ(form->markAt(2, 2), CellMark::Above);
    EXPECT_EQ(form->previewGrid()->item(2, 2)->background().color(), fromTColor(0x00FF00));
    EXPECT_EQ(form->previewGrid()->item(2, 2)->foreground().color(), fromTColor(0x000080));
    // load%: 21.5 is below 25.
    EXPECT_EQ(form->markAt(1, 1), CellMark::Below);
    EXPECT_EQ(form->previewGrid()->item(1, 1)->background().color(), fromTColor(0x00FFFF));
    EXPECT_EQ(form->previewGrid()->item(1, 1)->foreground().color(), fromTColor(0)); // the row's own font colour
    EXPECT_EQ(form->markAt(2, 1), CellMark::None);

    // A threshold that is no number is refused and nothing is written.
    f.minValue->setText(QStringLiteral("abc"));
    EXPECT_FALSE(form->postColumn());
    EXPECT_EQ(stored(QStringLiteral("SELECT MinValue FROM TagColumns WHERE ID = 7 AND Columns = 1")), QStringLiteral("25"));
}

// The dashboard's grid keeps polling while the window is open: a format
// posted there shows at the grid's next answer, not only after the next
// build of the panel.
TEST_F(TableHeaderEditorTest, PostedFormatReachesTheRunningGridAtItsNextAnswer)
{
    const char* later = R"([{"time":"2026-03-01T10:00:00","load&#37;":22,"level":-5,"site":"North"}])";
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    grid(7, QStringLiteral("readings"), QStringLiteral("Interval = 100"));
    start();
    ASSERT_TRUE(step(7));
    rest::ResultGrid* running = gridView(7);
    ASSERT_TRUE(running);
    const auto firstCell = [running] { return running->model()->index(0, 0).data().toString().toStdString(); };
    ASSERT_EQ(running->model()->rowCount(), 2);
    const std::string unformatted = firstCell();

    open();
    form->toggleTableHeader();
    selectColumn(0);
    form->columnGrid()->item(0, 3)->setText(QStringLiteral("dd/mm/yyyy hh:nn"));
    ASSERT_TRUE(form->postColumn());
    routes({{QStringLiteral("/readings"), answer(json(later))}});
    ASSERT_TRUE(step(7));
    ASSERT_EQ(running->model()->rowCount(), 1) << "the next answer was shown";
    EXPECT_NE(unformatted, "01-03-2026 10:00");
    EXPECT_EQ(firstCell(), "01-03-2026 10:00");
}

TEST_F(TableHeaderEditorTest, ApplyingTheChartTwiceKeepsOneSeriesSet)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    grid(7, QStringLiteral("readings"), QStringLiteral("EnableChart = 1, ChartColumn = 3, ChartLeft = 40, ChartTop = 50"));
    open();
    sql(QStringLiteral("UPDATE TagColumns SET ShowChart = 1 WHERE ID = 7 AND Columns IN (1, 2)"));
    form->toggleTableHeader(); // reloads the rows
    form->toggleChartProperties();
    ASSERT_TRUE(form->chartPropertiesShown());
    EXPECT_EQ(form->chartColumnBox()->currentData().toInt(), 3);

    form->chartPreview();
    ASSERT_TRUE(form->previewChart());
    // the apply display shows its reflection label; a click on it applies
    auto* display = form->findChild<QWidget*>(QStringLiteral("VrDisplay1"));
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->isVisibleTo(form.get()));
    auto* reflection = display->findChild<ReflectionLabel*>();
    ASSERT_TRUE(reflection);
    EXPECT_EQ(reflection->text(), QStringLiteral("Apply Chart"));
    QTest::mouseClick(reflection, Qt::LeftButton);
    QTest::mouseClick(reflection, Qt::LeftButton);
    rest::ResultChart* applied = chart(7);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->series.size(), 4u); // one per column row, not twice
    EXPECT_EQ(applied->pos(), QPoint(40, 50));
    // Column 1's numbers only (its "n/a" is no point), labelled by the site column.
    const auto& load = applied->series[1];
    ASSERT_EQ(load.tag, 1);
    ASSERT_EQ(load.points.size(), 1u);
    EXPECT_EQ(load.points[0].y, 21.5);
    EXPECT_EQ(load.points[0].label, QStringLiteral("North"));
    const auto& level = applied->series[2];
    ASSERT_EQ(level.points.size(), 2u);
    EXPECT_EQ(level.points[1].x, 2);
    EXPECT_EQ(level.points[1].y, 40);
    EXPECT_TRUE(applied->series[3].points.empty()); // the label column
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Update Success...")));

    // The chart stays on the dashboard after the window has gone.
    form->reject();
    form.reset();
    EXPECT_EQ(chart(7), applied);
}

TEST_F(TableHeaderEditorTest, AnswersWithoutRowsWriteNothing)
{
    routes({{QStringLiteral("/html"), answer(json("<html><body>Service down</body></html>"))},
            {QStringLiteral("/error"), answer(json(Readings), 500)}});
    struct Case {
        const char* api;
        const char* message;
    };
    for (const Case c : {Case{"html", "No data to display.."}, Case{"error", "No data to show in grid"}}) {
        SCOPED_TRACE(c.api);
        sql(QStringLiteral("DELETE FROM TagGrid"));
        grid(7, QString::fromLatin1(c.api));
        dialogs->shown.clear();
        open();
        EXPECT_TRUE(dialogs->showed(QString::fromLatin1(c.message)));
        EXPECT_TRUE(columnRows().isEmpty());
        // Without data the chart properties do not open.
        form->enableChartBox()->setChecked(true);
        form->toggleChartProperties();
        EXPECT_FALSE(form->chartPropertiesShown());
        EXPECT_TRUE(dialogs->showed(QStringLiteral("There is No Data..")));
        form.reset();
    }
}

TEST_F(TableHeaderEditorTest, PasswordIsSentButNeverShown)
{
    const QString secret = QStringLiteral("s3cr3t-Pw");
    QJsonObject guarded = answer(json(Readings));
    guarded.insert(QStringLiteral("auth"), QStringLiteral("op:") + secret);
    routes({{QStringLiteral("/readings"), guarded}, {QStringLiteral("/denied"), answer(json("no"), 401)}});
    grid(7, QStringLiteral("readings"), QStringLiteral("UserName = 'op', Password = '%1'").arg(secret));
    open();
    ASSERT_EQ(server().requests().size(), 1);
    EXPECT_EQ(server().requests().at(0).header("Authorization"), "Basic " + ("op:" + secret).toUtf8().toBase64());
    EXPECT_EQ(columnRows().size(), 4);

    TForm24::Request r = form->request();
    r.apiName = QStringLiteral("denied");
    form->setRequest(r);
    form->refreshTable(); // connects again
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(dialogs->showed(QStringLiteral("No data to show in grid")));

    form->toggleTableHeader();
    QStringList texts{form->windowTitle()};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->text();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < t->rowCount(); ++i)
                for (int j = 0; j < t->columnCount(); ++j)
                    if (t->item(i, j)) texts << t->item(i, j)->text();
    }
    for (const auto& s : dialogs->shown) texts << s.text;
    for (const QString& t : texts) EXPECT_FALSE(t.contains(secret)) << t.toStdString();
    for (const QString& l : logLines()) EXPECT_FALSE(l.contains(secret)) << l.toStdString();
}

TEST_F(TableHeaderEditorTest, DraggingWithResizingOnStoresTheGridSize)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    grid(7, QStringLiteral("readings"));
    open();
    QWidget* viewport = form->previewGrid()->viewport();
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    // Without the check box a drag resizes nothing.
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, {200, 150}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {200, 150}, Qt::NoButton);
    EXPECT_EQ(stored(QStringLiteral("SELECT GridWidth FROM TagGrid WHERE ID = 7")).toInt(), 320);

    form->resizingBox()->setChecked(true);
    const QPoint origin = viewport->mapTo(form->previewGrid(), QPoint(0, 0));
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(250, 140) - origin, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(30, 10) - origin, Qt::LeftButton); // too small: kept
    send(QEvent::MouseButtonRelease, QPoint(30, 10) - origin, Qt::NoButton);
    EXPECT_EQ(form->previewGrid()->size(), QSize(250, 140));
    EXPECT_EQ(stored(QStringLiteral("SELECT GridWidth || 'x' || GridHeight FROM TagGrid WHERE ID = 7")),
              QStringLiteral("250x140"));
}

// Unquoted values: null and NAN read as 0, thousands commas go, numbers of a
// defined column are written back in single precision; texts that do not
// read as date-times stay texts.
TEST(PreviewCellTest, ValueTexts)
{
    rest::ColumnRow defined;
    defined.ConditionalFormat = true;
    defined.MinValue = QStringLiteral("10");
    struct Case {
        const char* value;
        bool withRow;
        const char* text;
        CellMark mark;
    };
    const Case cases[] = {
        {"null", true, "0", CellMark::Below},
        {"NAN", false, "0", CellMark::None},
        {"1,234.5", true, "1234.5", CellMark::None},
        {"1,234.5", false, "1234.5", CellMark::None},
        {"0.1", true, "0.100000001490116", CellMark::Below},
        {"2026-03-01T10:00:00Z", false, "2026-03-01 10:00:00", CellMark::None},
        {"12:ab:cd", false, "12:ab:cd", CellMark::None},
        {"'x'", false, "x", CellMark::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const rest::PreviewCell cell = rest::previewCell(QString::fromLatin1(c.value), c.withRow ? &defined : nullptr, 46000.0);
        EXPECT_EQ(cell.text, QString::fromLatin1(c.text));
        EXPECT_EQ(cell.mark, c.mark);
    }
}

// Leaving a column's edit that cannot be stored (a threshold that is no
// number) by Esc or by "Show Chart Properties" (which reads the columns
// again) says why and keeps the window and the edit; once it reads as a
// number, the same way stores it.
TEST_F(TableHeaderEditorTest, AColumnEditThatCannotBeStoredIsKeptOnEscAndOnTheChartProperties)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "Show Chart Properties");
        grid(7, QStringLiteral("readings"), QStringLiteral("EnableChart = 1, ChartColumn = 3"));
        open();
        form->toggleTableHeader();
        selectColumn(1);
        QLineEdit* minValue = form->columnFields().minValue;
        const auto leave = [&] {
            if (esc) QTest::keyClick(minValue, Qt::Key_Escape);
            else form->toggleChartProperties();
        };
        minValue->setFocus();
        QTest::keyClicks(minValue, QStringLiteral("abc"));
        leave();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->chartPropertiesShown());
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("'abc' is not a valid number"));
        EXPECT_EQ(minValue->text(), QStringLiteral("abc"));

        minValue->selectAll();
        QTest::keyClicks(minValue, QStringLiteral("12"));
        leave();
        EXPECT_EQ(form->isVisible(), !esc);
        EXPECT_EQ(stored(QStringLiteral("SELECT MinValue FROM TagColumns WHERE ID = 7 AND Columns = 1")), QStringLiteral("12"));
        form.reset();
        sql(QStringLiteral("DELETE FROM TagGrid"));
        sql(QStringLiteral("DELETE FROM TagColumns"));
    }
}

// "Enable Time Series Chart" ticked, the chart properties opened (the tick
// stays as set), a height typed, then the window left: the user is asked
// whether to save; Yes stores the tick and the height, No drops them, Cancel
// keeps the window with them.
TEST_F(TableHeaderEditorTest, ChartSettingsNotPostedAreSavedDroppedOrKeptAsAnswered)
{
    routes({{QStringLiteral("/readings"), answer(json(Readings))}});
    struct Case {
        const char* way;
        Answer answer;
        const char* stored; // EnableChart|ChartHeight
        bool staysOpen;
    };
    const Case cases[] = {{"Close", Answer::Yes, "1|150", false},
                          {"Esc", Answer::No, "0|0", false},
                          {"Close", Answer::Cancel, "0|0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + " " + std::to_string(int(c.answer)));
        sql(QStringLiteral("DELETE FROM TagGrid"));
        sql(QStringLiteral("DELETE FROM TagColumns"));
        grid(7, QStringLiteral("readings"), QStringLiteral("EnableChart = 0, ChartHeight = 0"));
        dialogs->shown.clear();
        dialogs->answers = {c.answer};
        open();
        const auto button = [this](const QString& text) {
            for (QPushButton* b : form->findChildren<QPushButton*>())
                if (b->text() == text) return b;
            return static_cast<QPushButton*>(nullptr);
        };
        QTest::mouseClick(form->enableChartBox(), Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("Edit Chart Properties")), Qt::LeftButton);
        ASSERT_TRUE(form->chartPropertiesShown());
        EXPECT_TRUE(form->enableChartBox()->isChecked()) << "opening the chart properties keeps the tick just set";
        auto* height = form->findChild<QSpinBox*>(QStringLiteral("ChartHeight"));
        ASSERT_TRUE(height);
        height->setFocus();
        height->selectAll();
        QTest::keyClicks(height, QStringLiteral("150"));

        if (QLatin1String(c.way) == QLatin1String("Esc")) QTest::keyClick(form.get(), Qt::Key_Escape);
        else QTest::mouseClick(button(QStringLiteral("Close")), Qt::LeftButton);
        EXPECT_TRUE(dialogs->showed(unsavedChangesText(QStringLiteral("Edit Table Header and Chart"))));
        EXPECT_EQ(form->isVisible(), c.staysOpen);
        EXPECT_EQ(stored(QStringLiteral("SELECT EnableChart || '|' || ChartHeight FROM TagGrid WHERE ID = 7")).toString(),
                  QLatin1String(c.stored));
        if (c.staysOpen) {
            EXPECT_TRUE(form->enableChartBox()->isChecked());
            EXPECT_EQ(height->value(), 150);
        }
        form.reset();
    }
}
