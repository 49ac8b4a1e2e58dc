// A period's time axis follows the plot's width, and only its width: a
// placement that changes the plot area by its own labels does not place
// the ticks again and again.
#include "ViewerFixture.h"

#include "history/viewers/TimePeriodAxis.h"

#include <QLineSeries>

namespace qr::test {
namespace {

TEST(TimePeriodAxis, PlacesTheTicksAgainOnlyWhenThePlotWidthChanges)
{
    app();
    const struct {
        const char* format;
        QDateTime from, to;
    } cases[] = {
        {"h ap", QDateTime(QDate(2026, 12, 13), QTime(1, 0)), QDateTime(QDate(2026, 12, 13), QTime(6, 0))},
        {"h ap", QDateTime(QDate(2026, 12, 13), QTime(2, 0)), QDateTime(QDate(2026, 12, 14), QTime(1, 0))},
        {"dd-MM-yyyy", QDateTime(QDate(1, 3, 1), QTime(0, 0)), QDateTime(QDate(2, 4, 5), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QChartView view;
        auto* x = new QDateTimeAxis;
        x->setFormat(QString::fromLatin1(c.format));
        view.chart()->addAxis(x, Qt::AlignBottom);
        auto* y = new QValueAxis;
        view.chart()->addAxis(y, Qt::AlignLeft);
        auto* line = new QLineSeries;
        line->append(double(c.from.toMSecsSinceEpoch()), 1);
        view.chart()->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        view.resize(600, 300);
        view.show();
        QCoreApplication::processEvents();
        showTimePeriod(view.chart(), c.from, c.to);
        // a placement moves the axis; one that places again from inside
        // itself is cut off here rather than left to fill the stack
        int moves = 0;
        QObject::connect(x, &QDateTimeAxis::rangeChanged, x, [&] {
            if (++moves > 100) QObject::disconnect(view.chart(), &QChart::plotAreaChanged, nullptr, nullptr);
        });
        for (const int w : {1, 3, 40, 90, 160, 600, 5, 1}) {
            SCOPED_TRACE(w);
            moves = 0;
            view.resize(w, 300);
            QCoreApplication::processEvents();
            EXPECT_LE(moves, 3) << "placed again and again at one width";
        }

        // A tick count set by hand marks whether the ticks were placed
        // again: a change of the plot area that keeps its width (a taller
        // window, a title) leaves it; a new width places them again.
        view.resize(600, 300);
        QCoreApplication::processEvents();
        const int placed = x->tickCount();
        x->setTickCount(placed + 7);
        view.resize(600, 420);
        view.chart()->setTitle(QStringLiteral("a title that takes height"));
        QCoreApplication::processEvents();
        EXPECT_EQ(x->tickCount(), placed + 7) << "placed again at the same width";
        view.resize(640, 420);
        QCoreApplication::processEvents();
        EXPECT_NE(x->tickCount(), placed + 7) << "not placed again at a new width";
    }
}

} // namespace
} // namespace qr::test
