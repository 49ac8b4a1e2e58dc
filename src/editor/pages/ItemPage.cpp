// The "  Tag" page: its controls, the bindings of their change handlers and
// the row loader.
#include "editor/pages/ItemPage.h"

#include "common/FlagScope.h"
#include "common/RunState.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "editor/dialogs/RelayoutDialog.h"
#include "editor/pages/EditorFields.h"
#include "editor/pages/PageFront.h"
#include "widgets/ColorField.h"
#include "widgets/FlowLayout.h"
#include "widgets/TabStrip.h"
#include "platform/ColumnTitles.h"
#include "platform/ComponentList.h"
#include "platform/ExceptionGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlField>
#include <QTabWidget>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qr {

namespace {

// Entries of the data type box. The text picked is stored as DataDisplay, and the page's rules
// match on "Boolean" and "Function Counter".
const char* const DataTypes[] = {
    "ASCII Strings", "Boolean", "Integer 16-bit (signed)", "Integer 16-bit (unsigned)", "Integer 32-bit (signed)",
    "Integer 32-bit (unsigned)", "Float 32-bit (signed)", "Float", "Modulo-10000 Points", "Double",
    "Function Date", "Function Time", "Function DateTime", "Function Year", "Function Month", "Function Day",
    "Function Hour", "Function Minute", "Function Second", "Function Counter"};

// Order matters: index 0 is "Progress Bar", which Button6Click and fillIndicator fall back to.
const char* const GaugeTypes[] = {"Progress Bar", "Track Bar", "Circle Bar", "Gauge Bar", "Analog Bar", "Compass", "Toggle Switch"};

// Defaults to a range of -99999 to 99999; fields that must not go negative pass 0 as the minimum.
QSpinBox* numberField(QWidget* parent, int min = -99999, int max = 99999)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    return s;
}

QLineEdit* readOnlyText(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEnabled(false); // filled from the variable, not typed
    return e;
}

QComboBox* fontList(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    // Editable, so that a font that is not installed here keeps its name in
    // the row instead of being written back as an empty text.
    c->setEditable(true);
    c->addItems(QFontDatabase::families());
    return c;
}

QCheckBox* check(const QString& caption, QWidget* parent) { return new QCheckBox(caption, parent); }


// Row readers: a null or missing column gives an empty text, 0 or false through QVariant's
// conversions.
QString text(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
int number(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toInt(); }
bool flag(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toInt() != 0; }

// The entry with that text, or none.
void selectText(QComboBox* box, const QString& value)
{
    // findText gives -1 for a text not in the list, and index -1 clears the box's selection.
    box->setCurrentIndex(box->findText(value, Qt::MatchExactly));
}

// Selects the family if it is listed, then writes the name into the edit text anyway, so a family
// not installed here still shows and is saved back.
void showFontName(QComboBox* box, const QString& name)
{
    box->setCurrentIndex(box->findText(name, Qt::MatchExactly));
    box->setEditText(name);
}

} // namespace

// Builds all controls before binding, so no handler runs on the setup values.
ItemPage::ItemPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PageTag"));
    buildControls();
    for (ColorField* c : findChildren<ColorField*>()) c->setFixedSize(48, 20); // compact swatches on the sub-pages
    bindHandlers();
    Button7->setEnabled(false); // until a row is loaded or created
}

