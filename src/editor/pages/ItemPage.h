#pragma once
// The editor's "  Tag" page: one TagItem row of the current panel at a time,
// with the sub-pages "Data Sources" and "Format Display" (the value widget),
// "Trend Chart" (the strip chart) and "Widget Indicator" (the gauge). Its
// applies build the widgets with the dashboard's own builders, so a widget
// looks the same in the editor and when the dashboard runs.
#include "dashboard/ItemRow.h"
#include "editor/EditorPage.h"
#include "editor/pages/ItemColumns.h"

#include <QSqlRecord>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qr {

class ColorField;
class StripChart;

class ItemPage : public EditorPage {
    Q_OBJECT
public:
    explicit ItemPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;
    void closePage() override;
    void showNewPanelDefaults() override;

    // --- Handlers (the buttons, links and fields call these) ---
    void Button6Click();        // "Create New Tag "
    void Button7Click();        // "Update Quantrove": applies the sub-page in front
    void TagItemAfterScroll();  // fills the four sub-pages from the current row
    void ComboBox2Change();     // data-type rules
    void eRemarksButtonClick(); // picks another variable for the current item
    void bsSkinButton7Click();  // "Open iOVariable Database"
    void eModFontNameChange();  // live apply of "Format Display"
    void Label24Click();        // "Delete Tag"
    void CloneThisTag1Click();  // "Clone This Tag" of the item list's context menu
    void eGaugeOrientationChange(); // indicator defaults of the kind and orientation
    void eGaugeColorChange();   // live apply of the indicator
    void eGridColorChange();    // live apply of the strip chart
    void eChartNameExit();      // chart name check
    void eChartNameButtonClick(); // chart picker
    void Label23Click();        // "Relayout Panel"
    void bsSkinDBGrid3TitleClick(); // a column title of the item list: the list's order

    // The current TagItem row (0: none) and a move of the row cursor, which
    // runs the row loader.
    int currentItemId() const { return m_currentId; }
    void selectItem(int id);

signals:
    // A TagItem row was posted or deleted: item lists of other pages (the
    // event and pop-up editors) read the panel's items again.
    void itemsChanged();

public:
    // --- The page's controls ---
    QPushButton* Button6 = nullptr;      // "Create New Tag "
    QTabWidget* SubPages = nullptr;
    QWidget* PageDataSources = nullptr;
    QWidget* PageFormat = nullptr;
    QWidget* PageTrend = nullptr;
    QWidget* PageIndicator = nullptr;
    QPushButton* bsSkinButton7 = nullptr; // "Open iOVariable Database"
    QPushButton* Button7 = nullptr;      // "Update Quantrove"
    QWidget* PanelTag = nullptr;         // preview panel of new widgets
    QPushButton* Label23 = nullptr;      // "Relayout Panel"
    QPushButton* Label24 = nullptr;      // "Delete Tag"
    QTableWidget* ItemGrid = nullptr;    // the panel's items

    // "Data Sources"
    QLineEdit* eRemarks = nullptr;
    QToolButton* eRemarksButton = nullptr;
    QLineEdit* eItemName = nullptr;
    QLineEdit* eTopicName = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* eNumOfVal = nullptr;
    QLineEdit* eDefaultData = nullptr;
    QCheckBox* CheckReadOnly = nullptr;
    QLineEdit* eFormat = nullptr;
    QCheckBox* EnableOutput = nullptr;

    // "Format Display"
    QComboBox* eModFontName = nullptr;
    ColorField* eModFontColor = nullptr;
    QSpinBox* eModFontSize = nullptr;
    QCheckBox* eModFontBold = nullptr;
    QCheckBox* eModFontItalic = nullptr;
    QCheckBox* eModFontUnderline = nullptr;
    QCheckBox* eModFontStrikeOut = nullptr;
    QCheckBox* eBevel = nullptr;
    QLabel* Label9 = nullptr;
    ColorField* eModFontBackground = nullptr;
    QComboBox* eAlign = nullptr;
    QSpinBox* eHeight = nullptr;
    QSpinBox* eWidth = nullptr;
    QSpinBox* edPosX = nullptr;
    QSpinBox* edPosY = nullptr;

