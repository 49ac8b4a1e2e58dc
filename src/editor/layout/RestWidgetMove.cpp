// REST grids and charts are moved with plain mouse handling in the editor:
// a press picks the widget and its TagGrid row, moves shift it by the
// cursor's travel or, with Shift held, resize it to the cursor, and the
// release stores its place and size in the row.
#include "common/RunState.h"
#include "dashboard/DragSource.h"
#include "dashboard/PanelHost.h"
#include "editor/layout/LayoutDrag.h"
#include "platform/ComponentList.h"
#include "platform/SqlExec.h"

#include <QMouseEvent>
#include <QWidget>

namespace qr {

namespace {

// A resize never makes a REST widget this small or smaller.
constexpr int MinRestWidth = 64;
constexpr int MinRestHeight = 21;

void clearEditorFlags(RunState* state)
{
    if (!state) return;
    state->LoadingEditor = false;
    state->SuppressEditorScroll = false;
}

} // namespace

void LayoutDrag::JSMouseDown(QWidget* w, QMouseEvent* e)
{
    if (!w || !m_host.isEditorOpen() || RestEditorTracking != 0) return;
    // the REST Client page comes first: staying on the page shown starts no move
    if (!wantPage(QStringLiteral("REST Client"))) return;
    RestEditorTracking = 1;
    clearEditorFlags(m_host.state);
    emit restChosen(ComponentList::tagOf(w), DragSource::kindOf(w) == DragKind::RestGrid);
    m_restWidget = w;
    RestMoveCursor = e->globalPosition().toPoint();
}

void LayoutDrag::JSMouseMove(QWidget* w, QMouseEvent* e)
{
    if (RestEditorTracking != 1 || !w || w != m_restWidget) return;
    const QPoint cursor = e->globalPosition().toPoint();
    if (e->modifiers() & Qt::ShiftModifier) {
        w->setCursor(Qt::SizeFDiagCursor);
        const QPoint at = w->mapFromGlobal(cursor);
        // Resize steps leave RestMoveCursor alone: the next move step adds
        // all the travel since the last one.
        if (at.x() > MinRestWidth) w->resize(at.x(), w->height());
        if (at.y() > MinRestHeight) w->resize(w->width(), at.y());
        return;
    }
    w->setCursor(Qt::SizeAllCursor);
    w->move(w->pos() + (cursor - RestMoveCursor));
    RestMoveCursor = cursor;
}

void LayoutDrag::JSMouseUp(QWidget* w, QMouseEvent*)
{
    if (RestEditorTracking != 1 || !w || w != m_restWidget) return;
    w->unsetCursor();
    m_restWidget = nullptr;
    // The widget lies on the scrolled content, so its place there is the
    // visible place plus the scroll position.
    const bool grid = DragSource::kindOf(w) == DragKind::RestGrid;
    const int id = ComponentList::tagOf(w);
    const QString sql = grid ? QStringLiteral("UPDATE TagGrid SET PosX = ?, PosY = ?, GridHeight = ?, GridWidth = ? WHERE ID = ?")
                             : QStringLiteral("UPDATE TagGrid SET ChartLeft = ?, ChartTop = ?, ChartHeight = ?, ChartWidth = ? WHERE ID = ?");
    // The move ends before the row is written, so a failed write never
    // leaves later presses refused.
    RestEditorTracking = 0;
    clearEditorFlags(m_host.state);
    const QSqlQuery q = execSql(m_host.database(), sql, {w->x(), w->y(), w->height(), w->width(), id});
    if (q.numRowsAffected() > 0) emit restMoved(id, grid, w->x(), w->y(), w->height(), w->width());
    wantPage(QStringLiteral("REST Client"));
}

} // namespace qr
