/*
 * Builds the modal dialogs that change a variable's value: two numeric-entry dialogs that share an
 * on-screen keypad, and two ON/OFF dialogs that share a two-state display. A numeric entry is
 * filtered by typedNumber while it is typed. On Write, checkEntry judges it against the limits
 * that variableLimits reads from TagVariable, and refuse turns any failure into an error message
 * with focus back in the entry. TForm29 and TForm10 look up the device item on each show and send
 * the value through WritePaths, waiting for it before they accept. TForm16 and TForm15 send
 * nothing themselves and only accept.
 */
#include "dashboard/WriteDialogs.h"

#include "platform/Dialogs.h"
#include "platform/SqlExec.h"
#include "registry/WritePaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

namespace qr {

namespace {

// Shown for an empty or blank entry, and for an unreadable entry when the limits report none().
const QString ValueIsNull = QStringLiteral("Value is null");

// What an entry may hold while it is typed: blanks, a leading minus, digits
// and one decimal point. Letters and a second point never get in.
const QRegularExpression& typedNumber()
{
    // Every part is optional, so an empty text, a lone "-" or a lone "." passes mid-typing; "
    // -12.5 " passes, while "1.2.3" and "1e5" do not.
    static const QRegularExpression re(QStringLiteral("^ *-?[0-9]*\\.?[0-9]* *$"));
    return re;
}

// A finished entry: a decimal number with at least one digit.
std::optional<double> numberOf(const QString& entry)
{
    // A digit is needed before or after the point: "5.", ".5" and "-0.5" match, while ".", "-" and
    // "" do not. Blanks are trimmed first.
    static const QRegularExpression re(QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = entry.trimmed();
    if (!re.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QFrame::Shape noFrame() { return QFrame::NoFrame; }

// A frameless label, used for every caption and value display in these dialogs.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFrameShape(noFrame());
    return l;
}

void showOnOff(QLabel* label, bool on)
{
    label->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // ON shows in bold green, OFF in bold red.
    label->setStyleSheet(on ? QStringLiteral("color:green;font-weight:bold;") : QStringLiteral("color:red;font-weight:bold;"));
}

} // namespace

std::optional<VariableLimits> variableLimits(QSqlDatabase db, const QString& name)
{
    // Names match through caseless() on both sides, and among duplicates the lowest ID is taken.
    // No row gives no limits at all, which differs from a row whose limits report none().
    QSqlQuery q = execSql(db, QStringLiteral("SELECT MinValue, MaxValue FROM TagVariable WHERE caseless(Notes) = caseless(?) ORDER BY ID LIMIT 1"),
                          {name});
    if (!q.next()) return std::nullopt;
    return VariableLimits{q.value(0).toLongLong(), q.value(1).toLongLong()};
}

EntryCheck checkEntry(const QString& entry, const VariableLimits& limits)
{
    // The checks run in order: blank, then unreadable, then limits, so a blank never reaches the
    // number reader.
    if (entry.trimmed().isEmpty()) return EntryCheck::Blank;
    const std::optional<double> v = numberOf(entry);
    if (!v) return EntryCheck::NotANumber;
    if (limits.none()) return EntryCheck::Accepted;
    // The limits are compared with the value in single precision.
    const float f = float(*v);
    // Both ends are inclusive. For example, with limits 0..100 the entry "100.0000001" becomes
    // exactly 100 as a float, so it is accepted.
    if (float(limits.MinValue) <= f && f <= float(limits.MaxValue)) return EntryCheck::Accepted;
    return EntryCheck::OutsideLimits;
}

// --- value-entry dialogs ---------------------------------------------------

ValueEntryDialog::ValueEntryDialog(const QString& objectName, QSize clientArea)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The dialog is top-level and fixed-size, with a title bar that has none of the title-bar
    // buttons, so it cannot be closed from there.
    setObjectName(objectName);
    setFixedSize(clientArea);
    NameLabel = caption(QString(), this);
    eOLD = new QLineEdit(this);
    eOLD->setObjectName(QStringLiteral("eOLD"));
    // eOLD only displays the present value; eNew takes the entry and is filtered by typedNumber as
    // it is typed.
    eOLD->setReadOnly(true);
    eNew = new QLineEdit(this);
    eNew->setObjectName(QStringLiteral("eNew"));
    eNew->setValidator(new QRegularExpressionValidator(typedNumber(), eNew));
    // Key indexes: 0-8 are the digits 1-9, 9 is the point, 10 is zero, 11 is backspace (empty
    // caption, with an arrow icon set below) and 12 is minus.
    static const char* const keyCaptions[13] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "", "-"};
    for (int i = 0; i < 13; ++i) {
        keys[i] = new QPushButton(QString::fromLatin1(keyCaptions[i]), this);
        keys[i]->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        // The keys take no focus, so eNew keeps it and each keystroke lands at its cursor.
        keys[i]->setFocusPolicy(Qt::NoFocus);
        connect(keys[i], &QPushButton::clicked, this, [this, i] { pressKey(i); });
    }
    keys[11]->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    WriteButton = new QPushButton(QStringLiteral("Write"), this);
    WriteButton->setObjectName(QStringLiteral("WriteButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ValueEntryDialog::finishLayout(QVBoxLayout* top, QWidget* extraRow)
{
    auto* pad = new QGridLayout;
    // For example, index 4 (the "5" key) goes to row 1, column 1, the middle of the 3 by 3 block.
    for (int i = 0; i < 9; ++i) pad->addWidget(keys[i], i / 3, i % 3);
    pad->addWidget(keys[9], 3, 0);
    pad->addWidget(keys[10], 3, 1);
    pad->addWidget(keys[11], 3, 2);
    pad->addWidget(keys[12], 0, 3, 4, 1); // the tall "-" key
    keys[12]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    top->addLayout(pad);
    // An optional row, such as TForm16's check box, sits between the keypad and the buttons.
    if (extraRow) top->addWidget(extraRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(WriteButton);
    buttons->addWidget(CancelButton);
    top->addLayout(buttons);
}

void ValueEntryDialog::pressKey(int index)
{
    // Indexes outside 0..12 are ignored.
    if (index < 0 || index > 12) return;
    // Keys reach eNew as real key press and release events rather than text edits, so the
    // validator and cursor position apply; a second point is refused just like a typed one.
    auto post = [this](int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(eNew, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(eNew, &release);
    };
    // For example, index 2 sends Key_3 with text "3". The point goes as a keypad period.
    if (index < 9) post(Qt::Key_1 + index, Qt::NoModifier, QString::number(index + 1));
    else if (index == 9) post(Qt::Key_Period, Qt::KeypadModifier, QStringLiteral("."));
    else if (index == 10) post(Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    else if (index == 11) post(Qt::Key_Backspace, Qt::NoModifier, QString());
    else {
        // The minus key types "-" on an empty entry and does nothing on an entry that already
        // starts with "-". Any other entry is replaced by its negative.
        const QString t = eNew->text();
        if (t.isEmpty()) {
            post(Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
        } else if (!t.startsWith(QLatin1Char('-'))) {
            const std::optional<double> v = numberOf(t);
            if (!v) return; // blanks or a lone point: nothing to negate
            // Taking -abs keeps an already negative value negative: " -5" (leading blank, so not
            // caught above) becomes "-5", and "12.50" becomes "-12.5". The cursor goes to the end
            // with nothing selected.
            eNew->setText(QString::number(-std::abs(*v), 'g', 15));
            eNew->end(false);
        }
    }
}

bool ValueEntryDialog::refuse(EntryCheck check, const VariableLimits& l)
{
    // Returns false only for Accepted; every refusal shows a message and returns focus to eNew.
    switch (check) {
    case EntryCheck::Accepted: return false;
    case EntryCheck::Blank: Dialogs::instance().message(BoxKind::Error, ValueIsNull); break;
    case EntryCheck::NotANumber:
        // Read as a number it would fail: with limits the operator is shown
        // them, without limits the entry counts as no value.
        Dialogs::instance().message(BoxKind::Error, l.none() ? ValueIsNull : limitsText(l));
        break;
    case EntryCheck::OutsideLimits: Dialogs::instance().message(BoxKind::Error, limitsText(l)); break;
    }
    eNew->setFocus();
    return true;
}

// --- TForm29 ----------------------------------------------------------------

TForm29::TForm29(WritePaths& writes, QSqlDatabase config, QString writeTargetName)
    : ValueEntryDialog(QStringLiteral("Form29"), QSize(417, 321)), m_writes(writes), m_config(std::move(config)),
      m_target(std::move(writeTargetName))
{
    setWindowTitle(QStringLiteral("Edit Data Modbus Register"));
    NameLabel->setObjectName(QStringLiteral("Label7"));
    LbSlaveID = caption(QString(), this);
    LbSlaveID->setObjectName(QStringLiteral("LbSlaveID"));
    LbAddress = caption(QString(), this);
    LbAddress->setObjectName(QStringLiteral("LbAddress"));
    // Captions and values sit in a four-column grid; finishLayout then adds the keypad and buttons
    // below it.
    auto* top = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(caption(QStringLiteral("Item Tag Name :"), this), 0, 0);
    fields->addWidget(NameLabel, 0, 1, 1, 3);
    fields->addWidget(caption(QStringLiteral("Path ID"), this), 1, 0);
    fields->addWidget(LbSlaveID, 1, 1);
    fields->addWidget(caption(QStringLiteral("Address"), this), 1, 2);
    fields->addWidget(caption(QStringLiteral("Register"), this), 2, 2);
    fields->addWidget(LbAddress, 1, 3);
    fields->addWidget(caption(QStringLiteral("Current Value :"), this), 3, 0);
    fields->addWidget(eOLD, 3, 1, 1, 3);
    fields->addWidget(caption(QStringLiteral("New Value :"), this), 4, 0);
    fields->addWidget(eNew, 4, 1, 1, 3);
    top->addLayout(fields);
    finishLayout(top);
    connect(WriteButton, &QPushButton::clicked, this, &TForm29::writeClicked);
}

void TForm29::showEvent(QShowEvent* e)
{
    // activate runs on every show, so reopening the dialog re-reads the device item and refreshes
    // the fields.
    QDialog::showEvent(e);
    activate();
}

void TForm29::activate()
{
    // Without a device item for the target, Write is disabled and the fields keep whatever they
    // already held.
    const std::optional<DeviceItemPlace> place = m_writes.deviceItem(m_target);
    if (!place) {
        WriteButton->setEnabled(false);
        return;
    }
    // CurrentValueText is shown as it stands when the dialog is shown, and the entry starts empty.
    eOLD->setText(CurrentValueText);
    eNew->clear();
    eNew->setFocus();
    LbSlaveID->setText(QString::number(place->TopicID));
    LbAddress->setText(QString::number(place->ModBusAddress));
    WriteButton->setEnabled(true);
}

QString TForm29::limitsText(const VariableLimits& l) const
{
    // For example, limits 0 and 100 give "Minimum Value = 0" and "Maximum Value = 100" on two
    // lines.
    return QStringLiteral("Minimum Value = ") + QString::number(l.MinValue) + QStringLiteral("\r\n") +
           QStringLiteral("Maximum Value = ") + QString::number(l.MaxValue);
}

void TForm29::writeClicked()
{
    // Guards against a direct call while the device item is missing or a write is under way.
    if (!WriteButton->isEnabled()) return;
    const QString entry = eNew->text();
    // An entry with no characters is ignored without a message; one of blanks only gets "Value is
    // null".
    if (entry.isEmpty()) return;
    const std::optional<VariableLimits> limits = variableLimits(m_config, VariableName);
    if (entry.trimmed().isEmpty()) {
        refuse(EntryCheck::Blank, {});
        return;
    }
    if (!limits) {
        // With no TagVariable row for the name, the dialog closes as rejected and nothing is
        // written.
        reject();
        return;
    }
    if (refuse(checkEntry(entry, *limits), *limits)) return;
    // Both buttons are disabled before the write, so neither can be pressed while the write is
    // awaited.
    WriteButton->setEnabled(false);
    CancelButton->setEnabled(false);
    m_writes.WriteDeviceValueAndWait(m_target, entry);
    accept();
}

// --- TForm16 ----------------------------------------------------------------

TForm16::TForm16(QSqlDatabase config)
    : ValueEntryDialog(QStringLiteral("Form16"), QSize(378, 352)), m_config(std::move(config))
{
    setWindowTitle(QStringLiteral("Edit Data Holding Register"));
    NameLabel->setObjectName(QStringLiteral("Label4"));
    // When checked, an accepted entry is also passed to saveDefault.
    CheckBox1 = new QCheckBox(QStringLiteral("Set As Default Value For This Tag"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* top = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(caption(QStringLiteral("Item Tag Name :"), this), 0, 0);
    fields->addWidget(NameLabel, 0, 1);
    fields->addWidget(caption(QStringLiteral("Current Value :"), this), 1, 0);
    fields->addWidget(eOLD, 1, 1);
    fields->addWidget(caption(QStringLiteral("New Value :"), this), 2, 0);
    fields->addWidget(eNew, 2, 1);
    top->addLayout(fields);
    finishLayout(top, CheckBox1);
    connect(WriteButton, &QPushButton::clicked, this, &TForm16::writeClicked);
}

void TForm16::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only focus is set on show; unlike TForm29, eNew is not cleared here.
    eNew->setFocus();
}

QString TForm16::limitsText(const VariableLimits& l) const
{
    // For example, "Min : 0" and "Max : 100" on two lines.
    return QStringLiteral("Min : ") + QString::number(l.MinValue) + QStringLiteral("\r\n") + QStringLiteral("Max : ") +
           QString::number(l.MaxValue);
}

void TForm16::writeClicked()
{
    const QString entry = eNew->text();
    // The blank check runs first with empty limits, so "Value is null" appears before any database
    // read.
    if (refuse(entry.trimmed().isEmpty() ? EntryCheck::Blank : EntryCheck::Accepted, {})) return;
    const std::optional<VariableLimits> limits = variableLimits(m_config, VariableName);
    if (!limits) {
        // No definition to check against. The value is still never written
        // when it is not a number.
        if (refuse(checkEntry(entry, {}), {})) return;
        accept();
        return;
    }
    if (refuse(checkEntry(entry, *limits), *limits)) return;
    // A default is stored only when the box is checked, saveDefault is set and the entry passed
    // the limit check.
    if (CheckBox1->isChecked() && saveDefault) saveDefault(VariableName, entry);
    // This dialog only accepts; it sends no value itself.
    accept();
}

// --- ON/OFF dialogs ------------------------------------------------------------

OnOffDialog::OnOffDialog(const QString& objectName, QSize clientArea, QWidget* centreOn)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(objectName);
    setFixedSize(clientArea);
    bsSkinRadioButton1 = new QRadioButton(this);
    bsSkinRadioButton1->setObjectName(QStringLiteral("bsSkinRadioButton1"));
    bsSkinRadioButton2 = new QRadioButton(this);
    bsSkinRadioButton2->setObjectName(QStringLiteral("bsSkinRadioButton2"));
    // Two states shown, not chosen: each button stands alone and is disabled.
    bsSkinRadioButton1->setAutoExclusive(false);
    bsSkinRadioButton2->setAutoExclusive(false);
    bsSkinRadioButton1->setEnabled(false);
    bsSkinRadioButton2->setEnabled(false);
    // CurrentState shows the present state, and NewState shows the opposite one.
    CurrentState = caption(QString(), this);
    CurrentState->setObjectName(QStringLiteral("Label6"));
    NewState = caption(QString(), this);
    WriteButton = new QPushButton(QStringLiteral("Write"), this);
    WriteButton->setObjectName(QStringLiteral("WriteButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    // Subclasses fill m_grid; the button row is already placed beneath it.
    m_grid = new QGridLayout;
    top->addLayout(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(WriteButton);
    buttons->addWidget(CancelButton);
    top->addLayout(buttons);
    // For example, centreOn's centre at (500, 400) with a 387 by 178 area moves the dialog to
    // (307, 311), centring it there.
    if (centreOn) move(centreOn->geometry().center() - QPoint(clientArea.width() / 2, clientArea.height() / 2));
}

void OnOffDialog::showState()
{
    // The new state is always the opposite of PresentOn: with PresentOn true, the current state
    // shows ON in green and the new state OFF in red.
    bsSkinRadioButton1->setChecked(PresentOn);
    showOnOff(CurrentState, bsSkinRadioButton1->isChecked());
    bsSkinRadioButton2->setChecked(!PresentOn);
    showOnOff(NewState, bsSkinRadioButton2->isChecked());
}

TForm10::TForm10(WritePaths& writes, QString writeTargetName, QWidget* centreOn)
    : OnOffDialog(QStringLiteral("Form10"), QSize(387, 178), centreOn), m_writes(writes),
      m_target(std::move(writeTargetName))
{
    setWindowTitle(QStringLiteral("Edit Data Coil"));
    NewState->setObjectName(QStringLiteral("Label7"));
    LbSlaveID = caption(QString(), this);
    LbSlaveID->setObjectName(QStringLiteral("LbSlaveID"));
    LbAddress = caption(QString(), this);
    LbAddress->setObjectName(QStringLiteral("LbAddress"));
    m_grid->addWidget(caption(QStringLiteral("Path ID"), this), 0, 0);
    m_grid->addWidget(LbSlaveID, 0, 1);
    m_grid->addWidget(caption(QStringLiteral("Address"), this), 0, 2);
    m_grid->addWidget(caption(QStringLiteral("Register"), this), 1, 2);
    m_grid->addWidget(LbAddress, 0, 3);
    m_grid->addWidget(caption(QStringLiteral("Current Value"), this), 2, 0);
    m_grid->addWidget(bsSkinRadioButton1, 2, 1);
    m_grid->addWidget(CurrentState, 2, 2);
    m_grid->addWidget(caption(QStringLiteral("Set New Value"), this), 3, 0);
    m_grid->addWidget(bsSkinRadioButton2, 3, 1);
    m_grid->addWidget(NewState, 3, 2);
    connect(WriteButton, &QPushButton::clicked, this, &TForm10::writeClicked);
}

void TForm10::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    activate();
}

void TForm10::activate()
{
    // A missing device item leaves Write disabled and the labels and buttons unchanged.
    const std::optional<DeviceItemPlace> place = m_writes.deviceItem(m_target);
    if (!place) {
        WriteButton->setEnabled(false);
        return;
    }
    LbSlaveID->setText(QString::number(place->TopicID));
    LbAddress->setText(QString::number(place->ModBusAddress));
    showState();
    WriteButton->setEnabled(true);
}

void TForm10::writeClicked()
{
    if (!WriteButton->isEnabled()) return;
    WriteButton->setEnabled(false);
    CancelButton->setEnabled(false);
    // Sends "1" when the new state is ON and "0" when it is OFF; since the new state is the
    // opposite of PresentOn, Write toggles the coil.
    m_writes.WriteDeviceValueAndWait(m_target, bsSkinRadioButton2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    accept();
}

TForm15::TForm15(QWidget* centreOn) : OnOffDialog(QStringLiteral("Form15"), QSize(287, 187), centreOn)
{
    setWindowTitle(QStringLiteral("Edit Data Coil"));
    NewState->setObjectName(QStringLiteral("Label5"));
    Label4 = caption(QString(), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    m_grid->addWidget(caption(QStringLiteral("Item Tag Name :"), this), 0, 0);
    m_grid->addWidget(Label4, 0, 1, 1, 2);
    m_grid->addWidget(caption(QStringLiteral("Current Value"), this), 1, 0);
    m_grid->addWidget(bsSkinRadioButton1, 1, 1);
    m_grid->addWidget(CurrentState, 1, 2);
    m_grid->addWidget(caption(QStringLiteral("Set New Value"), this), 2, 0);
    m_grid->addWidget(bsSkinRadioButton2, 2, 1);
    m_grid->addWidget(NewState, 2, 2);
    // Write only accepts; this dialog sends nothing itself.
    connect(WriteButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm15::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // There is no device lookup here, so Write is always enabled on show and focus starts on
    // Cancel.
    showState();
    CancelButton->setFocus();
    WriteButton->setEnabled(true);
}

} // namespace qr
