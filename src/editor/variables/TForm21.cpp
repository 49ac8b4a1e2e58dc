/*
 * Browses and edits the rows of the TagVariable table: a list of variables beside a page of
 * fields, plus an MQTT page when the hooks supply one. m_state moves between Browse, Edit and
 * Insert; typing into a field of the shown row (touched) sets Edit and m_changed, and leaveRow
 * then stores the row through the repository or, when nothing was typed, puts the stored values
 * back. Programmatic fills set m_filling so that they neither count as typing nor re-enter
 * onCurrentRowChanged. Changing rows, New, Edit, the picker and closing all leave the edited row
 * first, and a refused store keeps the window on that row.
 */
#include "editor/variables/TForm21.h"

#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/ProgramFolderPath.h"
#include "platform/SqlExec.h"
#include "platform/TableBinding.h"
#include "platform/TestSoundButton.h"
#include "platform/WavePlayer.h"
#include "platform/WheelNeedsFocus.h"
#include "editor/variables/DevicePaths.h"
#include "editor/variables/TForm11.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

namespace {

// The entries of the Data Type box in the order shown; showRow finds a stored kind among them
// without regard to case.
const QStringList Kinds = {
    QStringLiteral("ASCII Strings"), QStringLiteral("Boolean"), QStringLiteral("Integer 16-bit (signed)"),
    QStringLiteral("Integer 16-bit (unsigned)"), QStringLiteral("Integer 32-bit (signed)"),
    QStringLiteral("Integer 32-bit (unsigned)"), QStringLiteral("Float 32-bit (signed)"), QStringLiteral("Float"),
    QStringLiteral("Modulo-10000 Points"), QStringLiteral("Double"), QStringLiteral("Function Date"),
    QStringLiteral("Function Time"), QStringLiteral("Function DateTime"), QStringLiteral("Function Year"),
    QStringLiteral("Function Month"), QStringLiteral("Function Day"), QStringLiteral("Function Hour"),
    QStringLiteral("Function Minute"), QStringLiteral("Function Second"), QStringLiteral("Function Counter"),
};

const QString DeleteQuestion = QStringLiteral("Are You Sure To Delete This iOVariable ?");

// The list's columns: caption and the column shown.
const std::pair<const char*, const char*> ListColumns[] = {
    {"iOVariable Name", "Notes"}, {"Description", "ItemName"}, {"MQTT Topic Name", "TopicName"},
    {"Data Type", "DataDisplay"}, {"Formula Expression", "Scaling"}, {"Alarm", "EnableAlarm"},
    {"Logger", "DataLogger"},
};

} // namespace