// Adds, top to bottom, the create button, the four sub-pages, the action buttons, the preview
// strip and the item grid.
void ItemPage::buildControls()
{
    auto* layout = new QVBoxLayout(body());
    Button6 = new QPushButton(QStringLiteral("Create New Tag "), this);
    layout->addWidget(Button6);

    SubPages = new QTabWidget(this);
    SubPages->setObjectName(QStringLiteral("SubPages"));

    // "Data Sources"
    PageDataSources = new QWidget;
    {
        auto* f = new QFormLayout(PageDataSources);
        eRemarks = new QLineEdit(PageDataSources);
        eRemarksButton = new QToolButton(PageDataSources);
        eRemarksButton->setText(QStringLiteral("..."));
        f->addRow(QStringLiteral("iOVariable Name :"), pair(PageDataSources, eRemarks, eRemarksButton));
        f->addRow(QStringLiteral("Description :"), eItemName = readOnlyText(PageDataSources));
        f->addRow(QStringLiteral("MQTT Topic Name :"), eTopicName = readOnlyText(PageDataSources));
        ComboBox2 = new QComboBox(PageDataSources);
        for (const char* t : DataTypes) ComboBox2->addItem(QString::fromLatin1(t));
        // The data type and read-only flag come from the variable and are not edited on this page.
        ComboBox2->setEnabled(false);
        f->addRow(QStringLiteral("Data Type :"), ComboBox2);
        f->addRow(QStringLiteral("Formula Expression: "), eNumOfVal = readOnlyText(PageDataSources));
        f->addRow(QStringLiteral("Default Value :"), eDefaultData = readOnlyText(PageDataSources));
        CheckReadOnly = check(QStringLiteral("Read Only"), PageDataSources);
        CheckReadOnly->setEnabled(false);
        f->addRow(QString(), CheckReadOnly);
        f->addRow(QStringLiteral("Format Data :"), eFormat = readOnlyText(PageDataSources));
        EnableOutput = check(QStringLiteral("Display To Dashboard"), PageDataSources);
        f->addRow(QStringLiteral("Status On Panel :"), EnableOutput);
    }
    SubPages->addTab(PageDataSources, QStringLiteral("Data Sources"));

    // "Format Display"
    PageFormat = new QWidget;
    {
        auto* f = new QFormLayout(PageFormat);
        f->addRow(QStringLiteral("Font Name :"), eModFontName = fontList(PageFormat));
        eModFontColor = new ColorField(PageFormat);
        eModFontSize = numberField(PageFormat, 0, 999);
        f->addRow(QStringLiteral("Font Color / Size :"), pair(PageFormat, eModFontColor, eModFontSize));
        auto* styles = new QWidget(PageFormat);
        auto* sl = new FlowLayout(styles);
        sl->addWidget(eModFontBold = check(QStringLiteral("Bold"), styles));
        sl->addWidget(eModFontItalic = check(QStringLiteral("Italic"), styles));
        sl->addWidget(eModFontUnderline = check(QStringLiteral("Underline"), styles));
        sl->addWidget(eModFontStrikeOut = check(QStringLiteral("Strike Out"), styles));
        f->addRow(QStringLiteral("Font Style :"), styles);
        f->addRow(QString(), eBevel = check(QStringLiteral("Frame"), PageFormat));
        Label9 = new QLabel(QStringLiteral("Background Color :"), PageFormat);
        f->addRow(Label9, eModFontBackground = new ColorField(PageFormat));
        eAlign = new QComboBox(PageFormat);
        eAlign->addItems({QStringLiteral("Left Justify"), QStringLiteral("Center"), QStringLiteral("Right Justify")});
        f->addRow(QStringLiteral("Data-Alignment :"), eAlign);
        eHeight = numberField(PageFormat, 0);
        eWidth = numberField(PageFormat, 0);
        f->addRow(QStringLiteral("Format Frame :"), pair(PageFormat, eHeight, eWidth));
        edPosX = numberField(PageFormat);
        edPosY = numberField(PageFormat);
        f->addRow(QStringLiteral("Item Tag Position :"), pair(PageFormat, edPosX, edPosY));
    }
    SubPages->addTab(PageFormat, QStringLiteral("Format Display"));

    // "Trend Chart"
    PageTrend = new QWidget;
    {
        auto* f = new QFormLayout(PageTrend);
        f->addRow(QStringLiteral("Status :"), CheckBox1 = check(QStringLiteral("Enable Trend Charting"), PageTrend));
        eChartName = new QLineEdit(PageTrend);
        eChartNameButton = new QToolButton(PageTrend);
        eChartNameButton->setObjectName(QStringLiteral("eChartNameButton"));
        eChartNameButton->setText(QStringLiteral("..."));
        f->addRow(QStringLiteral("Chart Name:"), pair(PageTrend, eChartName, eChartNameButton));
        f->addRow(QStringLiteral("Chart Index :"), eChartIndex = numberField(PageTrend, 0));
        eGridColor = new ColorField(PageTrend);
        eGridBaseColor = new ColorField(PageTrend);
        f->addRow(QStringLiteral("Grid and Base Color:"), pair(PageTrend, eGridColor, eGridBaseColor));
        f->addRow(QStringLiteral("Background Color:"), eBackColor = new ColorField(PageTrend));
        f->addRow(QStringLiteral("Chart Line Color:"), eLineColor = new ColorField(PageTrend));
        eGridLine = numberField(PageTrend, 0);
        eGridSize = numberField(PageTrend, 0);
        f->addRow(QStringLiteral("Grid Line :"), pair(PageTrend, eGridLine, eGridSize));
        f->addRow(QStringLiteral("Base Data :"), eBaseVal = numberField(PageTrend, 0, 100));
        f->addRow(QStringLiteral("Interval"), eInterval = numberField(PageTrend, 0, 86400000));
        eMinVal = numberField(PageTrend, -32768, 32767);
        eMaxVal = numberField(PageTrend, -32768, 32767);
        f->addRow(QStringLiteral("Data Range :"), pair(PageTrend, eMinVal, eMaxVal));
        eGridHeight = numberField(PageTrend, 0);
        eGridWidth = numberField(PageTrend, 0);
        f->addRow(QStringLiteral("Frame Format :"), pair(PageTrend, eGridHeight, eGridWidth));
        eGridX = numberField(PageTrend);
        eGridY = numberField(PageTrend);
        f->addRow(QStringLiteral("Chart Position :"), pair(PageTrend, eGridX, eGridY));
    }
    SubPages->addTab(PageTrend, QStringLiteral("Trend Chart"));

    // "Widget Indicator"
    PageIndicator = new QWidget;
    {
        auto* f = new QFormLayout(PageIndicator);
        f->addRow(QStringLiteral("Status :"), eGaugeEnable = check(QStringLiteral("Enable Widget Indicator"), PageIndicator));
        eGaugeType = new QComboBox(PageIndicator);
        for (const char* t : GaugeTypes) eGaugeType->addItem(QString::fromLatin1(t));
        f->addRow(QStringLiteral("Indicator Type :"), eGaugeType);
        eGaugeOrientation = new QComboBox(PageIndicator);
        eGaugeOrientation->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
        f->addRow(QStringLiteral("Orientation :"), eGaugeOrientation);
        f->addRow(QStringLiteral("Progress Color :"), eGaugeColor = new ColorField(PageIndicator));
        f->addRow(QStringLiteral("Background Color :"), eGaugeBackColor = new ColorField(PageIndicator));
        f->addRow(QStringLiteral("Font Color :"), eGaugeFontColor = new ColorField(PageIndicator));
        f->addRow(QStringLiteral("Font Name :"), eGaugeFontName = fontList(PageIndicator));
        f->addRow(QStringLiteral("Font Size :"), eGaugeFontSize = numberField(PageIndicator, 0, 999));
        auto* styles = new QWidget(PageIndicator);
        auto* sl = new FlowLayout(styles);
        sl->addWidget(eGaugeFontBold = check(QStringLiteral("Bold"), styles));
        sl->addWidget(eGaugeFontUnderline = check(QStringLiteral("Underline"), styles));
        sl->addWidget(eGaugeFontItalic = check(QStringLiteral("Italic"), styles));
        sl->addWidget(eGaugeFontStrikeOut = check(QStringLiteral("Strike Out"), styles));
        f->addRow(QStringLiteral("Font Style :"), styles);
        eGaugeMin = numberField(PageIndicator);
        eGaugeMax = numberField(PageIndicator);
        f->addRow(QStringLiteral("Data Range :"), pair(PageIndicator, eGaugeMin, eGaugeMax));
        eGaugeHeight = numberField(PageIndicator, 0);
        eGaugeWidth = numberField(PageIndicator, 0);
        f->addRow(QStringLiteral("Frame Format :"), pair(PageIndicator, eGaugeHeight, eGaugeWidth));
        eGaugeX = numberField(PageIndicator);
        eGaugeY = numberField(PageIndicator);
        f->addRow(QStringLiteral("Indicator Position :"), pair(PageIndicator, eGaugeX, eGaugeY));
    }
    SubPages->addTab(PageIndicator, QStringLiteral("Widget Indicator"));
    layout->addWidget(TabStrip::over(SubPages, body()));

    auto* buttons = new QWidget(this);
    auto* bl = new FlowLayout(buttons);
    bl->addWidget(bsSkinButton7 = new QPushButton(QStringLiteral("Open iOVariable Database"), buttons));
    bl->addWidget(Button7 = new QPushButton(QStringLiteral("Update Quantrove"), buttons));
    layout->addWidget(buttons);

    // PanelTag is where moveToPreview parents widgets that are not on the dashboard surface.
    PanelTag = new QWidget(this);
    PanelTag->setObjectName(QStringLiteral("PanelTag"));
    PanelTag->setMinimumHeight(140);
    layout->addWidget(PanelTag);

    auto* links = new QHBoxLayout;
    links->addWidget(Label23 = new QPushButton(QStringLiteral("Relayout Panel"), this));
    links->addWidget(Label24 = new QPushButton(QStringLiteral("Delete Tag"), this));
    Label23->setFlat(true);
    Label24->setFlat(true);
    layout->addLayout(links);

    // Each row's first cell carries the item ID in Qt::UserRole, which the current-cell handler
    // reads.
    ItemGrid = new QTableWidget(0, 2, this);
    ItemGrid->setHorizontalHeaderLabels({QStringLiteral("iOVariable Name"), QStringLiteral("MQTT Topic Name / Formula")});
    ItemGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemGrid->verticalHeader()->hide();
    ItemGrid->horizontalHeader()->setStretchLastSection(true);
    wrapColumnTitles(ItemGrid); // the side panel is narrow for the topic column's title
    layout->addWidget(ItemGrid, 1);
}

