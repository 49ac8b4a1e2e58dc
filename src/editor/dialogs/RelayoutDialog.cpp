/*
 * Places the ticked labels or items of the current panel one after another from a start point. The
 * dialog lists the panel's rows with a RePos tick column, and a click on a tick flips RePos in the
 * database and reloads. Rebuild Panel writes PosX and PosY for each ticked row in ID order,
 * advancing by the size of the row's dashboard widget plus the margin, then accepts.
 * relayoutLabels and relayoutItems preset the start point, run the dialog and, after OK, move the
 * dashboard widgets to the stored places and clear their ticks, with editor scrolling suppressed.
 */
#include "editor/dialogs/RelayoutDialog.h"

#include "common/FlagScope.h"
#include "dashboard/DragSource.h"
#include "dashboard/RuntimeNames.h"
#include "editor/dialogs/RowGridLook.h"
#include "platform/ColumnTitles.h"
#include "platform/ComponentList.h"
#include "platform/Dialogs.h"
#include "platform/SqlExec.h"
#include "platform/WheelNeedsFocus.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>

namespace qr {

namespace {


// Null when there is no dashboard, no component list, no object of that name, or the object is not
// a widget.
QWidget* dashboardWidget(const EditorContext& c, const QString& name)
{
    return c.dashboard && c.dashboard->components ? qobject_cast<QWidget*>(c.dashboard->components->find(name)) : nullptr;
}

QSpinBox* numberEditor(int value)
{
    auto* s = new QSpinBox;
    // Negative starts are accepted as well as positive ones, within half the int range either way.
    s->setRange(INT_MIN / 2, INT_MAX / 2);
    s->setValue(value);
    return s;
}


} // namespace

RelayoutDialog::RelayoutDialog(EditorContext& context, RelayoutKind kind, QWidget* parent)
    : QDialog(parent), m_context(context), m_kind(kind)
{
    wheelOnlyWithFocus(this);
    const bool labels = kind == RelayoutKind::Labels;
    setObjectName(labels ? QStringLiteral("TForm5") : QStringLiteral("TForm7"));
    setWindowTitle(labels ? QStringLiteral("Relayout Panel") : QStringLiteral("Relayout Panel "));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    grid = new QTableWidget(this);
    // Column 0 is the tick in both layouts, which the cellClicked handler below relies on.
    setUpRowGrid(grid, labels ? QStringList{QStringLiteral("Chek"), QStringLiteral("Label Caption"), QStringLiteral("Font Name"),
                                            QStringLiteral("Font Size"), QStringLiteral("Left"), QStringLiteral("Top")}
                              : QStringList{QStringLiteral("Chek"), QStringLiteral("iOVariable Name"), QStringLiteral("Description"),
                                            QStringLiteral("Font Name"), QStringLiteral("Font Size"), QStringLiteral("Left"),
                                            QStringLiteral("Top")});
    StartPosX = numberEditor(0);
    StartPosY = numberEditor(0);
    marginPos = numberEditor(8);
    OrientationLayout = new QComboBox;
    OrientationLayout->addItems({QStringLiteral("Vertical Up to Down"), QStringLiteral("Horisontal Left to Right")});
    Button1 = new QPushButton(QStringLiteral("Rebuild Panel"));
    auto* form = new QFormLayout;
    form->addRow(labels ? QStringLiteral("Start Left Position :") : QStringLiteral("Start Left  Position :"), StartPosX);
    form->addRow(QStringLiteral("Start Top Position :"), StartPosY);
    form->addRow(labels ? QStringLiteral("Distance between Text :") : QStringLiteral("Distance between Tag :"), marginPos);
    form->addRow(QStringLiteral("Layout Orientation :"), OrientationLayout);
    auto* box = new QVBoxLayout(this);
    box->addWidget(grid);
    box->addLayout(form);
    box->addWidget(Button1);
    // Only a click in column 0 flips the tick.
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0) SaveBoolean(row);
    });
    connect(Button1, &QPushButton::clicked, this, &RelayoutDialog::Button1Click);
    keepColumnTitlesWholeIn(this);
    fitWidthToColumns(grid);
    reload();
}

QString RelayoutDialog::table() const
{
    return m_kind == RelayoutKind::Labels ? QStringLiteral("TagLabel") : QStringLiteral("TagItem");
}

