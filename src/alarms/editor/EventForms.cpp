/*
 * Builds the widgets of the event editors and binds each one to a column of an EventTables data
 * set. The small helpers create an edit, a check box or a memo, bind it to one field and add it as
 * a form row. part() gives each action sub-page a form above its navigator, and the make*Part
 * functions fill such a part for one action table. bindPickers links each pair of colour fields to
 * the tables' picker pair: a row shown sets the fields, and a colour chosen goes back through
 * pickerChanged.
 */
#include "alarms/editor/EventForms.h"

#include "platform/ExceptionGuard.h"
#include "platform/TableBinding.h"
#include "widgets/ColorField.h"
#include "widgets/WrapCheckBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

namespace {

// The edit is created without a parent. Adding the row to the form, which part() has already put
// into its widget's layout, gives it that widget as parent.
QLineEdit* lineEdit(QFormLayout* form, const QString& caption, TableRows& rows, const QString& field, const QString& name)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    bindLineEdit(e, rows, field);
    form->addRow(caption, e);
    return e;
}

QCheckBox* checkBox(QFormLayout* form, const QString& caption, TableRows& rows, const QString& field, const QString& name)
{
    // across the whole row, and wrapped where even that is too narrow
    auto* b = new WrapCheckBox(caption, nullptr);
    b->setObjectName(name);
    bindCheckBox(b, rows, field);
    form->addRow(b);
    return b;
}

QPlainTextEdit* memo(QFormLayout* form, const QString& caption, TableRows& rows, const QString& field, const QString& name)
{
    auto* m = new QPlainTextEdit;
    m->setObjectName(name);
    m->setFixedHeight(48);
    bindMemo(m, rows, field);
    form->addRow(caption, m);
    return m;
}

// Double clicks on a memo run a callable.
class DoubleClick : public QObject {
public:
    DoubleClick(QObject* parent, std::function<void()> run) : QObject(parent), m_run(std::move(run)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonDblClick) return false;
        // Returning true consumes the double click, so the memo does not also act on it, for
        // example by selecting a word. The callable runs under guarded.
        guarded(m_run);
        return true;
    }

private:
    std::function<void()> m_run;
};

// Builds an action sub-page as a form, then the navigator of the rows, then a stretch, in that
// order. withNameGrid in the list window counts on the stretch being the last item of the layout.
// The new form is returned through `form` so the caller can add its rows.
QWidget* part(QWidget* parent, QFormLayout*& form, TableRows& rows, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* v = new QVBoxLayout(w);
    form = new QFormLayout;
    v->addLayout(form);
    auto* nav = new RowsNavigator(rows, w);
    nav->setObjectName(name + QStringLiteral("Navigator"));
    v->addWidget(nav);
    v->addStretch();
    return w;
}

} // namespace

// Gives one pair (ID, variable name) per loaded item, in ListItem order. The list is built again
// at each call, so it shows whichever panel is loaded now.
std::vector<std::pair<int, QString>> itemChoices(const EventTables& t)
{
    std::vector<std::pair<int, QString>> out;
    for (const ListItemRow& r : t.ListItem) out.emplace_back(r.ID, r.Notes);
    return out;
}

// Both edits are bound to the events data set, so they follow its current row.
void addEventTextFields(EventTables& t, QFormLayout* form, QWidget* parent)
{
    auto* name = new QLineEdit(parent);
    name->setObjectName(QStringLiteral("EventName"));
    bindLineEdit(name, t.events, QStringLiteral("EventName"));
    form->addRow(QStringLiteral("Event Name :"), name);
    auto* message = new QLineEdit(parent);
    message->setObjectName(QStringLiteral("EventMessage"));
    bindLineEdit(message, t.events, QStringLiteral("Message"));
    form->addRow(QStringLiteral("Message :"), message);
}