void ItemPage::bindHandlers()
{
    // Every handler runs guarded: a database error ends up with the
    // exception policy, never in the event loop.
    auto on = [this](void (ItemPage::*handler)()) {
        // Captures this and the member pointer, so each connection calls its one handler inside
        // guarded.
        return [this, handler] { guarded([&] { (this->*handler)(); }); };
    };
    connect(Button6, &QPushButton::clicked, this, on(&ItemPage::Button6Click));
    connect(Button7, &QPushButton::clicked, this, on(&ItemPage::Button7Click));
    connect(bsSkinButton7, &QPushButton::clicked, this, on(&ItemPage::bsSkinButton7Click));
    connect(eRemarksButton, &QToolButton::clicked, this, on(&ItemPage::eRemarksButtonClick));
    connect(Label23, &QPushButton::clicked, this, on(&ItemPage::Label23Click));
    connect(Label24, &QPushButton::clicked, this, on(&ItemPage::Label24Click));
    connect(eChartNameButton, &QToolButton::clicked, this, on(&ItemPage::eChartNameButtonClick));
    connect(eChartName, &QLineEdit::editingFinished, this, on(&ItemPage::eChartNameExit));
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, on(&ItemPage::ComboBox2Change));
    connect(ItemGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { guarded([this] { bsSkinDBGrid3TitleClick(); }); });
    // Selecting a grid row loads that item, except while m_quiet is non-zero; row -1 means no
    // current row.
    connect(ItemGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_quiet || row < 0) return;
        if (QTableWidgetItem* cell = ItemGrid->item(row, 0))
            guarded([&] { selectItem(cell->data(Qt::UserRole).toInt()); });
    });
    ItemGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ItemGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* clone = menu.addAction(QStringLiteral("Clone This Tag"));
        // The clone runs only when the menu's one action was picked, not when the menu is
        // dismissed.
        if (menu.exec(ItemGrid->viewport()->mapToGlobal(at)) == clone) guarded([this] { CloneThisTag1Click(); });
    });

    const auto onChange = on;
    // Picks the change signal from the field's static type. The field is the context object, so
    // each connection goes away with its field. Editable combo boxes also fire on typed text,
    // which lets a typed font name cause an apply.
    auto bind = [](auto* field, auto slot) {
        using F = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_base_of_v<QSpinBox, F>) QObject::connect(field, &QSpinBox::valueChanged, field, slot);
        else if constexpr (std::is_base_of_v<ColorField, F>) QObject::connect(field, &ColorField::changed, field, slot);
        else if constexpr (std::is_base_of_v<QCheckBox, F>) QObject::connect(field, &QCheckBox::toggled, field, slot);
        else if constexpr (std::is_base_of_v<QComboBox, F>) {
            QObject::connect(field, &QComboBox::currentIndexChanged, field, slot);
            if (field->isEditable()) QObject::connect(field, &QComboBox::editTextChanged, field, slot);
        }
    };

    // Every Format Display field leads to the one value-widget handler.
    const auto format = onChange(&ItemPage::eModFontNameChange);
    bind(eModFontName, format);
    bind(eModFontColor, format);
    bind(eModFontSize, format);
    for (QCheckBox* c : {eModFontBold, eModFontItalic, eModFontUnderline, eModFontStrikeOut, eBevel}) bind(c, format);
    bind(eModFontBackground, format);
    bind(eAlign, format);
    for (QSpinBox* s : {eHeight, eWidth, edPosX, edPosY}) bind(s, format);

    // Enable, kind and orientation load the kind's defaults; all other indicator fields only
    // apply.
    const auto defaults = onChange(&ItemPage::eGaugeOrientationChange);
    bind(eGaugeEnable, defaults);
    bind(eGaugeType, defaults);
    bind(eGaugeOrientation, defaults);
    const auto gauge = onChange(&ItemPage::eGaugeColorChange);
    for (ColorField* c : {eGaugeColor, eGaugeBackColor, eGaugeFontColor}) bind(c, gauge);
    bind(eGaugeFontName, gauge);
    for (QCheckBox* c : {eGaugeFontBold, eGaugeFontUnderline, eGaugeFontItalic, eGaugeFontStrikeOut}) bind(c, gauge);
    for (QSpinBox* s : {eGaugeFontSize, eGaugeMin, eGaugeMax, eGaugeHeight, eGaugeWidth, eGaugeX, eGaugeY}) bind(s, gauge);

    // The chart's colour and number fields lead to eGridColorChange; the chart name is bound
    // through editingFinished above.
    const auto chart = onChange(&ItemPage::eGridColorChange);
    for (ColorField* c : {eGridColor, eGridBaseColor, eBackColor, eLineColor}) bind(c, chart);
    for (QSpinBox* s : {eGridLine, eGridSize, eBaseVal, eInterval, eMinVal, eMaxVal, eGridHeight, eGridWidth, eGridX, eGridY})
        bind(s, chart);
}

