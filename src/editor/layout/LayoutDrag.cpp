#include "editor/layout/LayoutDrag.h"

#include "common/RunState.h"
#include "dashboard/DragSource.h"
#include "dashboard/PanelHost.h"
#include "platform/ComponentList.h"
#include "platform/ExceptionGuard.h"
#include "platform/SqlExec.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace qr {

namespace {

// The drag image: a box of the dragged widget's size with a one-pixel black
// frame, its inside see-through, held at the grab point under the cursor.
class DragFrame : public QWidget {
public:
    explicit DragFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("DragImage"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Where each kind keeps its place: table, how its row is found, columns.
struct PlaceColumns {
    const char* table;
    bool byName; // TagName = widget name; otherwise ID = widget Tag
    const char* x;
    const char* y;
};

PlaceColumns placeColumns(DragKind kind)
{
    switch (kind) {
    case DragKind::Label: return {"TagLabel", true, "PosX", "PosY"};
    case DragKind::ValueBox:
    case DragKind::RadioItem: return {"TagItem", true, "PosX", "PosY"};
    case DragKind::Picture: return {"TagImages", true, "PosX", "PosY"};
    case DragKind::StripChart: return {"TagItem", false, "ChartX", "ChartY"};
    default: return {"TagItem", false, "GaugeX", "GaugeY"};
    }
}

// The editor page that a drag of the kind brings to the front; empty for none.
QString pageOf(DragKind kind)
{
    switch (kind) {
    case DragKind::Label: return QStringLiteral("Label");
    case DragKind::Picture: return QStringLiteral("Image");
    case DragKind::ValueBox:
    case DragKind::RadioItem: return QStringLiteral("Format Display");
    case DragKind::StripChart: return QStringLiteral("Trend Chart");
    case DragKind::ToggleSwitch: return {};
    default: return QStringLiteral("Widget Indicator");
    }
}

// Labels and pictures stay in view while they are dragged.
bool staysVisible(DragKind kind) { return kind == DragKind::Label || kind == DragKind::Picture; }

// The direct child of `surface` shown at `at` (surface coordinates), if any.
QWidget* widgetAt(QWidget* surface, QPoint at)
{
    QWidget* w = surface->childAt(at);
    while (w && w->parentWidget() != surface) w = w->parentWidget();
    return w;
}

} // namespace

LayoutDrag::LayoutDrag(PanelHost& host) : QObject(&host), m_host(host) { setObjectName(QStringLiteral("LayoutDrag")); }

LayoutDrag::~LayoutDrag()
{
    if (qApp) qApp->removeEventFilter(this);
    delete m_frame.data();
}

LayoutDrag& LayoutDrag::of(PanelHost& host)
{
    if (auto* d = host.findChild<LayoutDrag*>(QStringLiteral("LayoutDrag"), Qt::FindDirectChildrenOnly)) return *d;
    auto* d = new LayoutDrag(host);
    d->install();
    return *d;
}

void LayoutDrag::install()
{
    WidgetHandlers& h = m_host.handlers;
    using Slot = WidgetHandlers::DragHandler WidgetHandlers::*;
    const std::tuple<DragKind, Slot, Slot> pairs[] = {
        {DragKind::ProgressBar, &WidgetHandlers::ProgressBar1StartDrag, &WidgetHandlers::ProgressBar1EndDrag},
        {DragKind::TrackBar, &WidgetHandlers::bsSkinSlider1StartDrag, &WidgetHandlers::bsSkinSlider1EndDrag},
        {DragKind::SmoothGauge, &WidgetHandlers::AdvSmoothGauge1StartDrag, &WidgetHandlers::AdvSmoothGauge1EndDrag},
        {DragKind::AnalogGauge, &WidgetHandlers::AnalogGaugeStartDrag, &WidgetHandlers::AnalogGaugeEndDrag},
        {DragKind::Compass, &WidgetHandlers::AngularMeterStartDrag, &WidgetHandlers::AngularMeterEndDrag},
        {DragKind::ToggleSwitch, &WidgetHandlers::VrSwitch1StartDrag, &WidgetHandlers::VrSwitch1EndDrag},
        {DragKind::RadioItem, &WidgetHandlers::RadioButton1StartDrag, &WidgetHandlers::RadioButton1EndDrag},
        {DragKind::ValueBox, &WidgetHandlers::eSlaveIDStartDrag, &WidgetHandlers::eSlaveIDEndDrag},
        {DragKind::StripChart, &WidgetHandlers::VrScope1StartDrag, &WidgetHandlers::VrScope1EndDrag},
        {DragKind::Label, &WidgetHandlers::Label71StartDrag, &WidgetHandlers::Label71EndDrag},
        {DragKind::Picture, &WidgetHandlers::Image1StartDrag, &WidgetHandlers::Image1EndDrag},
    };
    for (const auto& [kind, start, end] : pairs) {
        h.*start = [this, kind = kind, prev = h.*start](QWidget* w) {
            if (designBranch(kind)) return startDrag(w, kind, DragSource::of(m_host).pressPoint());
            if (prev) prev(w);
        };
        h.*end = [this, prev = h.*end](QWidget* w) {
            if (w && w == CurrentDrag) return endDrag();
            if (prev) prev(w);
        };
    }
    // The smooth gauge is in manual drag mode: in the editor its press
    // begins the drag itself.
    h.AdvSmoothGauge1MouseDown = [this, prev = h.AdvSmoothGauge1MouseDown](QWidget* w, QMouseEvent* e) {
        if (m_host.isEditorOpen()) return startDrag(w, DragKind::SmoothGauge, e->globalPosition().toPoint());
        if (prev) prev(w, e);
    };
    auto rest = [this](void (LayoutDrag::*f)(QWidget*, QMouseEvent*)) {
        return [this, f](QWidget* w, QMouseEvent* e) { (this->*f)(w, e); };
    };
    h.JSGridMouseDown = h.JSChartMouseDown = rest(&LayoutDrag::JSMouseDown);
    h.JSGridMouseMove = h.JSChartMouseMove = rest(&LayoutDrag::JSMouseMove);
    h.JSGridMouseUp = h.JSChartMouseUp = rest(&LayoutDrag::JSMouseUp);
}

// The toggle switch takes its design branch while the shell is busy (which
// includes the whole time the editor is open); every other widget while the
// editor is open.
bool LayoutDrag::designBranch(DragKind kind) const
{
    if (kind == DragKind::ToggleSwitch) return m_host.state && m_host.state->PanelBusy == 1;
    return m_host.isEditorOpen();
}

QWidget* LayoutDrag::viewport() const
{
    auto* area = qobject_cast<QScrollArea*>(m_host.panel);
    return area ? area->viewport() : m_host.surface;
}

QPoint LayoutDrag::scroll() const
{
    auto* area = qobject_cast<QScrollArea*>(m_host.panel);
    if (!area) return {};
    return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
}

std::optional<int> LayoutDrag::rowId(const QString& table, const QString& key, const QVariant& value) const
{
    QSqlQuery q = execSql(m_host.database(),
                          QStringLiteral("SELECT ID FROM %1 WHERE %2 = ? ORDER BY ID LIMIT 1").arg(table, key), {value});
    if (!q.next()) return std::nullopt;
    return q.value(0).toInt();
}

// Refusals to start are silent: no drag, no message.
bool LayoutDrag::refused(QWidget* w, DragKind kind)
{
    switch (kind) {
    case DragKind::ProgressBar: return !qobject_cast<ProgressBar*>(w) && !qobject_cast<ProgressWheel*>(w);
    case DragKind::SmoothGauge: {
        const QFont f = w->font();
        const bool strikeOutAlone = f.strikeOut() && !f.bold() && !f.italic() && !f.underline();
        if (strikeOutAlone) w->unsetCursor();
        return strikeOutAlone;
    }
    case DragKind::Picture: {
        // A picture without a row is not moved; a locked one stays in place
        // on the dashboard but can still be brought over from the editor's
        // preview.
        const auto id = rowId(QStringLiteral("TagImages"), QStringLiteral("TagName"), w->objectName());
        if (!id) return true;
        QSqlQuery q = execSql(m_host.database(), QStringLiteral("SELECT LockImages FROM TagImages WHERE ID = ?"), {*id});
        return q.next() && q.value(0).toBool() && w->parentWidget() == m_host.surface;
    }
    default: return false;
    }
}

void LayoutDrag::startDrag(QWidget* w, DragKind kind, QPoint cursor)
{
    if (!w || CurrentDrag || !m_host.surface || refused(w, kind)) return;
    // the page the widget's row is shown on comes first: staying on the page
    // shown (its question answered "Cancel") starts no drag
    if (const QString page = pageOf(kind); !page.isEmpty() && !wantPage(page)) return;
    StartCursorX = cursor.x();
    StartCursorY = cursor.y();
    const QPoint left = w->parentWidget() == m_host.surface ? w->pos() - scroll() : w->pos();
    StartLeft = left.x();
    StartTop = left.y();
    const QPoint grab = w->mapFromGlobal(cursor) + (kind == DragKind::ValueBox ? QPoint(2, 2) : QPoint());
    GrabX = grab.x();
    GrabY = grab.y();
    CurrentDrag = w;
    m_kind = kind;
    if (kind == DragKind::Picture) w->setCursor(Qt::SizeAllCursor);
    if (!staysVisible(kind)) w->hide();
    m_host.surface->update();
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    showFrame(w, cursor);
    qApp->installEventFilter(this);
}

bool LayoutDrag::wantPage(const QString& page)
{
    emit pageWanted(page);
    return !bringPage || bringPage(page);
}

void LayoutDrag::showFrame(QWidget* w, QPoint cursor)
{
    delete m_frame.data();
    m_frame = new DragFrame(viewport());
    m_frame->resize(w->size());
    follow(cursor);
}

void LayoutDrag::follow(QPoint cursor)
{
    if (!m_frame) return;
    QWidget* vp = viewport();
    const QPoint at = vp->mapFromGlobal(cursor);
    m_frame->move(at - QPoint(GrabX, GrabY));
    // Only the dashboard shows drag images.
    m_frame->setVisible(vp->rect().contains(at));
    if (m_frame->isVisible()) m_frame->raise();
}

bool LayoutDrag::accepts(QPoint cursor) const
{
    QWidget* vp = viewport();
    return m_host.isEditorOpen() && vp && vp->isVisible() && vp->rect().contains(vp->mapFromGlobal(cursor));
}

void LayoutDrag::drop(QPoint cursor)
{
    QWidget* w = CurrentDrag;
    QWidget* surface = m_host.surface;
    if (!w || !surface) return;
    const QPoint s = scroll();
    const QPoint at = viewport()->mapFromGlobal(cursor); // the visible area's coordinates
    QWidget* target = widgetAt(surface, at + s);
    const QPoint left = cursor == QPoint(StartCursorX, StartCursorY) ? QPoint(StartLeft, StartTop)
                                                                        : at - QPoint(GrabX, GrabY);
    if (w->parentWidget() != surface) {
        // Picked up from an editor preview: it lands on the dashboard.
        const bool shown = w->isVisible();
        w->setParent(surface);
        w->setVisible(shown);
    }
    w->move(left + s);
    storePlace(w, m_kind, left + s, target);
}

void LayoutDrag::storePlace(QWidget* w, DragKind kind, QPoint place, QWidget* target)
{
    const PlaceColumns c = placeColumns(kind);
    const QString table = QLatin1String(c.table);
    const auto id = c.byName ? rowId(table, QStringLiteral("TagName"), w->objectName())
                             : rowId(table, QStringLiteral("ID"), ComponentList::tagOf(w));
    if (!id) return; // moved on screen only
    execSql(m_host.database(), QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE ID = ?").arg(table, c.x, c.y),
            {place.x(), place.y(), *id});
    emit moved(table, *id, place.x(), place.y(), QLatin1String(c.x));
    if (kind == DragKind::ProgressBar && qobject_cast<ProgressBar*>(w)) {
        QSqlQuery q = execSql(m_host.database(), QStringLiteral("SELECT GaugeFontSize FROM TagItem WHERE ID = ?"), {*id});
        if (q.next() && q.value(0).toInt() == 0) w->lower();
    } else if (kind == DragKind::Label && target) {
        w->raise();
    }
}

void LayoutDrag::endDrag()
{
    qApp->removeEventFilter(this);
    delete m_frame.data();
    if (QWidget* w = CurrentDrag) {
        if (m_kind == DragKind::Picture)
            w->unsetCursor();
        else
            w->show();
    }
    CurrentDrag = nullptr;
    m_kind = DragKind::None;
}

// While a layout drag runs, the mouse belongs to it wherever the cursor is.
bool LayoutDrag::eventFilter(QObject*, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonDblClick)
        return false;
    if (m_kind == DragKind::None) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint cursor = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) {
        // the button went up where the drag did not see it (in the box that
        // asked about the page left): the press is spent, nothing is moved
        endDrag();
    } else if (type == QEvent::MouseMove) {
        follow(cursor);
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        guarded([&] {
            if (accepts(cursor)) drop(cursor);
        });
        endDrag();
    }
    return true;
}

} // namespace qr
