#pragma once
// The four small modal dialogs in which the operator confirms or enters the
// value a dashboard widget writes. The register dialog (TForm29) and the coil
// dialog (TForm10) serve device variables and write through the Korvane
// server themselves; the keypad dialog (TForm16) and the ON/OFF dialog
// (TForm15) serve program variables and only confirm: their opener writes on
// OK. Each is made by its opener without owner and frees itself when closed.
#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qr {

class WritePaths;

// MinValue and MaxValue of a variable's TagVariable row; both 0: no limits.
struct VariableLimits {
    qint64 MinValue = 0;
    qint64 MaxValue = 0;
    bool none() const { return MinValue == 0 && MaxValue == 0; }
};

// The row of the variable (TagVariable.Notes = name); none when it is missing.
std::optional<VariableLimits> variableLimits(QSqlDatabase db, const QString& name);

enum class EntryCheck { Accepted, Blank, NotANumber, OutsideLimits };
// How an entry fares against the limits. An entry that does not read as a
// decimal number is never accepted, with or without limits.
EntryCheck checkEntry(const QString& entry, const VariableLimits& limits);

// An entry field that takes only what can become a decimal number (digits,
// one point, a leading minus, blanks), with the keypad's thirteen keys.
class KeypadEntry;

// Base of the two value-entry dialogs: the name label, the current and the
// new value, the keypad and the two buttons.
class ValueEntryDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* NameLabel = nullptr; // Label7 (TForm29), Label4 (TForm16)
    QLineEdit* eOLD = nullptr;
    QLineEdit* eNew = nullptr;
    QPushButton* WriteButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* keys[13] = {};  // SpeedButton1..13: "1".."9", ".", "0", delete, "-"

    QString VariableName; // the trimmed Notes, for the limits

    // The keypad's key: posts its keystroke to eNew.
    void pressKey(int index);

protected:
    ValueEntryDialog(const QString& objectName, QSize clientArea);
    // Lays out the keypad and the buttons under `top` (the rows above).
    void finishLayout(QVBoxLayout* top, QWidget* extraRow = nullptr);
    // The limits message of this dialog.
    virtual QString limitsText(const VariableLimits& l) const = 0;
    // Refuses an entry that cannot be written (with its box and focus back in
    // eNew); the limits when given.
    bool refuse(EntryCheck check, const VariableLimits& l);
};

// "Edit Data Modbus Register": reads the variable's register from the
// companion `items` row and writes the typed value to the device.
class TForm29 : public ValueEntryDialog {
    Q_OBJECT
public:
    TForm29(WritePaths& writes, QSqlDatabase config, QString writeTargetName);
    QLabel* LbSlaveID = nullptr;
    QLabel* LbAddress = nullptr;
    QString CurrentValueText;

    // The activation step: the row of WriteTargetName decides whether Write
    // is possible; the fields are reset.
    void activate();
    void writeClicked();

protected:
    void showEvent(QShowEvent* e) override;
    QString limitsText(const VariableLimits& l) const override;

private:
    WritePaths& m_writes;
    QSqlDatabase m_config;
    QString m_target;
};

// "Edit Data Holding Register": checks the typed value and may keep it as the
// variable's default; the opener writes it on OK.
class TForm16 : public ValueEntryDialog {
    Q_OBJECT
public:
    explicit TForm16(QSqlDatabase config);
    QCheckBox* CheckBox1 = nullptr; // "Set As Default Value For This Tag"
    // Posts the entry as the variable's default value through the variable
    // rules (name, value), so everything that shows the default follows.
    // None: the box has nothing to save with.
    std::function<void(const QString& name, const QString& value)> saveDefault;

    void writeClicked();

protected:
    void showEvent(QShowEvent* e) override;
    QString limitsText(const VariableLimits& l) const override;

private:
    QSqlDatabase m_config;
};

// Base of the two ON/OFF dialogs: the present state and the opposite.
class OnOffDialog : public QDialog {
    Q_OBJECT
public:
    QRadioButton* bsSkinRadioButton1 = nullptr; // "Current Value"
    QRadioButton* bsSkinRadioButton2 = nullptr; // "Set New Value"
    QLabel* CurrentState = nullptr;             // Label6
    QLabel* NewState = nullptr;                 // Label7 (TForm10), Label5 (TForm15)
    QPushButton* WriteButton = nullptr;
    QPushButton* CancelButton = nullptr;
    bool PresentOn = false;

protected:
    OnOffDialog(const QString& objectName, QSize clientArea, QWidget* centreOn);
    void showState();
    QGridLayout* m_grid = nullptr;
};

// "Edit Data Coil" of a device variable: writes the opposite of the present
// state through the Korvane server.
class TForm10 : public OnOffDialog {
    Q_OBJECT
public:
    TForm10(WritePaths& writes, QString writeTargetName, QWidget* centreOn);
    QLabel* LbSlaveID = nullptr;
    QLabel* LbAddress = nullptr;
    void activate();
    void writeClicked();

protected:
    void showEvent(QShowEvent* e) override;

private:
    WritePaths& m_writes;
    QString m_target;
};

// "Edit Data Coil" of a program variable: only confirms.
class TForm15 : public OnOffDialog {
    Q_OBJECT
public:
    explicit TForm15(QWidget* centreOn);
    QLabel* Label4 = nullptr; // the name label

protected:
    void showEvent(QShowEvent* e) override;
};

} // namespace qr