TForm21::TForm21(VariableRepository& repository, VariableEditorHooks hooks, QWidget* parent)
    : QDialog(parent), m_repository(repository), m_hooks(std::move(hooks))
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Form21"));
    setWindowTitle(QStringLiteral("List iOVariable used for TALVO Quantrove for Industrial IoT"));
    // Each hook not given runs the real dialog; hooks already given, as by a test, are kept.
    if (!m_hooks.runPathList) m_hooks.runPathList = [](TForm11& f) { return f.exec(); };
    if (!m_hooks.runPicker) m_hooks.runPicker = [](TForm2& f, int id) { return f.run(id); };
    if (!m_hooks.chooseSoundFile)
        m_hooks.chooseSoundFile = [this](const QString& folder) {
            return QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("Wav Sound Files (*.wav)"));
        };

    // One table column per ListColumns entry; reload fills them in the same order, the last two as
    // True or False.
    list = new QTableWidget(0, int(std::size(ListColumns)));
    QStringList captions;
    for (const auto& c : ListColumns) captions << QString::fromLatin1(c.first);
    list->setHorizontalHeaderLabels(captions);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    connect(list, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) { onCurrentRowChanged(row, previous); });

    auto* navigator = new QHBoxLayout;
    // Each navigator button works out its target when pressed: "<" and ">" stay within the first
    // and last rows, so "<" on the first row stays put.
    const std::pair<const char*, std::function<int()>> moves[] = {
        {"|<", [] { return 0; }},
        {"<", [this] { return std::max(0, list->currentRow() - 1); }},
        {">", [this] { return std::min(rowCount() - 1, list->currentRow() + 1); }},
        {">|", [this] { return rowCount() - 1; }},
    };
    for (const auto& [caption, target] : moves) {
        auto* b = new QPushButton(QString::fromLatin1(caption));
        b->setAutoDefault(false);
        // The target function is copied into the connection, so it outlives the moves array; with
        // an empty list no button moves.
        connect(b, &QPushButton::clicked, this, [this, target] {
            if (rowCount() > 0) list->setCurrentCell(target(), 0);
        });
        navigator->addWidget(b);
    }
    navigator->addStretch();

    createButton = new QPushButton(QStringLiteral("Create New iOVariable"));
    editButton = new QPushButton(QStringLiteral("Edit iOVariable"));
    deleteButton = new QPushButton(QStringLiteral("Delete"));
    deleteButton->setToolTip(QStringLiteral("Delete Current Dashboard"));
    pickerButton = new QPushButton(QStringLiteral("..."));
    pickerButton->setObjectName(QStringLiteral("pickerButton"));
    saveButton = new QPushButton(QStringLiteral("Save"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    const std::pair<QPushButton*, void (TForm21::*)()> actions[] = {
        {createButton, &TForm21::bsSkinButton3Click}, {editButton, &TForm21::bsSkinButton4Click},
        {deleteButton, &TForm21::SpeedButton1Click},  {pickerButton, &TForm21::SpeedButton3Click},
        {saveButton, &TForm21::bsSkinButton2Click},   {cancelButton, &TForm21::bsSkinButton1Click},
    };
    auto* buttons = new QHBoxLayout;
    for (const auto& [button, handler] : actions) {
        button->setAutoDefault(false);
        // Each action button calls its paired member function through guarded; the init-capture
        // copies the member pointer into the lambda.
        connect(button, &QPushButton::clicked, this, [this, h = handler] { guarded([this, h] { (this->*h)(); }); });
        buttons->addWidget(button);
    }

    pages = new QTabWidget;
    // the fields scroll where the screen is too short for all of them, so
    // the window and its buttons stay on the screen
    QWidget* fieldPage = buildPage();
    auto* fieldArea = new QScrollArea;
    fieldArea->setFrameShape(QFrame::NoFrame);
    fieldArea->setWidgetResizable(true);
    fieldArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldArea->setWidget(fieldPage);
    // The area's minimum width is the page's minimum plus a vertical scroll bar, so the bar never
    // covers the fields.
    fieldArea->setMinimumWidth(fieldPage->minimumSizeHint().width() +
                               fieldArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    pages->addTab(fieldArea, QStringLiteral("iOVariable"));
    // Without the hook m_mqtt.page stays null and the MQTT tab is not added.
    if (m_hooks.mqttPage) m_mqtt = m_hooks.mqttPage(pages);
    if (m_mqtt.page) {
        mqttPage = m_mqtt.page;
        pages->addTab(mqttPage, QStringLiteral("MQTT Client Configuration"));
        // Tab changes are watched only when the MQTT page exists.
        connect(pages, &QTabWidget::currentChanged, this, [this] { guarded([this] { onPageChanged(); }); });
    }

    auto* left = new QVBoxLayout;
    left->addWidget(list, 1);
    left->addLayout(navigator);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(pages);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    keepColumnTitlesWholeIn(this);
    // "True" and "False" need no more room than the titles "Alarm" and
    // "Logger"; the window takes the room the whole list and the fields need
    for (int c = 5; c < 7; ++c) list->horizontalHeader()->resizeSection(c, list->horizontalHeader()->sectionSizeHint(c));
    fitWidthToColumns(list);
    // where the screen is too narrow for the whole list beside the fields
    // (1024 pixels on many panel PCs), the list gives way and scrolls
    // sideways, so the buttons on the right stay on the screen
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen known, the room is taken as 1100 by 640.
    const QRect room = shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1100, 640);
    // A window minimum of 1300 pixels on a screen 1024 wide is 276 over, so the list's minimum
    // shrinks by 276, but never below 200.
    if (const int over = minimumSizeHint().width() - room.width(); over > 0)
        list->setMinimumWidth(std::max(list->minimumWidth() - over, 200));
    // Width is the larger of 1100 and the minimum, capped at the screen; height is 640 capped at
    // the screen. A minimum of 900 on a 1920 by 1080 screen gives 1100 by 640.
    resize(std::min(std::max(1100, minimumSizeHint().width()), room.width()), std::min(640, room.height()));
    reload();
}

QWidget* TForm21::buildPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    // text, number and check make a field, wire its change signal to touched and register it in
    // `fields` under its column name; showRow and collect walk `fields`, so a column added through
    // these helpers is shown and stored with no other change.
    const auto text = [this](const char* column, int maxLength = 255) {
        auto* e = new QLineEdit;
        e->setMaxLength(maxLength);
        connect(e, &QLineEdit::textEdited, this, [this] { touched(); });
        fields.insert(QString::fromLatin1(column), e);
        return e;
    };
    const auto number = [this](const char* column, int minimum, int maximum) {
        auto* s = new QSpinBox;
        s->setRange(minimum, maximum);
        connect(s, &QSpinBox::valueChanged, this, [this] { touched(); });
        fields.insert(QString::fromLatin1(column), s);
        return s;
    };
    const auto check = [this](const char* column, const QString& caption) {
        auto* c = new QCheckBox(caption);
        connect(c, &QCheckBox::toggled, this, [this] { touched(); });
        fields.insert(QString::fromLatin1(column), c);
        return c;
    };
    const auto withButton = [](QWidget* edit, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };

    nameEdit = text("Notes");
    // Focus leaving the name runs the name clash check in eventFilter.
    nameEdit->installEventFilter(this);
    descriptionEdit = text("ItemName");
    topicEdit = text("TopicName");
    topicButton = new QPushButton(QStringLiteral("..."));
    topicButton->setObjectName(QStringLiteral("topicButton"));
    connect(topicButton, &QPushButton::clicked, this, [this] { guarded([this] { topicButtonClick(); }); });
    kindBox = new QComboBox;
    kindBox->addItems(Kinds);
    // Focus leaving the kind box runs the Function Counter check again.
    kindBox->installEventFilter(this);
    // activated fires only for a user's choice, not for showRow's setCurrentIndex, so showing a
    // row starts no edit.
    connect(kindBox, &QComboBox::activated, this, [this] {
        touched();
        bsSkinDBComboBox2Exit();
    });
    // The kind box is registered by hand, as no helper makes combo boxes.
    fields.insert(QStringLiteral("DataDisplay"), kindBox);
    formulaEdit = text("Scaling");
    pathsButton = new QPushButton(QStringLiteral("..."));
    pathsButton->setObjectName(QStringLiteral("pathsButton"));
    connect(pathsButton, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinDBEdit4ButtonClick(); }); });
    defaultEdit = text("DefaultData");
    readOnlyBox = check("ReadOnly", QStringLiteral("Read Only Variable"));
    outputBox = check("EnableOutput", QStringLiteral("Display to Panel Dashboard"));

    form->addRow(QStringLiteral("iOVariable Name ....... :"), nameEdit);
    form->addRow(QStringLiteral("Description ............... :"), descriptionEdit);
    form->addRow(QStringLiteral("MQTT Topic Name.......:"), withButton(topicEdit, topicButton));
    form->addRow(QStringLiteral("Data Type .................. :"), kindBox);
    form->addRow(QStringLiteral("Formula Expression ... :"), withButton(formulaEdit, pathsButton));
    form->addRow(QStringLiteral("Scaling / Default Data  :"), defaultEdit);
    form->addRow(readOnlyBox);
    form->addRow(outputBox);
    form->addRow(QStringLiteral("Minimum ......... :"), number("MinValue", -32768, 32767));
    form->addRow(QStringLiteral("Maximum ........ :"), number("MaxValue", INT_MIN, INT_MAX));
    form->addRow(QStringLiteral("Format Data:"), text("TagDataFormat"));
    form->addRow(QStringLiteral("Encryptor Key ..:"), number("EncryptionKey", 0, 9999));
    form->addRow(QStringLiteral("Decryptor Key :"), number("DecryptionKey", 0, 9999));
    form->addRow(QStringLiteral("Publish to topic :"), text("PublishName"));
    form->addRow(QStringLiteral("Message Format"), text("MesssageFormat"));
    auto* attributes = new QHBoxLayout;
    attributes->addWidget(new QLabel(QStringLiteral("QOS")));
    attributes->addWidget(number("QOS", 0, 2));
    attributes->addWidget(new QLabel(QStringLiteral("DUPLICATE ")));
    attributes->addWidget(number("DUP", 0, 1));
    attributes->addWidget(new QLabel(QStringLiteral("RETAIN")));
    attributes->addWidget(number("Retain", 0, 1));
    form->addRow(QStringLiteral("Topic Attribut .. :"), attributes);

    loggerBox = check("DataLogger", QString());
    logCaption = new QPushButton(QStringLiteral("Save data value to Database Log every time  :"));
    logCaption->setFlat(true);
    logCaption->setAutoDefault(false);
    // nothing else on the window leads to the history settings
    logCaption->setToolTip(QStringLiteral("Opens the Database Log Configuration"));
    logCaption->setCursor(Qt::PointingHandCursor);
    connect(logCaption, &QPushButton::clicked, this, [this] { guarded([this] { Label46Click(); }); });
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(loggerBox);
    logRow->addWidget(logCaption);
    logRow->addWidget(text("RefreshInterval"), 1);
    form->addRow(logRow);

    alarmBox = check("EnableAlarm", QStringLiteral("Enable Alarm  Logger"));
    form->addRow(alarmBox);
    form->addRow(QStringLiteral("Alarm Priority ...... :"), number("AlarmPriority", 1, 5));
    form->addRow(QStringLiteral("Low Limit Value...  :"), text("LowLimit"));
    form->addRow(QStringLiteral("Alarm Message ... :"), text("LowMessage", 50));
    form->addRow(QStringLiteral("High Limit ........... :"), text("HighLimit"));
    form->addRow(QStringLiteral("Alarm Message ... :"), text("HighMessage", 50));
    soundBox = check("EnableSound", QStringLiteral("Enable Alarm  Sournd"));
    // Focus leaving the sound box updates the Test Alarm button in eventFilter.
    soundBox->installEventFilter(this);
    btnSound = new QPushButton(QStringLiteral("Test Alarm"));
    btnSound->setAutoDefault(false);
    connect(btnSound, &QPushButton::clicked, this, [this] { guarded([this] { btnSoundClick(); }); });
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(soundBox);
    soundRow->addWidget(btnSound);
    form->addRow(soundRow);
    soundClipEdit = text("SoundClip", 32767);
    soundFileButton = new QPushButton(QStringLiteral("..."));
    connect(soundFileButton, &QPushButton::clicked, this, [this] { guarded([this] { eSoundClipBeforeExecute(); }); });
    form->addRow(QStringLiteral("Sound Clip .......... :"), withButton(soundClipEdit, soundFileButton));

    for (QPushButton* b : {topicButton, pathsButton, soundFileButton}) b->setAutoDefault(false);
    auto* help = new QLabel(QStringList{QStringLiteral("Modbus Request Notation Set In Formula Expression is ->"),
                                        QStringLiteral("*"), QStringLiteral("for path ID to Communication to Modbus Slave,"),
                                        QStringLiteral("@"), QStringLiteral("for inisial Modbus Function Code and"),
                                        QStringLiteral("#"), QStringLiteral("for Modbus Address Register.")}
                                .join(QLatin1Char(' ')));
    help->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(help);
    return page;
}

