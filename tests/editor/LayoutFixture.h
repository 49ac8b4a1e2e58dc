#pragma once
// A shown dashboard window in the editor: a scroll box smaller than its
// surface (so it can scroll), beside an area that takes no drops, with the
// layout drag plugged in and real mouse events sent to the widgets.
#include "dashboard/DashboardFixture.h"
#include "editor/layout/LayoutDrag.h"
#include "platform/SqlExec.h"

#include <QScrollBar>
#include <QTest>

namespace qr::test {

class LayoutFixture : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        editorOpen = true;
        state.DesignMode = true;
        state.PanelBusy = 1;
        window->resize(800, 500);
        panel->setGeometry(0, 0, 600, 400);
        layout = &LayoutDrag::of(*host);
    }

    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void scrollTo(QPoint s)
    {
        panel->horizontalScrollBar()->setValue(s.x());
        panel->verticalScrollBar()->setValue(s.y());
        ASSERT_EQ(QPoint(panel->horizontalScrollBar()->value(), panel->verticalScrollBar()->value()), s);
    }

    QWidget* viewport() const { return panel->viewport(); }

    // Press at `grab` inside w, move over the dashboard in two steps and
    // release at `drop` (coordinates of `dropOn`, the dashboard's visible
    // area unless told otherwise).
    void drag(QWidget* w, QPoint grab, QPoint drop, QWidget* dropOn = nullptr)
    {
        if (!dropOn) dropOn = viewport();
        QTest::mousePress(w, Qt::LeftButton, {}, grab);
        QTest::mouseMove(dropOn, (drop + QPoint(3, 3)) / 2);
        QTest::mouseMove(dropOn, drop);
        QTest::mouseRelease(dropOn, Qt::LeftButton, {}, drop);
    }

    // The stored pair of columns of a row.
    QPoint stored(const QString& table, int id, const QString& x, const QString& y)
    {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE ID = ?").arg(x, y, table), {id});
        return q.next() ? QPoint(q.value(0).toInt(), q.value(1).toInt()) : QPoint(-1, -1);
    }

    LayoutDrag* layout = nullptr;
};

} // namespace qr::test