QPushButton* link(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void bindPickers(EventTables& t, EventTables::ActionKind kind, ColorField* first, ColorField* second, ShownTest shown)
{
    // The context object is `first`, so the connection ends with that field. `t` is taken by
    // reference and must outlive both fields. Signals for other action kinds are ignored.
    QObject::connect(&t, &EventTables::pickersChanged, first, [&t, kind, first, second](EventTables::ActionKind k) {
        if (k != kind) return;
        first->setValue(t.pickers(kind).first, false);
        second->setValue(t.pickers(kind).second, false);
    });
    // `shown()` is asked at the moment of the change, so it reports whether this sub-page is on
    // view then. The true argument marks the first picker of the pair.
    QObject::connect(first, &ColorField::changed, first,
                     [&t, kind, shown, first] { guarded([&] { t.pickerChanged(kind, true, first->value(), shown()); }); });
    QObject::connect(second, &ColorField::changed, second,
                     [&t, kind, shown, second] { guarded([&] { t.pickerChanged(kind, false, second->value(), shown()); }); });
}

QWidget* makeConditionPart(EventTables& t, const QString& itemTitle, QWidget* parent, RowsGrid** gridOut, RowsNavigator** navOut)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("Conditions"));
    auto* v = new QVBoxLayout(w);
    TableRows& rows = t.conditions;
    // The ID column is displayed through itemVariable, so the grid shows the item's variable name,
    // not its number. An ID that is not in ListItem shows blank.
    rows.setColumns({{QStringLiteral("ID"), itemTitle, false, false, [&t](const QVariant& id) { return t.itemVariable(id); }},
                     {QStringLiteral("ConditionSymbol"), QStringLiteral("Opr")},
                     {QStringLiteral("DataValue"), QStringLiteral("Data Value")}});
    auto* grid = new RowsGrid(rows, w);
    grid->setObjectName(QStringLiteral("ConditionGrid"));
    // A choice in the lookup goes through chooseItem, which writes the ID and records the item's
    // index in ListItem.
    grid->setLookupColumn(0, [&t] { return itemChoices(t); }, [&t](int id) { t.chooseItem(t.conditions, id); });
    // "!" is kept as typed in the row. It becomes "<>" only in the condition text built when the
    // row is posted.
    grid->setPickListColumn(1, {QStringLiteral("<"), QStringLiteral("="), QStringLiteral(">"), QStringLiteral("!")});
    v->addWidget(grid);
    auto* nav = new RowsNavigator(rows, w);
    nav->setObjectName(QStringLiteral("ConditionNavigator"));
    v->addWidget(nav);
    // The grid and the navigator are handed back only when the caller asks for them; null pointers
    // are skipped.
    if (gridOut) *gridOut = grid;
    if (navOut) *navOut = nav;
    return w;
}

QWidget* makeItemActionPart(EventTables& t, ShownTest shown, QWidget* parent)
{
    QFormLayout* form = nullptr;
    TableRows& rows = t.itemActions;
    QWidget* w = part(parent, form, rows, QStringLiteral("ItemAction"));
    lineEdit(form, QStringLiteral("Action Name :"), rows, QStringLiteral("ActionName"), QStringLiteral("ItemActionName"));
    auto* item = new QComboBox;
    item->setObjectName(QStringLiteral("ItemActionItem"));
    // The combo holds item IDs. A choice goes through chooseItem on the item actions, the same
    // path as the condition grid's lookup.
    bindLookup(item, rows, QStringLiteral("ID"), [&t] { return itemChoices(t); }, [&t](int id) { t.chooseItem(t.itemActions, id); });
    form->addRow(QStringLiteral("iOVariable Name :"), item);
    checkBox(form, QStringLiteral("Update Device or Publish data to MQTT Broker"), rows, QStringLiteral("ChangeDataModbus"),
             QStringLiteral("ItemActionPublish"));
    lineEdit(form, QStringLiteral("Set New Value :"), rows, QStringLiteral("NewDataValue"), QStringLiteral("ItemActionValue"));
    checkBox(form, QStringLiteral("Change Item Atrribute On Dashboard"), rows, QStringLiteral("ChangeAttribute"),
             QStringLiteral("ItemActionAttribute"));
    auto* font = new ColorField;
    font->setFixedWidth(90);
    font->setObjectName(QStringLiteral("eNewFontColor"));
    auto* back = new ColorField;
    back->setFixedWidth(90);
    back->setObjectName(QStringLiteral("eNewBackgroundColor"));
    form->addRow(QStringLiteral("Font Color :"), font);
    form->addRow(QStringLiteral("Background Color :"), back);
    // The font and background fields are the first and second pickers of the Item kind.
    // itemActions' beforePost writes their colours into the row.
    bindPickers(t, EventTables::ActionKind::Item, font, back, std::move(shown));
    return w;
}

