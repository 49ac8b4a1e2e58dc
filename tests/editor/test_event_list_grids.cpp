// The event list window's grids as the designer reads them: the label and
// picture actions of the current event listed by their names (a click on a
// name shows that action in the fields above), and the item action grid's
// columns as wide as what their cells hold rather than cut while the last
// column stands empty.
#include "EditorGridsFixture.h"

#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace qr::test {
namespace {

// Adds no members to EditorGridsTest; the tests below share its setup under this suite name.
class EventListGridsTest : public EditorGridsTest {};

TEST_F(EventListGridsTest, LabelAndPictureActionsAreListedByNameAndPickedThere)
{
    // 'other event' belongs to event 2. Its absence from the expected list checks that the label
    // grid lists only the current event's actions.
    sql(QStringLiteral(R"(
INSERT INTO TagActionLabel (EventID, ActionName) VALUES (1, 'caption red'), (1, 'caption back'), (2, 'other event');
INSERT INTO TagActionImages (EventID, ActionName) VALUES (1, 'valve shown'), (1, 'valve turned');
)"));
    within(Place::EventListWindow, [&](QWidget& window) {
        // Each tuple gives a grid, the line edit that shows its current row, and the grid's column
        // 0 as the test expects shown to render it, rows joined by " | ". The same checks then run
        // on both grids.
        for (const auto& [gridName, fieldName, names] :
             {std::tuple{"LabelActionGrid", "LabelActionName", "caption red | caption back"},
              std::tuple{"ImageActionGrid", "ImageActionName", "valve shown | valve turned"}}) {
            auto* grid = window.findChild<QTableView*>(QLatin1String(gridName));
            ASSERT_TRUE(grid) << gridName;
            EXPECT_TRUE(grid->isVisible()) << gridName;
            EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Action Name")) << gridName;
            EXPECT_EQ(shown(*grid, 0), names) << gridName;
            // Clicks the centre of row 1's first cell, so the field must then hold the second
            // name.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
            auto* field = window.findChild<QLineEdit*>(QLatin1String(fieldName));
            ASSERT_TRUE(field) << fieldName;
            // section(" | ", 1) keeps everything after the first separator. For "caption red |
            // caption back" that is "caption back", the row just clicked.
            EXPECT_EQ(field->text().toStdString(), QString::fromLatin1(names).section(QStringLiteral(" | "), 1).toStdString())
                << gridName << ": the field shows the row clicked";
        }
    });
}

TEST_F(EventListGridsTest, ItemActionColumnsAreAsWideAsTheirCells)
{
    // Gives the row named 'horn' a long name and a long value, so its cells need more width than
    // short text would.
    sql(QStringLiteral("UPDATE TagAction SET ActionName = 'Open cooling valve', NewDataValue = '1234567.891' "
                       "WHERE ActionName = 'horn'"));
    within(Place::EventListWindow, [&](QWidget& window) {
        auto* grid = window.findChild<QTableView*>(QStringLiteral("ItemActionGrid"));
        ASSERT_TRUE(grid);
        QHeaderView* header = grid->horizontalHeader();
        // The condition c + 1 < count() leaves out the last column: with 5 sections, c runs from 0
        // to 3. The cast is needed because sizeHintForColumn is public in QAbstractItemView but
        // protected in QTableView's override.
        for (int c = 0; c + 1 < header->count(); ++c)
            EXPECT_GE(header->sectionSize(c), static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c))
                << "column " << header->model()->headerData(c, Qt::Horizontal).toString().toStdString() << " cuts its cells";
    });
}

TEST_F(EventListGridsTest, TheRowClickedAfterAnUntouchedNewRowIsTheRowShownAndSelected)
{
    // enough actions that each grid scrolls: "+" shows the new row at the
    // grid's end, and leaving it untouched drops it under the mouse
    QString rowsSql;
    // Inserts 40 rows of each kind for event 1, all sent to sql in one batch of 120 statements.
    for (int i = 0; i < 40; ++i)
        rowsSql += QStringLiteral("INSERT INTO TagActionLabel (EventID, ActionName) VALUES (1, 'caption %1');"
                                  "INSERT INTO TagActionImages (EventID, ActionName) VALUES (1, 'picture %1');"
                                  "INSERT INTO TagAction (EventID, ActionName) VALUES (1, 'item %1');")
                       .arg(i);
    sql(rowsSql);
    within(Place::EventListWindow, [&](QWidget& window) {
        for (const auto& [gridName, navigatorName, fieldName] :
             {std::tuple{"LabelActionGrid", "LabelActionNavigator", "LabelActionName"},
              std::tuple{"ImageActionGrid", "ImageActionNavigator", "ImageActionName"},
              std::tuple{"ItemActionGrid", "ItemActionNavigator", ""}}) {
            SCOPED_TRACE(gridName);
            auto* grid = window.findChild<QTableView*>(QLatin1String(gridName));
            auto* navigator = window.findChild<RowsNavigator*>(QLatin1String(navigatorName));
            ASSERT_TRUE(grid && navigator);
            auto* plus = navigator->findChild<QPushButton*>(QStringLiteral("Insert"));
            ASSERT_TRUE(plus);
            QTest::mouseClick(plus, Qt::LeftButton);
            // The row count is read after Insert, so it includes the new row.
            const int rows = grid->model()->rowCount();
            // Lets queued events run before the target row's rectangle is read.
            QApplication::processEvents();
            // The target counts back from the end: if rows is 41, target is 38. Its name is read
            // before the click, because dropping the new row shifts the rows after it.
            const int target = rows - 3;
            const QString name = grid->model()->index(target, 0).data().toString();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(target, 0)).center());
            // The click leaves the untouched new row, so the grid must now hold one row fewer.
            ASSERT_EQ(grid->model()->rowCount(), rows - 1) << "the untouched new row is dropped";
            EXPECT_EQ(currentRow(*grid, 0), name.toStdString()) << "the grid selects the row clicked";
            // The item action grid's field name is empty, so *fieldName is the terminating zero
            // and the field check is skipped.
            if (*fieldName) {
                auto* field = window.findChild<QLineEdit*>(QLatin1String(fieldName));
                ASSERT_TRUE(field);
                EXPECT_EQ(field->text(), name) << "the fields show the row clicked";
            }
        }
    });
}

} // namespace
} // namespace qr::test