TForm21::Outcome TForm21::run(int variableId)
{
    reload();
    if (variableId > 0) selectId(variableId);
    // The result is exec's dialog code, paired with the variable current when the window closed.
    const int result = exec();
    return {result, currentId()};
}

void TForm21::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

// Every close passes here, including Cancel by Escape or the title bar, because QDialog's reject
// calls done.
void TForm21::done(int result)
{
    // an open monitor never outlives the window; a subscription typed there
    // that cannot be stored keeps the window open on it
    if (m_mqttEntered) pages->setCurrentIndex(0);
    if (m_mqttEntered) return;
    // what was typed into the variable shown goes with the window only
    // stored; a refusal says why and keeps the window open on it
    try {
        // a row not typed into has nothing to store, nor to show again
        if (m_changed) leaveRow();
    } catch (...) {
        // handleException reports the failure; returning skips FormClose and QDialog::done, so the
        // window stays open on the refused row.
        handleException(std::current_exception());
        return;
    }
    FormClose();
    QDialog::done(result);
}

bool TForm21::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Focus leaving each watched widget runs its check; the event still goes on to the base
        // filter.
        if (watched == nameEdit) guarded([this] { bsSkinDBEdit1Exit(); });
        else if (watched == kindBox) guarded([this] { bsSkinDBComboBox2Exit(); });
        else if (watched == soundBox) guarded([this] { bsSkinDBCheckRadioBox5Exit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TForm21::reload()
{
    // In Insert the new row has no list row yet, so the row current before New is the one to keep.
    const int keep = m_state == State::Insert ? m_beforeInsertId : currentId();
    // a list that cannot be read leaves the one shown as it is
    QSqlQuery q = execSql(QSqlDatabase::database(m_repository.configConnection(), false),
                          QStringLiteral("SELECT ID, Notes, ItemName, TopicName, DataDisplay, Scaling, EnableAlarm, DataLogger "
                                         "FROM TagVariable ORDER BY Notes, ID"),
                          {}, QStringLiteral("TagVariable"));
    // m_filling keeps the row changes below from reaching onCurrentRowChanged.
    m_filling = true;
    m_ids.clear();
    list->setRowCount(0);
    while (q.next()) {
        const int row = int(m_ids.size());
        m_ids << q.value(0).toInt();
        list->insertRow(row);
        // Columns 0 to 4 take the query's values 1 to 5 in order.
        for (int c = 0; c < 5; ++c) list->setItem(row, c, new QTableWidgetItem(q.value(c + 1).toString()));
        // Columns 5 and 6 show EnableAlarm and DataLogger as True for any non-zero value.
        for (int c = 5; c < 7; ++c)
            list->setItem(row, c, new QTableWidgetItem(q.value(c + 1).toInt() != 0 ? QStringLiteral("True")
                                                                                  : QStringLiteral("False")));
    }
    qsizetype row = keep > 0 ? m_ids.indexOf(keep) : -1;
    if (row < 0 && !m_ids.isEmpty()) row = 0;
    // A kept id that is gone falls back to the first row; on an empty list row is -1 and the
    // current cell is cleared.
    list->setCurrentCell(int(row), 0);
    m_filling = false;
    // Only in Browse are the fields refilled; in Edit or Insert they keep what was typed.
    if (m_state == State::Browse) showRow(row >= 0 ? m_repository.load(m_ids[row]) : VariableRow());
}

int TForm21::currentId() const
{
    const int row = list->currentRow();
    return row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
}

bool TForm21::selectId(int id)
{
    const qsizetype row = id > 0 ? m_ids.indexOf(id) : -1;
    if (row < 0) return false;
    list->setCurrentCell(int(row), 0);
    return true;
}

void TForm21::onCurrentRowChanged(int row, int previous)
{
    if (m_filling || row == previous) return;
    // The clicked row's id is taken before leaveRow, whose reload can move rows; selectId then
    // puts the list back on the variable clicked even when the stored row sorts elsewhere.
    const int target = row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
    try {
        if (m_state != State::Browse) {
            // Moving off a row being edited leaves it first.
            leaveRow();
            selectId(target);
        }
        showRow(currentId() > 0 ? m_repository.load(currentId()) : VariableRow());
    } catch (...) {
        // A refused row, or one that cannot be read, keeps the list on the
        // row whose fields are shown.
        const int shown = m_state == State::Insert ? m_beforeInsertId : m_row.value(QStringLiteral("ID")).toInt();
        const qsizetype at = shown > 0 ? m_ids.indexOf(shown) : -1;
        m_filling = true;
        // With m_filling set, putting the row back does not run this method again.
        list->setCurrentCell(at >= 0 ? int(at) : previous, 0);
        m_filling = false;
        handleException(std::current_exception());
    }
}

void TForm21::showRow(const VariableRow& row)
{
    m_row = row;
    // A freshly shown row counts as untouched, and its name may raise a clash warning again.
    m_changed = false;
    m_clashWarned.clear();
    // m_filling makes the setText, setValue and setChecked calls below count as no edit.
    m_filling = true;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QVariant v = row.value(it.key());
        if (auto* e = qobject_cast<QLineEdit*>(it.value())) e->setText(v.toString());
        else if (auto* s = qobject_cast<QSpinBox*>(it.value())) s->setValue(v.toInt());
        else if (auto* c = qobject_cast<QCheckBox*>(it.value())) c->setChecked(v.toInt() != 0);
        else if (auto* b = qobject_cast<QComboBox*>(it.value())) {
            // a kind written by hand in another case or with blanks around it
            // is the entry it names, and is saved as the entry
            const int index = b->findText(v.toString().trimmed(), Qt::MatchFixedString);
            b->setCurrentIndex(index);
        }
    }
    m_filling = false;
}

void TForm21::collect()
{
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QVariant v;
        // Each registered field overwrites its column in m_row; keys with no field, such as ID,
        // keep the values of the shown row.
        if (auto* e = qobject_cast<QLineEdit*>(it.value())) v = e->text();
        else if (auto* s = qobject_cast<QSpinBox*>(it.value())) v = s->value();
        else if (auto* c = qobject_cast<QCheckBox*>(it.value())) v = c->isChecked() ? 1 : 0;
        else if (auto* b = qobject_cast<QComboBox*>(it.value())) v = b->currentText();
        m_row[it.key()] = v;
    }
    // A stored kind that is not in the list shows no entry; saving keeps it,
    // and a row without any kind takes a new row's.
    if (kindBox->currentIndex() < 0) {
        const QString stored = m_repository.load(m_row.value(QStringLiteral("ID")).toInt()).value(QStringLiteral("DataDisplay")).toString();
        m_row[QStringLiteral("DataDisplay")] =
            stored.isEmpty() ? VariableRepository::newRecord().value(QStringLiteral("DataDisplay")).toString() : stored;
    }
    // The sound clip is stored without surrounding blanks.
    m_row[QStringLiteral("SoundClip")] = m_row.value(QStringLiteral("SoundClip")).toString().trimmed();
}

