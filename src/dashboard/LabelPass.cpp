// The label pass: every TagLabel row becomes a text label "ItemTagLabel" + ID,
// and a label whose Notes reads "@=" and a variable's name gets a binding
// record, so the value refresh writes that variable's value into it with its
// caption as the display mask. A label bound to a variable whose DefaultData
// is a choice list becomes a list box of those choices under the same name.
#include "common/AppException.h"
#include "common/RunState.h"
#include "platform/ExceptionGuard.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ChoiceList.h"
#include "dashboard/DragSource.h"
#include "dashboard/LabelPass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"

#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr {

namespace {

// The TagVariable columns that a bound label needs, in the order the query selects them.
struct VariableColumns {
    QString Notes, DataDisplay, DataType, Scaling, DefaultData;
};

// ListNotes: the variables by name, the first row of a name in Notes order.
QHash<QString, VariableColumns> readListNotes(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT Notes, DataDisplay,DataType,Scaling,DefaultData FROM TagVariable\nORDER BY Notes")))
        throw databaseError(q.lastError().text());
    QHash<QString, VariableColumns> byName;
    while (q.next()) {
        // Columns are read by position, so this order must match the SELECT list: Notes,
        // DataDisplay, DataType, Scaling, DefaultData.
        VariableColumns v{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString(), q.value(4).toString()};
        // Rows come in Notes order and only the first of each name is kept, so a duplicate name
        // resolves to whichever of its rows the database returns first.
        if (!byName.contains(v.Notes)) byName.insert(v.Notes, v);
    }
    return byName;
}


// Reads one TagLabel row by column name. rec must be the record of q's result so the indexes
// match, and a column that is absent reads as empty or 0.
LabelRow labelRowOf(const QSqlQuery& q, const QSqlRecord& rec)
{
    auto text = [&](const char* c) { return q.value(rec.indexOf(QLatin1String(c))).toString(); };
    auto number = [&](const char* c) { return q.value(rec.indexOf(QLatin1String(c))).toInt(); };
    LabelRow r;
    r.ID = number("ID");
    r.TagCaption = text("TagCaption");
    r.Notes = text("Notes");
    r.TagAlign = text("TagAlign");
    r.PosX = number("PosX");
    r.PosY = number("PosY");
    r.TagHeight = number("TagHeight");
    r.TagWidth = number("TagWidth");
    r.TagTextLength = number("TagTextLength");
    r.TagTransparent = number("TagTransparent") != 0;
    r.TagBackgroundColor = number("TagBackgroundColor");
    r.font.name = text("TagFontName");
    r.font.color = number("TagFontColor");
    r.font.size = number("TagFontSize");
    r.font.bold = number("TagFontBold") != 0;
    r.font.italic = number("TagFontItalic") != 0;
    r.font.underline = number("TagFontUnderline") != 0;
    r.font.strikeOut = number("TagFontStrikeOut") != 0;
    return r;
}

std::vector<LabelRow> readLabelRows(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM TagLabel WHERE PanelID = :p ORDER BY ID"));
    q.bindValue(QStringLiteral(":p"), panelId);
    if (!q.exec()) throw databaseError(q.lastError().text());
    // The record is taken once after exec and reused for every row.
    const QSqlRecord rec = q.record();
    std::vector<LabelRow> rows;
    while (q.next()) rows.push_back(labelRowOf(q, rec));
    return rows;
}

// The variable supplies the record's name, type, display and scaling, and the label supplies the
// colours. The caption goes into TagDataFormat, where the refresh uses it as the display mask.
// ItemID and ChartComponent stay 0.
WidgetBinding labelRecord(const LabelRow& label, const VariableColumns& v)
{
    WidgetBinding r;
    r.ItemID = 0;
    r.Notes = v.Notes.left(WidgetBinding::NotesLength);
    r.ChartComponent = 0;
    r.DataType = v.DataType.left(WidgetBinding::DataTypeLength);
    r.DataDisplay = v.DataDisplay.left(WidgetBinding::TextLength);
    // Scaling is trimmed before clipping, so surrounding blanks do not use up TextLength.
    r.Scaling = v.Scaling.trimmed().left(WidgetBinding::TextLength);
    r.EnableOutput = true;
    r.TagDataFormat = label.TagCaption.left(WidgetBinding::TextLength);
    r.ColorOrChannel = label.font.color;
    r.BackgroundColor = label.TagBackgroundColor;
    r.GaugeComponent = label.ID; // the label's ID, not a component index
    r.derive();
    return r;
}

void buildTextLabel(BuildContext& ctx, const LabelRow& row)
{
    auto* l = ctx.reuseOrCreate<QLabel>(names::itemLabel(row.ID), row.ID);
    // Placement happens here because styleTextLabel leaves the position to its caller.
    l->move(row.PosX, row.PosY);
    styleTextLabel(ctx.host, l, row);
}

// The list box of a label bound to a choice-list variable: the operator picks
// a value from it; the value refresh never writes it.
void buildListBox(BuildContext& ctx, const LabelRow& row, const QString& variable, const QString& choiceText)
{
    // Uses the same name a text label of this row would have.
    auto* l = ctx.reuseOrCreate<QListWidget>(names::itemLabel(row.ID), row.ID);
    l->clearSelection();
    l->clear(); // the template list box has no items
    l->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    l->unsetCursor();
    applyFont(l, row.font);
    setFontColor(l, row.font.color);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setSortingEnabled(false);
    l->setSpacing(2);
    // Negative sizes are clamped to 0, and the height gets 4 pixels more than the row's, for
    // example a TagHeight of 20 gives 24.
    l->setGeometry(row.PosX, row.PosY, qMax(0, row.TagWidth), qMax(0, row.TagHeight + 4));
    DragSource::of(ctx.host).attachPopupMenu(l);
    // FillList gets the choice text without leading or trailing blanks.
    FillList(choiceText.trimmed(), l);
    // The hint carries the variable's name, which OperatorClicks::lboxChange reads back with
    // hintOf to store the chosen item.
    setHint(l, variable);
    // The property marks a list box that is already connected. A box reused on a later build then
    // does not get a second handler and report each click twice.
    if (!l->property("lboxChange").toBool()) {
        l->setProperty("lboxChange", true);
        PanelHost* host = &ctx.host;
        // The handler is looked up on the host at click time rather than captured, so one set
        // after the build, such as by OperatorClicks::install, still runs.
        QObject::connect(l, &QListWidget::itemClicked, l, [host, l] {
            guarded([&] {
                if (host->handlers.lboxChange) host->handlers.lboxChange(l);
            });
        });
    }
    l->setEnabled(!ctx.host.isReadOnly()); // a read-only dashboard takes no choices
    l->raise();
    l->show();
}

} // namespace

void setLabelCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    // Only a label that styleTextLabel marked AutoSize is resized; a fixed-width label keeps its
    // size and wraps the new text.
    if (label->property(AutoSizeProperty).toBool()) label->adjustSize();
}

std::optional<LabelRow> readLabelRow(const QSqlDatabase& db, int id)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM TagLabel WHERE ID = :id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) throw databaseError(q.lastError().text());
    // An unknown ID gives nullopt rather than an exception; only a failing query throws.
    if (!q.next()) return std::nullopt;
    return labelRowOf(q, q.record());
}

void styleTextLabel(PanelHost& host, QLabel* l, const LabelRow& row)
{
    // Wrapping is off while the caption is set, so adjustSize on an auto-sized label measures a
    // single line.
    l->setWordWrap(false);
    l->setText(row.TagCaption);
    applyFont(l, row.font);
    setFontColor(l, row.font.color);
    setColor(l, row.TagBackgroundColor);
    // A TagTextLength of 0 means sizing to the caption. Any other value is the fixed width: 120
    // gives a wrapped label 120 pixels wide and TagHeight tall.
    const bool autoSize = row.TagTextLength == 0;
    l->setProperty(AutoSizeProperty, autoSize);
    if (autoSize) {
        l->adjustSize();
    } else {
        l->setWordWrap(true);
        l->resize(row.TagTextLength, qMax(0, row.TagHeight));
    }
    l->setAlignment(alignmentOf(row.TagAlign));
    // Transparency only ever turns background filling off; a label that is not transparent keeps
    // whatever setColor left.
    if (row.TagTransparent) l->setAutoFillBackground(false);
    // Notes that are not an "@=" binding make the label a link, shown with a pointing hand; a
    // bound or plain label gets the default cursor.
    const bool link = !row.Notes.isEmpty() && !row.Notes.contains(QLatin1String("@="));
    if (link) l->setCursor(Qt::PointingHandCursor);
    else l->unsetCursor();
    DragSource& drag = DragSource::of(host);
    drag.attachPopupMenu(l);
    drag.attach(l, DragKind::Label);
    l->raise();
    l->update();
}

void LabelPass(BuildContext& ctx)
{
    const QHash<QString, VariableColumns> variables = readListNotes(ctx.db);
    const std::vector<LabelRow> rows = readLabelRows(ctx.db, ctx.panelId);
    ctx.host.PanelLabelCount = int(rows.size());
    // While editor scrolling is suppressed, choice-list labels are built as text labels instead of
    // list boxes.
    const bool suppress = ctx.host.state && ctx.host.state->SuppressEditorScroll;
    for (const LabelRow& row : rows) {
        QString choiceText;
        QString bound;
        if (row.Notes.contains(QLatin1String("@="))) {
            // mid(2) drops the first two characters, so "@=Speed" names the variable "Speed".
            bound = row.Notes.mid(2);
            const auto v = variables.constFind(bound);
            // A name with no TagVariable row gets no record, and choiceText stays empty, so the
            // label stays a plain text label.
            if (v != variables.cend()) {
                ctx.host.bindings.push_back(labelRecord(row, *v));
                choiceText = v->DefaultData;
            }
        }
        // A list box is built only for a bound label whose variable's DefaultData is a choice
        // list; every other row becomes a text label.
        if (isChoiceList(choiceText) && !suppress) buildListBox(ctx, row, bound, choiceText);
        else buildTextLabel(ctx, row);
    }
}

} // namespace qr
