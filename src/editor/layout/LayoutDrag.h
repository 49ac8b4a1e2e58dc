#pragma once
// Moving the panel's widgets with the mouse while the editor is open. A
// press on a widget starts a layout drag (the design branch of its
// start-drag handler), the cursor carries a framed box of the widget's size,
// and the release over the dashboard puts the widget there and stores its
// place in its row at once. The place stored is the widget's place in the
// scrolled content (its visible place plus the scroll position), so it does
// not depend on scrolling. REST grids and charts are not dragged: their own
// mouse handlers move them and, with Shift held, resize them.
//
// Everything runs on our own mouse events (press, move, release), so a drag
// works the same in a real X server and headless.
//
// Editor pages listen to the signals: the page to bring to the front when a
// drag starts, and the new place for their position fields.
#include "dashboard/WidgetHandlers.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;

namespace qr {

class PanelHost;

class LayoutDrag : public QObject {
    Q_OBJECT
public:
    explicit LayoutDrag(PanelHost& host);
    ~LayoutDrag() override;

    // The host's layout drag, made and plugged into the host's widget
    // handlers on first use (before or after the run-time handlers: each
    // wraps what it finds).
    static LayoutDrag& of(PanelHost& host);

    // --- State of the drag in progress (kept until the next one starts) ---
    QPointer<QWidget> CurrentDrag; // none while no drag runs
    int GrabX = 0, GrabY = 0;      // grab point inside the widget
    int StartCursorX = 0, StartCursorY = 0; // screen position of the press
    int StartLeft = 0, StartTop = 0;        // the widget's visible place at the press

    // --- REST widget moves ---
    // 1 while the mouse is over the editor's list of REST grids (that page
    // sets and clears it) and while a REST grid or chart is moved or
    // resized; a move begins only while it is 0.
    int RestEditorTracking = 0;
    QPoint RestMoveCursor; // screen position at the last move step

    // Brings the editor page a press wants (see pageWanted) to the front, the
    // page shown being left first: false when the user stays there (or what
    // is typed there cannot be stored), and the press starts nothing. Unset,
    // every page is granted.
    std::function<bool(const QString& page)> bringPage;

    // The design branch of a start-drag handler, `cursor` the press's screen
    // position. Refusals (a locked picture, a strike-out smooth gauge, a
    // widget of another class) start nothing.
    void startDrag(QWidget* w, DragKind kind, QPoint cursor);
    // The dashboard takes a drop while the editor is open and the cursor is
    // over its visible area.
    bool accepts(QPoint cursor) const;
    // Puts the dragged widget down at the cursor and stores its place.
    void drop(QPoint cursor);
    // Frees the drag and shows the widget again.
    void endDrag();

    void JSMouseDown(QWidget* w, QMouseEvent* e);
    void JSMouseMove(QWidget* w, QMouseEvent* e);
    void JSMouseUp(QWidget* w, QMouseEvent* e);

signals:
    // The editor page (or item editor tab) a press wants in front, asked of
    // bringPage: "Label", "Image", "Format Display", "Widget Indicator",
    // "Trend Chart", "REST Client".
    void pageWanted(const QString& page);
    // A widget's row got a new place: table "TagLabel", "TagItem" or
    // "TagImages", the row's ID, and the columns written (PosX/PosY,
    // GaugeX/GaugeY or ChartX/ChartY; xColumn names the first).
    void moved(const QString& table, int id, int x, int y, const QString& xColumn);
    // A REST grid's or chart's TagGrid row was chosen by a press on it.
    void restChosen(int gridId, bool isGrid);
    // A REST grid or chart was put down: its new place and size as stored.
    void restMoved(int gridId, bool isGrid, int x, int y, int height, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    bool wantPage(const QString& page);
    bool designBranch(DragKind kind) const;
    QPoint scroll() const;
    QWidget* viewport() const;
    bool refused(QWidget* w, DragKind kind);
    void storePlace(QWidget* w, DragKind kind, QPoint place, QWidget* target);
    std::optional<int> rowId(const QString& table, const QString& key, const QVariant& value) const;
    void showFrame(QWidget* w, QPoint cursor);
    void follow(QPoint cursor);

    PanelHost& m_host;
    DragKind m_kind = DragKind::None;
    QPointer<QWidget> m_frame;   // the drag image
    QPointer<QWidget> m_restWidget;
};

} // namespace qr