// Loads the panel's first item row. m_fromEditorLoad lets TagItemAfterScroll run even while editor
// scrolling is suppressed, and is reset at once so later selections act normally.
void ItemPage::loadPage()
{
    m_currentId = firstRowOnPanel(context(), "TagItem");
    refreshItemList();
    m_fromEditorLoad = true;
    TagItemAfterScroll();
    m_fromEditorLoad = false;
}

void ItemPage::closePage() {}

// Clears the page for a panel without items. It leaves no current row and picks the Boolean type
// and the default look. Every number field is set to 0 except the gauge frame at 21 by 80, and the
// update button is turned off.
void ItemPage::showNewPanelDefaults()
{
    QuietFields quiet(*this);
    RunState& state = *context().state;
    const FlagScope loading(state.LoadingEditor, true);
    m_currentId = 0;
    eRemarks->clear();
    {
        // The box's own signal is blocked, so ComboBox2Change does not run for this preset.
        const QSignalBlocker block(ComboBox2);
        selectText(ComboBox2, QStringLiteral("Boolean"));
    }
    setColorCaption();
    eNumOfVal->clear();
    eFormat->clear();
    CheckReadOnly->setChecked(true);
    showFontName(eModFontName, QStringLiteral("Bahnschrift SemiBold"));
    eModFontColor->setValue(0);
    eModFontSize->setValue(8);
    for (QCheckBox* c : {eModFontBold, eModFontItalic, eModFontUnderline, eModFontStrikeOut}) c->setChecked(false);
    eBevel->setChecked(true);
    eModFontBackground->setValue(panelBackgroundColor());
    selectText(eAlign, QStringLiteral("Center"));
    CheckBox1->setChecked(false);
    eChartName->clear();
    eGaugeEnable->setChecked(false);
    for (QSpinBox* n : {eHeight, eWidth, edPosX, edPosY, eChartIndex, eMinVal, eMaxVal, eGridLine, eGridSize, eGridHeight,
                        eGridWidth, eGridX, eGridY, eGaugeMin, eGaugeMax, eGaugeX, eGaugeY})
        n->setValue(0);
    eGaugeHeight->setValue(21);
    eGaugeWidth->setValue(80);
    Button7->setEnabled(false);
}