void TForm21::touched()
{
    // Typing into a field of the shown row starts editing it.
    if (m_filling) return;
    if (m_state == State::Browse) {
        // With no current variable, as on an empty list, typing starts no edit.
        if (currentId() == 0) return;
        m_state = State::Edit;
    }
    // In Insert the state stays Insert; only m_changed is set.
    m_changed = true;
}

void TForm21::cancelPending()
{
    if (m_state == State::Browse) return;
    // Insert goes back to the row current before New when that row still exists; otherwise, and in
    // Edit, the current row is read again.
    const int back = m_state == State::Insert && m_ids.contains(m_beforeInsertId) ? m_beforeInsertId : currentId();
    // read first: a row that cannot be read leaves the one in edit as it is
    const VariableRow stored = back > 0 ? m_repository.load(back) : VariableRow();
    m_state = State::Browse;
    // m_filling keeps selectId from running onCurrentRowChanged.
    m_filling = true;
    selectId(back);
    m_filling = false;
    showRow(stored);
}

// The MQTT page reads its settings when it comes to the front and lets go
// of its tables and monitor connection when it is left.
void TForm21::onPageChanged()
{
    const bool shown = mqttPage && pages->currentWidget() == mqttPage;
    if (shown == m_mqttEntered) return;
    if (shown) {
        // The flag is set before enter runs, so done knows the page is open.
        m_mqttEntered = true;
        if (m_mqtt.enter) m_mqtt.enter();
        return;
    }
    try {
        // endTyping runs before leave; if either throws, the MQTT page is brought back and
        // m_mqttEntered stays set.
        endTyping(mqttPage);
        if (m_mqtt.leave) m_mqtt.leave();
    } catch (...) {
        pages->setCurrentWidget(mqttPage); // the page stays with what cannot be stored
        throw;
    }
    m_mqttEntered = false;
}