QWidget* makeLabelActionPart(EventTables& t, ShownTest shown, QWidget* parent)
{
    QFormLayout* form = nullptr;
    TableRows& rows = t.labelActions;
    QWidget* w = part(parent, form, rows, QStringLiteral("LabelAction"));
    lineEdit(form, QStringLiteral("Action Name :"), rows, QStringLiteral("ActionName"), QStringLiteral("LabelActionName"));
    auto* label = new QComboBox;
    label->setObjectName(QStringLiteral("LabelActionLabel"));
    bindLookup(label, rows, QStringLiteral("ID"),
               [&t] {
                   std::vector<std::pair<int, QString>> out;
                   // Labels are offered by caption, in the order loadLists read them (by ID).
                   for (const ListTagRow& r : t.ListTag) out.emplace_back(r.ID, r.TagCaption);
                   return out;
               },
               [&t](int id) { t.chooseLabel(id); });
    form->addRow(QStringLiteral("Text Label To Change :"), label);
    lineEdit(form, QStringLiteral("Change To :"), rows, QStringLiteral("NewTagCaption"), QStringLiteral("LabelActionCaption"));
    auto* font = new ColorField;
    font->setFixedWidth(90);
    font->setObjectName(QStringLiteral("eTextColor"));
    auto* back = new ColorField;
    back->setFixedWidth(90);
    back->setObjectName(QStringLiteral("eTextBgColor"));
    form->addRow(QStringLiteral("Font Color :"), font);
    form->addRow(QStringLiteral("Background Color :"), back);
    bindPickers(t, EventTables::ActionKind::Label, font, back, std::move(shown));
    return w;
}

QWidget* makeImageActionPart(EventTables& t, ShownTest shown, QWidget* parent, bool listCaptions)
{
    // Picks the page caption or the list caption according to listCaptions.
    auto caption = [listCaptions](const char* page, const char* list) { return QString::fromLatin1(listCaptions ? list : page); };
    QFormLayout* form = nullptr;
    TableRows& rows = t.imageActions;
    QWidget* w = part(parent, form, rows, QStringLiteral("ImageAction"));
    lineEdit(form, QStringLiteral("Action Name :"), rows, QStringLiteral("ActionName"), QStringLiteral("ImageActionName"));
    auto* image = new QComboBox;
    image->setObjectName(QStringLiteral("ImageActionImage"));
    bindLookup(image, rows, QStringLiteral("ID"),
               [&t] {
                   std::vector<std::pair<int, QString>> out;
                   for (const ListImagesRow& r : t.ListImages) out.emplace_back(r.ID, r.ImageNotes);
                   return out;
               },
               [&t](int id) { t.chooseImage(id); });
    form->addRow(caption("Image  Name :", "Image  Name To Change :"), image);
    checkBox(form, caption("Show Image On Quantrove", "Show Image"), rows, QStringLiteral("NewVisible"), QStringLiteral("ImageActionVisible"));
    auto* position = new QHBoxLayout;
    auto* left = new QLineEdit;
    left->setObjectName(QStringLiteral("ImageActionLeft"));
    // Left and top are separate edits, bound to NewPosX and NewPosY, laid out on one form row.
    bindLineEdit(left, rows, QStringLiteral("NewPosX"));
    auto* top = new QLineEdit;
    top->setObjectName(QStringLiteral("ImageActionTop"));
    bindLineEdit(top, rows, QStringLiteral("NewPosY"));
    position->addWidget(new QLabel(QStringLiteral("Left")));
    position->addWidget(left);
    position->addWidget(new QLabel(QStringLiteral("Top")));
    position->addWidget(top);
    form->addRow(caption("Image New Position :", "Image Position"), position);
    auto* size = new QHBoxLayout;
    auto* sizeEdit = new QLineEdit;
    sizeEdit->setObjectName(QStringLiteral("ImageActionSize"));
    bindLineEdit(sizeEdit, rows, QStringLiteral("NewSize"));
    size->addWidget(sizeEdit);
    size->addWidget(new QLabel(QStringLiteral("%")));
    form->addRow(caption("Image New Size :", "Resize"), size);
    auto* before = new ColorField;
    before->setFixedWidth(90);
    before->setObjectName(QStringLiteral("eOldColor"));
    auto* after = new ColorField;
    after->setFixedWidth(90);
    after->setObjectName(QStringLiteral("eNewColor"));
    form->addRow(caption("Color Before", "Change Color From"), before);
    form->addRow(caption("Color After", "Color to"), after);
    // Here the first picker is the colour before (OldColor) and the second is the colour after
    // (NewColor).
    bindPickers(t, EventTables::ActionKind::Image, before, after, std::move(shown));
    auto* manipulation = new QHBoxLayout;
    // Each check box's text is also its field name and the end of its object name. For example,
    // "Flip" binds the field Flip under the object name ImageActionFlip.
    for (const char* f : {"Flip", "Reverse", "Rotate"}) {
        auto* b = new QCheckBox(QString::fromLatin1(f));
        b->setObjectName(QStringLiteral("ImageAction") + QString::fromLatin1(f));
        bindCheckBox(b, rows, QString::fromLatin1(f));
        manipulation->addWidget(b);
    }
    // In the list window this row's caption is empty.
    form->addRow(caption("Image Manipulation :", ""), manipulation);
    return w;
}