void RelayoutDialog::showEvent(QShowEvent* e)
{
    // Each show starts with the vertical layout, whatever was chosen before.
    OrientationLayout->setCurrentIndex(0);
    QDialog::showEvent(e);
}

void RelayoutDialog::reload()
{
    // Labels are listed by their left edge, items by ID; the stacking order
    // is always by ID.
    const QString sql = m_kind == RelayoutKind::Labels
                            ? QStringLiteral("SELECT ID, RePos, TagCaption, TagFontName, TagFontSize, PosX, PosY FROM TagLabel "
                                             "WHERE PanelID = ? ORDER BY PosX, ID")
                            : QStringLiteral("SELECT ID, RePos, Notes, ItemName, TagFontName, TagFontSize, PosX, PosY FROM TagItem "
                                             "WHERE PanelID = ? ORDER BY ID");
    QSqlQuery q = execSql(m_context.database(), sql, {m_context.currentPanel()});
    std::vector<QVariantList> rows;
    m_ids.clear();
    while (q.next()) {
        m_ids.push_back(q.value(0).toInt());
        QVariantList r;
        // RePos becomes a bool, so NULL and 0 show unticked and any other number ticked; m_ids
        // stays index-aligned with the grid rows, which SaveBoolean relies on.
        for (int i = 1; i < q.record().count(); ++i) r << (i == 1 ? QVariant(q.value(i).toInt() != 0) : q.value(i));
        rows.push_back(r);
    }
    fillRowGrid(grid, rows, {true});
}

void RelayoutDialog::SaveBoolean(int row)
{
    // A row index with no record gives the information box instead of an update.
    if (row < 0 || row >= int(m_ids.size())) {
        m_context.boxes().message(BoxKind::Information, QStringLiteral("No Record To Save..!"));
        return;
    }
    // COALESCE takes a NULL tick as 0, so the first click on it stores 1.
    execSql(m_context.database(), QStringLiteral("UPDATE %1 SET RePos = NOT COALESCE(RePos, 0) WHERE ID = ?").arg(table()),
            {m_ids[size_t(row)]});
    reload();
    // The reload refills the grid, so the clicked cell is selected again.
    grid->setCurrentCell(row, 0);
}

// The step for one row: a label's single-line text height or width in its own font, or an item
// widget's height or width; -1 when there is no widget, or an item's widget is neither a radio
// item nor a value box.
int RelayoutDialog::advance(int id, bool vertical) const
{
    if (m_kind == RelayoutKind::Labels) {
        auto* label = qobject_cast<QLabel*>(dashboardWidget(m_context, names::itemLabel(id)));
        if (!label) return -1;
        const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, label->text());
        return vertical ? text.height() : text.width();
    }
    QWidget* w = dashboardWidget(m_context, names::itemData(id));
    const DragKind kind = w ? DragSource::kindOf(w) : DragKind::None;
    if (kind != DragKind::RadioItem && kind != DragKind::ValueBox) return -1;
    return vertical ? w->height() : w->width();
}

void RelayoutDialog::Button1Click()
{
    int x = StartPosX->value(), y = StartPosY->value();
    const int m = marginPos->value();
    const bool vertical = OrientationLayout->currentIndex() == 0;
    {
        const FlagScope suppress(m_context.suppressScrollFlag(), true, false); // while the rows are walked by code
        QSqlQuery q = execSql(m_context.database(),
                              QStringLiteral("SELECT ID FROM %1 WHERE PanelID = ? AND RePos <> 0 ORDER BY ID").arg(table()),
                              {m_context.currentPanel()});
        std::vector<int> ticked;
        while (q.next()) ticked.push_back(q.value(0).toInt());
        // Vertical from (10, 20) with margin 8 and widgets 15 and 17 high: the first goes to (10,
        // 20), the second to (10, 43), a third to (10, 68).
        for (const int id : ticked) {
            execSql(m_context.database(), QStringLiteral("UPDATE %1 SET PosX = ?, PosY = ? WHERE ID = ?").arg(table()), {x, y, id});
            // A row without a widget of the expected class keeps the place
            // for the next one.
            const int size = advance(id, vertical);
            if (size < 0) continue;
            (vertical ? y : x) += size + m;
        }
        // The grid shows the new places before the box appears.
        reload();
    }
    m_context.boxes().message(BoxKind::Information, QStringLiteral("Relayout Panel is done.."));
    // Accepting tells the caller the places were written, so it moves the widgets.
    accept();
}