void TForm21::FormShow()
{
    pages->setCurrentIndex(0);
    // With CreationMode 1 the window opens straight into a new row.
    if (CreationMode == 1) bsSkinButton3Click();
    else list->setFocus();
}

void TForm21::FormClose()
{
    // The player is stopped only when btnSoundClick left a sound playing.
    if (m_hooks.player && m_soundPlaying) m_hooks.player->stop();
    m_soundPlaying = false;
    // tagItemsChanged runs on every close, whether anything was stored or not.
    if (m_repository.hooks().tagItemsChanged) m_repository.hooks().tagItemsChanged();
}

void TForm21::leaveRow()
{
    if (m_state == State::Browse) return;
    // An edit with nothing typed puts the stored values back instead of storing them, and a new
    // row never typed into is dropped.
    if (!m_changed) return cancelPending();
    collect();
    // If post throws, the state stays Edit or Insert and the exception goes to the caller, which
    // keeps the window on the row.
    const int id = m_repository.post(m_row);
    m_state = State::Browse;
    // reload runs in Browse so the stored row is shown; selectId then moves to its id, which for a
    // new row is known only now.
    reload();
    selectId(id);
}

void TForm21::bsSkinButton3Click()
{
    leaveRow(); // the variable typed into is left as another row click leaves it
    // The row current before New, for cancel and reload to return to.
    m_beforeInsertId = currentId();
    VariableRow row = VariableRepository::newRecord();
    // New names are "iOVar" followed by the monotonic clock in milliseconds, such as "iOVar52340"
    // at 52340 ms.
    row[QStringLiteral("Notes")] = QStringLiteral("iOVar") + QString::number(Clock::instance().monotonicMs());
    row[QStringLiteral("AlarmPriority")] = 1;
    row[QStringLiteral("EncryptionKey")] = 0;
    row[QStringLiteral("DecryptionKey")] = 0;
    m_state = State::Insert;
    // showRow leaves m_changed false, so leaving the new row without typing stores nothing.
    showRow(row);
    nameEdit->setFocus();
}