void ItemPage::Label23Click()
{
    relayoutItems(context(), m_currentId);
    // the relaid items have new places: the page shows its row's anew
    selectItem(m_currentId);
}

void ItemPage::selectItem(int id)
{
    // the page follows the row it shows (a widget clicked on the dashboard):
    // the page in front is left first, and staying there changes nothing here
    if (!m_fromEditorLoad && !context().state->SuppressEditorScroll) bringPageToFront(this);
    // The grid and fields follow the new ID; TagItemAfterScroll sets it back to 0 if the row
    // cannot be read.
    m_currentId = id;
    refreshItemList();
    TagItemAfterScroll();
}

// Loads the current row into all four sub-pages and turns the update button on or off to match.
void ItemPage::TagItemAfterScroll()
{
    RunState& state = *context().state;
    // the editor's own fill runs while the row loaders are held still
    if (state.SuppressEditorScroll && !m_fromEditorLoad) return;
    // the editor's fill goes on loading the other pages
    const FlagScope loading(state.LoadingEditor, true, m_fromEditorLoad && state.LoadingEditor);

    const QSqlRecord row = m_currentId ? readItem(m_currentId) : QSqlRecord();
    // An ID of 0, or one that no longer reads, leaves the page with no current row and the update
    // button off.
    if (row.isEmpty()) {
        m_currentId = 0;
        Button7->setEnabled(false);
        return;
    }
    fillDataSources(row, false);
    fillFormatDisplay(row);
    fillTrendChart(row);
    fillIndicator(row);
    Button7->setEnabled(true);

    // A non-Boolean item whose line edit stands on the dashboard surface has that box coloured
    // from the row's background column at once.
    if (ComboBox2->currentText() != QLatin1String("Boolean") && context().dashboard) {
        auto* box = context().dashboard->components->findAs<QLineEdit>(names::itemData(m_currentId));
        if (box && box->parentWidget() == context().dashboard->surface) setColor(box, number(row, "TagBackgroundColor"));
    }
}