namespace {

// When run is set it replaces the modal exec and gives the result code.
int runDialog(RelayoutDialog& d, const RelayoutRun& run) { return run ? run(d) : d.exec(); }

// The start point is the place of the page's current row, else of the
// first row in the grid's order.
void startAt(const EditorContext& c, RelayoutDialog& d, const QString& table, int currentId)
{
    // ORDER BY ID = ? DESC puts the current row first; failing that, the grid's order decides,
    // PosX then ID for labels and ID for items. No row at all leaves the start at 0, 0.
    QSqlQuery q = execSql(c.database(),
                          QStringLiteral("SELECT PosX, PosY FROM %1 WHERE PanelID = ? ORDER BY ID = ? DESC, %2 LIMIT 1")
                              .arg(table, table == QLatin1String("TagLabel") ? QStringLiteral("PosX, ID") : QStringLiteral("ID")),
                          {c.currentPanel(), currentId});
    if (!q.next()) return;
    d.StartPosX->setValue(q.value(0).toInt());
    d.StartPosY->setValue(q.value(1).toInt());
}

struct TickedRow {
    int id = 0, x = 0, y = 0;
    bool output = true, boolean = false;
};

std::vector<TickedRow> tickedRows(const EditorContext& c, const QString& table)
{
    // Labels select the constants 1 and '', so each label counts as having an output and as not
    // Boolean.
    const bool items = table == QLatin1String("TagItem");
    QSqlQuery q = execSql(c.database(),
                          QStringLiteral("SELECT ID, PosX, PosY, %1 FROM %2 WHERE PanelID = ? AND RePos <> 0 ORDER BY ID")
                              .arg(items ? QStringLiteral("EnableOutput, DataDisplay") : QStringLiteral("1, ''"), table),
                          {c.currentPanel()});
    std::vector<TickedRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt() != 0,
                        q.value(4).toString().compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0});
    return rows;
}

void clearTick(const EditorContext& c, const QString& table, int id)
{
    execSql(c.database(), QStringLiteral("UPDATE %1 SET RePos = 0 WHERE ID = ?").arg(table), {id});
}

} // namespace

// The widgets lie on the scrolled content, so a stored place is where they
// go; on screen that is the place less the scroll position.
void relayoutLabels(EditorContext& context, int currentLabelId, const RelayoutRun& run)
{
    const QString table = QStringLiteral("TagLabel");
    // The dialog and the flag scope both end with this block, before any label is moved.
    int result = QDialog::Rejected;
    {
        const FlagScope suppress(context.suppressScrollFlag(), true, false);
        RelayoutDialog d(context, RelayoutKind::Labels, context.window);
        startAt(context, d, table, currentLabelId);
        d.OrientationLayout->setCurrentIndex(0);
        result = runDialog(d, run);
    }
    // On cancel no widget moves, and ticks flipped in the dialog stay as they are.
    if (result != QDialog::Accepted) return;
    for (const TickedRow& r : tickedRows(context, table)) {
        if (auto* label = qobject_cast<QLabel*>(dashboardWidget(context, names::itemLabel(r.id)))) {
            label->hide();
            label->move(r.x, r.y);
            label->show();
        }
        // A label without a widget still loses its tick.
        clearTick(context, table, r.id);
    }
}

void relayoutItems(EditorContext& context, int currentItemId, const RelayoutRun& run)
{
    const QString table = QStringLiteral("TagItem");
    // Here the scope covers the whole function, the widget moves after the dialog included.
    const FlagScope suppress(context.suppressScrollFlag(), true, false);
    int result = QDialog::Rejected;
    {
        RelayoutDialog d(context, RelayoutKind::Items, context.window);
        startAt(context, d, table, currentItemId);
        result = runDialog(d, run);
        if (context.state) context.state->SuppressEditorScroll = true; // the dialog's own walk cleared it
    }
    if (result != QDialog::Accepted) return;
    for (const TickedRow& r : tickedRows(context, table)) {
        // Items without an output keep their tick: nothing of theirs moved.
        if (!r.output) continue;
        QWidget* w = dashboardWidget(context, names::itemData(r.id));
        // The widget moves only when its kind matches DataDisplay; a mismatch still clears the
        // tick.
        if (w && DragSource::kindOf(w) == (r.boolean ? DragKind::RadioItem : DragKind::ValueBox)) w->move(r.x, r.y);
        clearTick(context, table, r.id);
    }
}

} // namespace qr