void TForm21::bsSkinButton4Click()
{
    leaveRow();
    if (m_ids.isEmpty()) return;
    // Nothing is typed yet, so leaving this row without typing puts its stored values back.
    m_state = State::Edit;
    nameEdit->setFocus();
}

void TForm21::SpeedButton1Click()
{
    if (m_ids.isEmpty()) return;
    // Only an Ok answer deletes.
    if (m_hooks.dialogs->ask(DeleteQuestion) != Answer::Ok) return;
    // In Insert nothing is stored yet, so id 0 deletes nothing and only the new row is dropped.
    const int id = m_state == State::Insert ? 0 : currentId();
    const int row = list->currentRow();
    m_state = State::Browse;
    if (id > 0) m_repository.remove(id);
    reload();
    // The same position is selected again, or the last row when the deleted one was last: deleting
    // row 4 of 5 selects row 3 of the 4 left.
    if (!m_ids.isEmpty()) list->setCurrentCell(std::min(row, rowCount() - 1), 0);
}

void TForm21::SpeedButton3Click()
{
    // The typed row is stored or dropped before the picker reads the table.
    leaveRow();
    const int remembered = currentId();
    TForm2 picker(m_repository, this);
    const TForm2::Choice choice = m_hooks.runPicker(picker, remembered);
    // The list is read again before the picker's answer is applied.
    reload();
    switch (choice.result) {
    case TForm2::Result::Cancel: selectId(remembered); break;
    case TForm2::Result::Yes:
        // The last row is made current first, so cancelling the new row returns to it.
        if (!m_ids.isEmpty()) list->setCurrentCell(rowCount() - 1, 0);
        bsSkinButton3Click();
        break;
    case TForm2::Result::Ok:
        selectId(choice.variableId);
        bsSkinButton4Click();
        break;
    }
}

