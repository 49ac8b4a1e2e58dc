// The value output of an item, "ItemTagData" + ID: a radio item for a
// Boolean, a date picker for an editable date-time, a combo box for a choice
// list, a value box otherwise.
#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ChoiceList.h"
#include "text/DateOrderRule.h"
#include "dashboard/DragSource.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "platform/Clock.h"
#include "platform/ExceptionGuard.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>

namespace qr {

namespace {

enum class OutputKind { RadioItem, DatePicker, ComboBox, ValueBox };

// The tests run in order, so a Boolean row is always a radio item. The picker needs a writable
// "Function DateTime" row scaled "EDITOR". SuppressEditorScroll rules out both the picker and the
// combo box, so such a row falls back to a value box.
OutputKind outputKindOf(const ItemRow& row, bool suppressEditorScroll)
{
    if (row.DataDisplay == QLatin1String("Boolean")) return OutputKind::RadioItem;
    if (row.DataDisplay == QLatin1String("Function DateTime") && !row.ReadOnly &&
        row.Scaling == QLatin1String("EDITOR") && !suppressEditorScroll)
        return OutputKind::DatePicker;
    if (isChoiceList(row.DefaultData) && !suppressEditorScroll) return OutputKind::ComboBox;
    return OutputKind::ValueBox;
}

// The variable's value text, or nothing when it has no entry.
std::optional<QString> currentValue(const PanelHost& host, const QString& name)
{
    // No registry or an unknown name gives nothing, and each caller chooses its own fallback.
    if (!host.registry) return std::nullopt;
    const int i = host.registry->indexOf(name);
    if (i < 0) return std::nullopt;
    return host.registry->IsiData(i);
}

// Tag 1 for a writable control, 0 for a read-only one or while the whole
// dashboard is read-only; the hand cursor marks the writable ones.
void setWritable(QWidget* w, bool readOnlyRow, bool dashboardReadOnly)
{
    // Tag 1 is what RadioButton1StartDrag requires before writing. The cursor follows only the
    // row's flag, so on a read-only dashboard a writable row keeps the hand cursor while its tag
    // is 0.
    ComponentList::setTag(w, (readOnlyRow || dashboardReadOnly) ? 0 : 1);
    if (readOnlyRow) w->unsetCursor();
    else w->setCursor(Qt::PointingHandCursor);
}

// The check state stays off: the refresh marks "0" and "1" by the radio's colour, which the toggle
// reads back.
void buildRadioItem(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* r = ctx.reuseOrCreate<QRadioButton>(name, 0);
    r->move(row.PosX, row.PosY);
    r->setAutoExclusive(false); // every item is its own state, not one of a group
    r->setChecked(false);
    // Negative sizes from the row are clamped to 0, here and in the other builders.
    r->resize(qMax(0, row.TagWidth), qMax(0, row.TagHeight));
    r->setText(row.ItemName);
    setColor(r, row.TagFont.color);
    r->setFocusPolicy(Qt::NoFocus);
    DragSource& drag = DragSource::of(ctx.host);
    drag.attachPopupMenu(r);
    drag.attach(r, DragKind::RadioItem);
    r->raise();
    setWritable(r, row.ReadOnly, ctx.host.isReadOnly());
}

void buildDatePicker(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* p = ctx.recreate<QDateTimeEdit>(name, 0);
    const double now = Clock::instance().now();
    // With no registry entry, today's date text is used. Text the order rule can't read falls back
    // to now, and an invalid converted moment leaves the editor's own date.
    const QString text = currentValue(ctx.host, row.Notes).value_or(DateToStr(now));
    const double when = readDateByOrderRule(text, now).value_or(now);
    p->move(row.PosX, row.PosY);
    p->resize(qMax(0, row.TagWidth), qMax(0, row.TagHeight));
    setColor(p, row.TagBackgroundColor);
    p->setFocusPolicy(Qt::NoFocus);
    p->setCalendarPopup(true);
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    const QDateTime moment = fromDayCount(when);
    if (moment.isValid()) p->setDateTime(moment);
    setHint(p, row.Notes);
    applyFont(p, row.TagFont);
    setFontColor(p, row.TagFont.color);
    p->unsetCursor();
    PanelHost* host = &ctx.host;
    // The handler is looked up each time the date changes, so one installed after the build is
    // still called; the connection ends with the picker.
    QObject::connect(p, &QDateTimeEdit::dateChanged, p, [host, p] {
        guarded([&] {
            if (host->handlers.DateTimePickerEx1Change) host->handlers.DateTimePickerEx1Change(p);
        });
    });
    p->raise();
    const bool readOnly = ctx.host.isReadOnly();
    ComponentList::setTag(p, readOnly ? 0 : 1);
    p->setEnabled(!readOnly); // a read-only dashboard takes no choices either
}

void buildComboBox(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* c = ctx.recreate<QComboBox>(name, 0);
    c->setEditable(false);
    c->setFocusPolicy(Qt::NoFocus);
    // The combo box is four pixels taller than the row's TagHeight.
    c->setGeometry(row.PosX, row.PosY, qMax(0, row.TagWidth), qMax(0, row.TagHeight + 4));
    FillItem(row.DefaultData.trimmed(), c);
    setColor(c, row.TagBackgroundColor);
    applyFont(c, row.TagFont);
    setFontColor(c, row.TagFont.color);
    DragSource::of(ctx.host).attachPopupMenu(c);
    PanelHost* host = &ctx.host;
    // activated fires on the user's choice, not on setCurrentIndex, so the preselection below
    // never reaches dbcChange.
    QObject::connect(c, &QComboBox::activated, c, [host, c] {
        guarded([&] {
            if (host->handlers.dbcChange) host->handlers.dbcChange(c);
        });
    });
    c->unsetCursor();
    setHint(c, row.Notes);
    // The current value is preselected only while the main tick runs. findText ignores case, so
    // "auto" selects "Auto", and no match gives index -1, meaning no selection.
    if (ctx.host.mainTickEnabled && ctx.host.mainTickEnabled()) {
        if (const auto value = currentValue(ctx.host, row.Notes)) {
            const QSignalBlocker quiet(c);
            c->setCurrentIndex(c->findText(*value, Qt::MatchFixedString)); // -1: no selection
        }
    }
    // Only the dashboard's read-only state disables the box; the row's own flag is not consulted
    // here.
    c->setEnabled(!ctx.host.isReadOnly());
    c->update();
}

void buildValueBox(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* e = ctx.reuseOrCreate<QLineEdit>(name, 0);
    // Cleared so that the refresh, which compares against its text plus a trailing blank, sees a
    // difference and writes the current value.
    e->clear();
    e->setReadOnly(true); // clicks open the write dialogs instead
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(alignmentOf(row.TagAlign));
    e->move(row.PosX, row.PosY);
    setColor(e, row.TagBackgroundColor);
    applyFont(e, row.TagFont);
    setFontColor(e, row.TagFont.color);
    e->resize(qMax(0, row.TagWidth), qMax(0, row.TagHeight));
    DragSource& drag = DragSource::of(ctx.host);
    drag.attachPopupMenu(e);
    drag.attach(e, DragKind::ValueBox);
    e->setFrame(row.TagBevel);
    e->raise();
    setWritable(e, row.ReadOnly, ctx.host.isReadOnly());
    setHint(e, row.Notes);
}

} // namespace

void buildValueOutput(BuildContext& ctx, const ItemRow& row)
{
    const QString name = names::itemData(row.ID);
    // A host with no run state counts as not suppressed.
    const bool suppress = ctx.host.state && ctx.host.state->SuppressEditorScroll;
    switch (outputKindOf(row, suppress)) {
    case OutputKind::RadioItem: buildRadioItem(ctx, row, name); break;
    case OutputKind::DatePicker: buildDatePicker(ctx, row, name); break;
    case OutputKind::ComboBox: buildComboBox(ctx, row, name); break;
    case OutputKind::ValueBox: buildValueBox(ctx, row, name); break;
    }
}

// The editor gets only radio items and value boxes, whatever the row's read-only flag, scaling or
// choice list.
void buildEditorValueOutput(BuildContext& ctx, const ItemRow& row)
{
    const QString name = names::itemData(row.ID);
    if (row.DataDisplay == QLatin1String("Boolean")) buildRadioItem(ctx, row, name);
    else buildValueBox(ctx, row, name);
}

} // namespace qr