// This part has only text edits: no lookup and no pickers, and EventTables gives these rows no
// defaults.
QWidget* makeApplicationActionPart(EventTables& t, QWidget* parent)
{
    QFormLayout* form = nullptr;
    TableRows& rows = t.appActions;
    QWidget* w = part(parent, form, rows, QStringLiteral("ApplicationAction"));
    lineEdit(form, QStringLiteral("Action Name :"), rows, QStringLiteral("ActionName"), QStringLiteral("ApplicationActionName"));
    lineEdit(form, QStringLiteral("Application Name :"), rows, QStringLiteral("ApplicationName"), QStringLiteral("ApplicationName"));
    lineEdit(form, QStringLiteral("Parametes :"), rows, QStringLiteral("ApplicationParameter"), QStringLiteral("ApplicationParameter"));
    return w;
}

QWidget* makeMailActionPart(EventTables& t, std::function<void()> editBody, QWidget* parent)
{
    QFormLayout* form = nullptr;
    TableRows& rows = t.mailActions;
    QWidget* w = part(parent, form, rows, QStringLiteral("MailAction"));
    lineEdit(form, QStringLiteral("Email Subject :"), rows, QStringLiteral("EmailSubject"), QStringLiteral("EmailSubject"));
    auto* priority = new QComboBox;
    priority->setObjectName(QStringLiteral("EmailPriority"));
    // New mail rows start at "Highest", set in EventTables, which is the first of these choices.
    priority->addItems({QStringLiteral("Highest"), QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low"), QStringLiteral("Lowest")});
    bindChoice(priority, rows, QStringLiteral("EmailPriority"));
    form->addRow(QStringLiteral("Priority :"), priority);
    lineEdit(form, QStringLiteral("Send To :"), rows, QStringLiteral("SendTo"), QStringLiteral("SendTo"));
    memo(form, QStringLiteral("CC :"), rows, QStringLiteral("CC"), QStringLiteral("CC"));
    memo(form, QStringLiteral("BCC :"), rows, QStringLiteral("BCC"), QStringLiteral("BCC"));
    QPlainTextEdit* body = memo(form, QStringLiteral("Email Message :"), rows, QStringLiteral("EmailBody"), QStringLiteral("EmailBody"));
    // A QPlainTextEdit receives its mouse events at its viewport, so the filter is installed
    // there. It is parented to the memo, so it is deleted with the memo.
    body->viewport()->installEventFilter(new DoubleClick(body, std::move(editBody)));
    return w;
}

} // namespace qr