// fromVariable is true when r is a variable record from the picker and false for an item row; only
// a variable record has its default value replaced.
void ItemPage::fillDataSources(const QSqlRecord& r, bool fromVariable)
{
    QuietFields quiet(*this);
    eRemarks->setText(text(r, "Notes"));
    eItemName->setText(text(r, "ItemName"));
    eTopicName->setText(text(r, "TopicName"));
    {
        const QSignalBlocker block(ComboBox2);
        selectText(ComboBox2, text(r, "DataDisplay"));
    }
    ComboBox2Change(); // the rule runs on every selection
    setColorCaption();
    eNumOfVal->setText(text(r, "Scaling"));
    QString defaultData = text(r, "DefaultData");
    // For example, an empty default, or one containing the variable's own Notes, becomes "0".
    if (fromVariable && (defaultData.isEmpty() || defaultData.contains(text(r, "Notes"))))
        defaultData = QStringLiteral("0");
    eDefaultData->setText(defaultData);
    CheckReadOnly->setChecked(flag(r, "ReadOnly"));
    eFormat->setText(text(r, "TagDataFormat"));
    EnableOutput->setChecked(flag(r, "EnableOutput"));
    // Function Counter is always shown on the dashboard, whatever the row says.
    if (ComboBox2->currentText() == QLatin1String("Function Counter")) EnableOutput->setChecked(true);
}

void ItemPage::setColorCaption()
{
    Label9->setText(ComboBox2->currentText() == QLatin1String("Boolean") ? QStringLiteral("Color When True :")
                                                                           : QStringLiteral("Background Color :"));
}

// Fills the Format Display fields inside a quiet block, so loading a row does not cause an apply.
void ItemPage::fillFormatDisplay(const QSqlRecord& r)
{
    QuietFields quiet(*this);
    showFontName(eModFontName, text(r, "TagFontName"));
    eModFontColor->setValue(number(r, "TagFontColor"));
    eModFontSize->setValue(number(r, "TagFontSize"));
    eModFontBold->setChecked(flag(r, "TagFontBold"));
    eModFontItalic->setChecked(flag(r, "TagFontItalic"));
    eModFontUnderline->setChecked(flag(r, "TagFontUnderline"));
    eModFontStrikeOut->setChecked(flag(r, "TagFontStrikeOut"));
    eBevel->setChecked(flag(r, "TagBevel"));
    selectText(eAlign, text(r, "TagAlign"));
    eModFontBackground->setValue(number(r, "TagBackgroundColor"));
    eHeight->setValue(number(r, "TagHeight"));
    eWidth->setValue(number(r, "TagWidth"));
    edPosX->setValue(number(r, "PosX"));
    edPosY->setValue(number(r, "PosY"));
}