void TForm21::bsSkinButton2Click()
{
    // Save does nothing in Browse; in Edit or Insert it stores even when nothing was typed.
    if (m_state == State::Browse) return;
    collect();
    const int id = m_repository.post(m_row); // a refused row stays in edit
    m_state = State::Browse;
    reload();
    selectId(id);
}

void TForm21::bsSkinButton1Click()
{
    cancelPending();
}

bool TForm21::bsSkinDBEdit1Exit()
{
    if (m_state == State::Browse) return false;
    const QString name = nameEdit->text();
    // In Insert no id is excluded; in Edit the variable's own id is, so its name does not clash
    // with itself.
    const bool clash = m_repository.nameClashes(name, m_state == State::Insert ? 0 : currentId());
    // once for a name: the box takes the focus from the field, which would
    // ask again, and a save of the row says it again if it comes to that
    if (!clash) m_clashWarned.clear(); // the name comes back later: a new warning
    if (clash && name != m_clashWarned) {
        m_clashWarned = name;
        nameEdit->setFocus();
        m_hooks.dialogs->message(BoxKind::Error, VariableRepository::nameClashText());
    }
    return clash;
}

void TForm21::bsSkinDBComboBox2Exit()
{
    if (kindBox->currentText() == QLatin1String("Function Counter") && outputBox->isChecked()) {
        // Unchecking fires toggled, which marks the row changed through touched.
        outputBox->setChecked(false);
    }
}