    // "Trend Chart"
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* eChartName = nullptr;
    QToolButton* eChartNameButton = nullptr;
    QSpinBox* eChartIndex = nullptr;
    ColorField* eGridColor = nullptr;
    ColorField* eGridBaseColor = nullptr;
    ColorField* eBackColor = nullptr;
    ColorField* eLineColor = nullptr;
    QSpinBox* eGridLine = nullptr;
    QSpinBox* eGridSize = nullptr;
    QSpinBox* eBaseVal = nullptr;
    QSpinBox* eInterval = nullptr;
    QSpinBox* eMinVal = nullptr;
    QSpinBox* eMaxVal = nullptr;
    QSpinBox* eGridHeight = nullptr;
    QSpinBox* eGridWidth = nullptr;
    QSpinBox* eGridX = nullptr;
    QSpinBox* eGridY = nullptr;

    // "Widget Indicator"
    QCheckBox* eGaugeEnable = nullptr;
    QComboBox* eGaugeType = nullptr;
    QComboBox* eGaugeOrientation = nullptr;
    ColorField* eGaugeColor = nullptr;
    ColorField* eGaugeBackColor = nullptr;
    ColorField* eGaugeFontColor = nullptr;
    QComboBox* eGaugeFontName = nullptr;
    QSpinBox* eGaugeFontSize = nullptr;
    QCheckBox* eGaugeFontBold = nullptr;
    QCheckBox* eGaugeFontUnderline = nullptr;
    QCheckBox* eGaugeFontItalic = nullptr;
    QCheckBox* eGaugeFontStrikeOut = nullptr;
    QSpinBox* eGaugeMin = nullptr;
    QSpinBox* eGaugeMax = nullptr;
    QSpinBox* eGaugeHeight = nullptr;
    QSpinBox* eGaugeWidth = nullptr;
    QSpinBox* eGaugeX = nullptr;
    QSpinBox* eGaugeY = nullptr;

private:
    void buildControls();
    void bindHandlers();

    // Row access (ItemTable.cpp).
    QSqlRecord readItem(int id) const;
    QSqlRecord readVariable(int variableId) const;
    int variableIdByNotes(const QString& notes) const;
    int itemCount() const;
    int panelBackgroundColor() const;
    void refreshItemList();
    QSqlDatabase database() const;

    // Fills (ItemPage.cpp).
    void fillDataSources(const QSqlRecord& row, bool fromVariable);
    void fillFormatDisplay(const QSqlRecord& item);
    void fillTrendChart(const QSqlRecord& item);
    void fillIndicator(const QSqlRecord& item);
    void setColorCaption();

    // Applies (ItemApply.cpp, IndicatorApply.cpp, StripChartApply.cpp).
    ItemRow rowFromPage() const;
    QPoint scrollOffset() const;
    bool liveApplyAllowed(QWidget* subPage) const;
    void applyValueWidget(const QSqlRecord& stored);
    void applyIndicator(const QSqlRecord& stored);
    void applyStripChart(const QSqlRecord& stored);
    void moveToPreview(QWidget* w, QPoint at);

    ColumnValues valueColumns() const;
    ColumnValues indicatorColumns(bool withType) const;
    ColumnValues chartColumns() const;

    int m_currentId = 0;
    QString m_order; // the item list's order field chosen by a title click (none: ID order)
    bool m_fromEditorLoad = false; // the editor fills its pages: no page is brought to the front
    int m_quiet = 0; // code-driven field changes: no live apply while > 0
    friend class QuietFields;
};

// Field changes made by code while one of these lives run no live apply.
class QuietFields {
public:
    explicit QuietFields(ItemPage& page) : m_page(page) { ++m_page.m_quiet; }
    ~QuietFields() { --m_page.m_quiet; }
    QuietFields(const QuietFields&) = delete;
    QuietFields& operator=(const QuietFields&) = delete;

private:
    ItemPage& m_page;
};

} // namespace qr