// Fills the Trend Chart fields from the row's chart columns under a quiet block; Height and Width
// go to the chart frame.
void ItemPage::fillTrendChart(const QSqlRecord& r)
{
    QuietFields quiet(*this);
    CheckBox1->setChecked(flag(r, "EnableCharting"));
    eChartName->setText(text(r, "ChartName"));
    eChartIndex->setValue(number(r, "ChartNumber"));
    eGridColor->setValue(number(r, "GridColor"));
    eGridBaseColor->setValue(number(r, "BaseColor"));
    eBackColor->setValue(number(r, "ChartColor"));
    eLineColor->setValue(number(r, "LineColor"));
    eGridLine->setValue(number(r, "GridLineWidth"));
    eGridSize->setValue(number(r, "GridSize"));
    eBaseVal->setValue(number(r, "BaseValue"));
    eInterval->setValue(number(r, "ChartInterval"));
    eMinVal->setValue(number(r, "MinValue"));
    eMaxVal->setValue(number(r, "MaxValue"));
    eGridHeight->setValue(number(r, "Height"));
    eGridWidth->setValue(number(r, "Width"));
    eGridX->setValue(number(r, "ChartX"));
    eGridY->setValue(number(r, "ChartY"));
}

void ItemPage::fillIndicator(const QSqlRecord& r)
{
    QuietFields quiet(*this);
    // The enable box, kind and orientation first: they load the kind's
    // defaults, which the row's own values then overwrite.
    eGaugeEnable->setChecked(flag(r, "EnableGauge"));
    const int kind = eGaugeType->findText(text(r, "GaugeType"), Qt::MatchExactly);
    // A kind or orientation not in the list falls back to index 0, "Progress Bar" or "Horizontal".
    eGaugeType->setCurrentIndex(kind < 0 ? 0 : kind);
    const int orientation = eGaugeOrientation->findText(text(r, "GaugeOrientation"), Qt::MatchExactly);
    eGaugeOrientation->setCurrentIndex(orientation < 0 ? 0 : orientation);
    eGaugeColor->setValue(number(r, "GaugeColor"));
    eGaugeBackColor->setValue(number(r, "GaugeBackGround"));
    eGaugeFontColor->setValue(number(r, "GaugeFontColor"));
    showFontName(eGaugeFontName, text(r, "GaugeFontName"));
    eGaugeFontSize->setValue(number(r, "GaugeFontSize"));
    eGaugeFontBold->setChecked(flag(r, "GaugeFontBold"));
    eGaugeFontUnderline->setChecked(flag(r, "GaugeFontUnderline"));
    eGaugeFontItalic->setChecked(flag(r, "GaugeFontItalic"));
    eGaugeFontStrikeOut->setChecked(flag(r, "GaugeFontStrikeOut"));
    eGaugeMin->setValue(number(r, "GaugeMinValue"));
    eGaugeMax->setValue(number(r, "GaugeMaxValue"));
    eGaugeHeight->setValue(number(r, "GaugeHeight"));
    eGaugeWidth->setValue(number(r, "GaugeWidth"));
    eGaugeX->setValue(number(r, "GaugeX"));
    eGaugeY->setValue(number(r, "GaugeY"));
}

// Applies the data type's rules to the output box and frame. Function Counter forces output on,
// locks the box and zeros the frame. Any other type unlocks it, and only while the editor is
// loading does it set the type's size: 15 by 15 for Boolean, 21 by 121 otherwise.
void ItemPage::ComboBox2Change()
{
    const QString kind = ComboBox2->currentText();
    const bool loading = context().state->LoadingEditor;
    QuietFields quiet(*this);
    if (kind == QLatin1String("Function Counter")) {
        EnableOutput->setChecked(true);
        EnableOutput->setEnabled(false);
        eHeight->setValue(0);
        eWidth->setValue(0);
        // The early return skips the caption; fillDataSources sets it right after calling this.
        return;
    }
    const bool boolean = kind == QLatin1String("Boolean");
    // Outside loading, the frame size the user set is kept.
    if (loading) {
        eHeight->setValue(boolean ? 15 : 21);
        eWidth->setValue(boolean ? 15 : 121);
    }
    setColorCaption();
    EnableOutput->setEnabled(true);
}

} // namespace qr