void TForm21::bsSkinDBEdit4ButtonClick()
{
    DevicePaths paths(m_repository.companionPath());
    {
        // The path list lives in this block and is destroyed before the focus goes back to the
        // list.
        TForm11 pathList(paths, *m_hooks.dialogs, m_repository.hooks().deviceLinkEnabled, this);
        m_hooks.runPathList(pathList);
    }
    list->setFocus();
    if (m_repository.hooks().deviceLinkEnabled) *m_repository.hooks().deviceLinkEnabled = true;
    // a stored row is stored again for the paths as they are now; a new row
    // takes them when it is stored, and one not typed into stays unstored
    if (m_state != State::Insert) touched();
}

void TForm21::Label46Click()
{
    // In Insert the row current before New is kept, since the new row has no list row.
    const int before = m_state == State::Insert ? m_beforeInsertId : currentId();
    if (m_hooks.historyRegistrationPass) m_hooks.historyRegistrationPass();
    reload();
    // A variable that is gone after the hook falls back to the first row.
    if (!selectId(before) && !m_ids.isEmpty()) list->setCurrentCell(0, 0);
}

void TForm21::btnSoundClick()
{
    // The returned playing state is what FormClose reads to stop the sound.
    m_soundPlaying = toggleTestSound(*btnSound, m_hooks.player, soundClipEdit->text(), m_hooks.programFolder);
}

void TForm21::bsSkinDBCheckRadioBox5Exit()
{
    btnSound->setEnabled(alarmBox->isChecked());
}

void TForm21::eSoundClipBeforeExecute()
{
    const QString file = m_hooks.chooseSoundFile(m_hooks.programFolder);
    if (!file.isEmpty()) eSoundClipAfterExecute(file);
}

void TForm21::eSoundClipAfterExecute(const QString& fileName)
{
    // As in touched, a file picked while browsing starts an edit, unless there is no current
    // variable.
    if (m_state == State::Browse) {
        if (currentId() == 0) return;
        m_state = State::Edit;
    }
    // m_filling marks the setText as no typing, and m_changed is set directly instead.
    m_filling = true;
    soundClipEdit->setText(pathInProgramFolder(m_hooks.programFolder, fileName));
    m_filling = false;
    m_changed = true;
}

void TForm21::topicButtonClick()
{
    // Topics are picked only in Edit or Insert, and only when a topic picker hook exists.
    if (m_state == State::Browse || !m_hooks.pickMqttTopic) return;
    // An empty optional leaves the topic as it is.
    if (const std::optional<QString> topic = m_hooks.pickMqttTopic()) {
        topicEdit->setText(*topic);
        touched();
    }
    topicEdit->setFocus();
}

} // namespace qr
