// The item page's commands: a new item from a chosen variable, another
// variable for the current item, the variable list, and delete.
#include "editor/pages/ItemPage.h"

#include "editor/clone/CloneRows.h"

#include "common/FlagScope.h"
#include "common/RunState.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "editor/Transaction.h"
#include "editor/pages/EditorFields.h"
#include "widgets/ColorField.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/Dialogs.h"
#include "platform/SqlExec.h"
#include "widgets/StripChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>

namespace qr {

namespace {

// Return codes of the pickVariable callback that this page tells apart.
enum PickerResult { Select = 1, Cancel = 2, CreateVariable = 6 };


// True when any item row on the panel already has these Notes, with both sides passed through
// caseless() before comparing.
bool variableOnPanel(const QSqlDatabase& db, int panelId, const QString& notes)
{
    return execSql(db, QStringLiteral("SELECT ID FROM TagItem WHERE PanelID = ? AND caseless(Notes) = caseless(?)"), {panelId, notes}).next();
}

} // namespace

// Creates an item row for a chosen variable. The order is: the picker loop, the data-sources fill,
// the page's defaults, one transaction that inserts and renames the row, and last a live apply
// that builds its widget.
void ItemPage::Button6Click()
{
    EditorContext& c = context();
    RunState& state = *c.state;
    if (!c.programFolder.isEmpty()) QDir::setCurrent(c.programFolder);
    SubPages->setCurrentWidget(PageDataSources);

    // The picker, until a variable is chosen or the command is given up.
    QSqlRecord variable;
    for (;;) {
        int variableId = 0;
        // With no picker callback, the command acts as cancelled.
        const int result = c.pickVariable ? c.pickVariable(variableId) : Cancel;
        // CreateVariable opens the variable editor on the current item's variable (0 when there is
        // none) and returns to the picker. The loop therefore ends only on a select, a cancel or a
        // failed read.
        if (result == CreateVariable) {
            state.LoadingEditor = false;
            const QSqlRecord current = m_currentId ? readItem(m_currentId) : QSqlRecord();
            const int shown = current.isEmpty() ? 0 : variableIdByNotes(current.value(QStringLiteral("Notes")).toString());
            if (c.editVariable) c.editVariable(shown, true);
            SubPages->setCurrentWidget(PageDataSources);
            continue;
        }
        state.LoadingEditor = false;
        if (result != Select || variableId == 0) return;
        variable = readVariable(variableId);
        if (variable.isEmpty()) return;
        break;
    }

    // Whatever happens below, the page is not left marked as loading.
    const FlagScope endLoading = FlagScope::endingAs(state.LoadingEditor, false);
    const int panelId = state.CurrentPanelID;
    const QString notes = variable.value(QStringLiteral("Notes")).toString();
    // A variable already on the panel still gets a new item; the user is only told so.
    if (variableOnPanel(database(), panelId, notes)) {
        state.LoadingEditor = true;
        fillDataSources(variable, true);
        c.boxes().message(BoxKind::Information, QStringLiteral("Item Tag Your Choice Is Avaible On The Dasboard"));
    } else {
        fillDataSources(variable, true);
    }
    SubPages->setCurrentWidget(PageDataSources);
    setColorCaption();

    {
        QuietFields quiet(*this);
        // The first two items of a panel get the default look; later ones
        // take over the look of the item shown last.
        if (itemCount() < 2) {
            eModFontName->setCurrentIndex(eModFontName->findText(QStringLiteral("Bahnschrift SemiBold")));
            eModFontName->setEditText(QStringLiteral("Bahnschrift SemiBold"));
            eModFontColor->setValue(0);
            eModFontSize->setValue(12);
            for (QCheckBox* b : {eModFontBold, eModFontItalic, eModFontUnderline, eModFontStrikeOut}) b->setChecked(false);
            eBevel->setChecked(true);
            eModFontBackground->setValue(0xFFFFFF);
            eAlign->setCurrentText(QStringLiteral("Right Justify"));
        }
        // The sizes follow the data type just filled in: height 16 and width 15 for Boolean, 21
        // and 121 otherwise.
        const bool boolean = ComboBox2->currentText() == QLatin1String("Boolean");
        eHeight->setValue(boolean ? 16 : 21);
        eWidth->setValue(boolean ? 15 : 121);
        edPosX->setValue(0);
        edPosY->setValue(0);

        CheckBox1->setChecked(false);
        eChartName->clear();
        eChartIndex->setValue(0);
        eBaseVal->setValue(0);
        eMinVal->setValue(0);
        eMaxVal->setValue(100);
        eInterval->setValue(1000);
        eGridBaseColor->setValue(0x00FF00);
        eGridColor->setValue(0x008000);
        eGridLine->setValue(1);
        eGridSize->setValue(16);
        eGridHeight->setValue(137);
        eGridWidth->setValue(250);
        eBackColor->setValue(0);
        eLineColor->setValue(0x00FFFF);
        eGridX->setValue(0);
        eGridY->setValue(0);

        eGaugeEnable->setChecked(false);
        eGaugeType->setCurrentIndex(0);        // "Progress Bar"
        eGaugeOrientation->setCurrentIndex(0); // "Horizontal"
        eGaugeColor->setValue(panelBackgroundColor());
        eGaugeBackColor->setValue(0xF1DDDD);
        eGaugeMin->setValue(0);
        eGaugeMax->setValue(100);
        eGaugeHeight->setValue(17);
        eGaugeWidth->setValue(150);
        eGaugeX->setValue(22);
        eGaugeY->setValue(385);
        eGaugeFontName->setCurrentIndex(eGaugeFontName->findText(QStringLiteral("Bahnschrift SemiBold")));
        eGaugeFontName->setEditText(QStringLiteral("Bahnschrift SemiBold"));
        eGaugeFontColor->setValue(0xFFFF00);
        eGaugeFontSize->setValue(8);
        for (QCheckBox* b : {eGaugeFontBold, eGaugeFontUnderline, eGaugeFontItalic, eGaugeFontStrikeOut}) b->setChecked(false);
    }

    // Two posts: the row under a temporary name, then under its widget
    // name, which needs the new ID. Both or neither.
    const FlagScope release(state.SuppressEditorScroll, true, false);
    ColumnValues columns = valueColumns();
    columns.insert(columns.begin(), {QStringLiteral("PanelID"), panelId});
    // The temporary TagName is the monotonic clock's milliseconds, until the update below writes
    // the real name.
    columns.insert(columns.begin(), {QStringLiteral("TagName"), QString::number(Clock::instance().monotonicMs())});
    // The device path and kind columns are copied from the variable record, not read from page
    // fields.
    for (const char* copied : {"DataType", "TopicID", "FunctionCode", "AddressRegister"})
        columns.push_back({QLatin1String(copied), variable.value(QLatin1String(copied))});
    columns.push_back({QStringLiteral("RePos"), 0});
    const ColumnValues chart = chartColumns();
    columns.insert(columns.end(), chart.begin(), chart.end());
    const ColumnValues gauge = indicatorColumns(false);
    columns.insert(columns.end(), gauge.begin(), gauge.end());
    // The pop-up panel columns of a new row start at 0.
    for (const char* popUp : {"IDPanel", "PanelHeight", "PanelWidth", "PanelLeft", "PanelTop"})
        columns.push_back({QLatin1String(popUp), 0});
    {
        // inTransaction hands back the new ID; the second statement needs it to form
        // names::itemData(id).
        m_currentId = inTransaction(database(), [&] {
            const int id = insertItemRow(database(), columns);
            updateItemRow(database(), id, {{QStringLiteral("TagName"), names::itemData(id)}});
            return id;
        });
    }
    // Scrolling is let go here, ahead of the list refresh and the apply, not only when release
    // ends at return.
    state.SuppressEditorScroll = false;
    refreshItemList();
    emit itemsChanged();
    Button7->setEnabled(true);
    SubPages->setCurrentWidget(PageDataSources);
    state.LoadingEditor = false;

    // The apply builds the new row's widget from the fields set above.
    Button7Click();
}

// Puts another variable behind the current item. The picker starts on the variable named in
// eRemarks. Cancel ends the command; any other non-select result, or a variable that does not
// read, sends focus back to eRemarks.
void ItemPage::eRemarksButtonClick()
{
    EditorContext& c = context();
    RunState& state = *c.state;
    int variableId = variableIdByNotes(eRemarks->text());
    const int result = c.pickVariable ? c.pickVariable(variableId) : Cancel;
    if (result == Cancel) {
        state.LoadingEditor = false;
        return;
    }
    // A Select with variable ID 0 counts as nothing chosen.
    const QSqlRecord variable = result == Select && variableId ? readVariable(variableId) : QSqlRecord();
    if (variable.isEmpty()) {
        state.SuppressEditorScroll = false;
        eRemarks->setFocus();
        return;
    }
    state.LoadingEditor = false;
    fillDataSources(variable, true);
    // The item now stands for another variable: its device path and kind
    // follow, or the dashboard would bind it to the old variable's.
    if (m_currentId) {
        ColumnValues copied;
        for (const char* column : {"DataType", "TopicID", "FunctionCode", "AddressRegister"})
            copied.push_back({QLatin1String(column), variable.value(QLatin1String(column))});
        updateItemRow(database(), m_currentId, copied);
    }
    Button7Click();
}

// Opens the variable editor on the current item's variable, or on 0 with no row. It passes false
// where Button6Click's create path passes true.
void ItemPage::bsSkinButton7Click()
{
    EditorContext& c = context();
    const QSqlRecord current = m_currentId ? readItem(m_currentId) : QSqlRecord();
    const int shown = current.isEmpty() ? 0 : variableIdByNotes(current.value(QStringLiteral("Notes")).toString());
    if (c.editVariable) c.editVariable(shown, false);
}

// Deletes the current item after confirmation, frees its dashboard widgets and moves the page to a
// neighbouring row.
void ItemPage::Label24Click()
{
    if (!m_currentId) return;
    EditorContext& c = context();
    if (c.boxes().ask(QStringLiteral("Are You Sure To Delete This Item Tag Data ?")) != Answer::Ok) return;

    const int id = m_currentId;
    {
        inTransaction(database(), [&] { execSql(database(), QStringLiteral("DELETE FROM TagItem WHERE ID = ?"), {id}); });
    }

    // The row is gone: its widgets go too. A strip chart shared under a
    // chart name stays until the dashboard is built again.
    if (PanelHost* host = c.dashboard) {
        ComponentList& list = *host->components;
        QObject* value = list.find(names::itemData(id));
        // The value widget is freed only if it is one of the two value-widget types.
        if (qobject_cast<QLineEdit*>(value) || qobject_cast<QRadioButton*>(value)) list.freeByName(names::itemData(id));
        if (list.findAs<StripChart>(names::chartData(id))) list.freeByName(names::chartData(id));
        if (gaugeKindOfWidget(list.find(names::gauge(id))) != GaugeKind::None) list.freeByName(names::gauge(id));
    }

    // The cursor moves on to the next row, or the one before at the end.
    const int panelId = c.state->CurrentPanelID;
    // ORDER BY (ID < ?) puts higher IDs first, in ascending order, then lower IDs by -ID, which is
    // descending. For example, deleting 5 from IDs 2, 4, 7, 9 gives 7, 9, 4, 2, so 7 is chosen;
    // deleting 9 from 2, 4, 7 gives 7.
    QSqlQuery next = execSql(database(),
                             QStringLiteral("SELECT ID FROM TagItem WHERE PanelID = ? ORDER BY (ID < ?), CASE WHEN ID > ? THEN ID ELSE -ID END"),
                             {panelId, id, id});
    // 0 when the panel has no items left, which TagItemAfterScroll treats as no row.
    selectItem(next.next() ? next.value(0).toInt() : 0);
    emit itemsChanged();
}

// Copies the current item, or the panel's first when none is current, onto the current panel. A
// copy ID of 0 means nothing was copied, and the page stays as it was.
void ItemPage::CloneThisTag1Click()
{
    if (!m_currentId) {
        const FlagScope suppress(context().state->SuppressEditorScroll, true, false);
        m_currentId = firstRowOnPanel(context(), "TagItem");
    }
    if (!m_currentId) return;
    const int copy = clone::copyRow(database(), clone::RowKind::Item, m_currentId, context().state->CurrentPanelID);
    if (!copy) return;
    selectItem(copy);
    Button7Click(); // the copy goes on the dashboard
}

} // namespace qr
