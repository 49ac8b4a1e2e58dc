#pragma once
// Presses on a dashboard widget arrive as a drag: a left press on a drag
// source runs its start-drag handler, the release its end-drag handler, and
// neither reaches the control itself (a radio item is not checked by a
// press). The smooth gauge is in manual drag mode: its press goes to its
// mouse-down handler instead. A right press opens the context menu. REST
// grids and charts hand their presses, moves and releases to their own mouse
// handlers, and only while the editor is open.
#include "dashboard/WidgetHandlers.h"

#include <QEvent>
#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace qr {

class PanelHost;

class DragSource : public QObject {
    Q_OBJECT
public:
    explicit DragSource(PanelHost& host);

    // Makes w a drag source of that kind (once; a reused widget keeps it).
    void attach(QWidget* w, DragKind kind);
    // Gives w the context menu PopupMenu1.
    void attachPopupMenu(QWidget* w);

    static DragKind kindOf(const QWidget* w);
    // The cursor's screen position at the press being handled (the design
    // branch of a start-drag handler takes its grab point from it).
    QPoint pressPoint() const { return m_pressPoint; }
    // The drag source of a host (created on first use).
    static DragSource& of(PanelHost& host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool restEvent(QWidget* w, DragKind kind, QEvent::Type type, QMouseEvent* mouse);

    PanelHost& m_host;
    QPoint m_pressPoint;
};

} // namespace qr
