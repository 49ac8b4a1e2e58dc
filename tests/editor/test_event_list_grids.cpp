// The event list window's grids as the designer reads them: the label and
// picture actions of the current event listed by their names (a click on a
// name shows that action in the fields above), and the item action grid's
// columns as wide as what their cells hold rather than cut while the last
// column stands empty.
#include "EditorGridsFixture.h"

#include <QHeaderView>
#include <QLineEdit>

namespace qr::test {
namespace {

class EventListGridsTest : public EditorGridsTest {};

TEST_F(EventListGridsTest, LabelAndPictureActionsAreListedByNameAndPickedThere)
{
    sql(QStringLiteral(R"(
INSERT INTO TagActionLabel (EventID, ActionName) VALUES (1, 'caption red'), (1, 'caption back'), (2, 'other event');
INSERT INTO TagActionImages (EventID, ActionName) VALUES (1, 'valve shown'), (1, 'valve turned');
)"));
    within(Place::EventListWindow, [&](QWidget& window) {
        for (const auto& [gridName, fieldName, names] :
             {std::tuple{"LabelActionGrid", "LabelActionName", "caption red | caption back"},
              std::tuple{"ImageActionGrid", "ImageActionName", "valve shown | valve turned"}}) {
            auto* grid = window.findChild<QTableView*>(QLatin1String(gridName));
            ASSERT_TRUE(grid) << gridName;
            EXPECT_TRUE(grid->isVisible()) << gridName;
            EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Action Name")) << gridName;
            EXPECT_EQ(shown(*grid, 0), names) << gridName;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
            auto* field = window.findChild<QLineEdit*>(QLatin1String(fieldName));
            ASSERT_TRUE(field) << fieldName;
            EXPECT_EQ(field->text().toStdString(), QString::fromLatin1(names).section(QStringLiteral(" | "), 1).toStdString())
                << gridName << ": the field shows the row clicked";
        }
    });
}

TEST_F(EventListGridsTest, ItemActionColumnsAreAsWideAsTheirCells)
{
    sql(QStringLiteral("UPDATE TagAction SET ActionName = 'Open cooling valve', NewDataValue = '1234567.891' "
                       "WHERE ActionName = 'horn'"));
    within(Place::EventListWindow, [&](QWidget& window) {
        auto* grid = window.findChild<QTableView*>(QStringLiteral("ItemActionGrid"));
        ASSERT_TRUE(grid);
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c + 1 < header->count(); ++c)
            EXPECT_GE(header->sectionSize(c), static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c))
                << "column " << header->model()->headerData(c, Qt::Horizontal).toString().toStdString() << " cuts its cells";
    });
}

} // namespace
} // namespace qr::test
