#pragma once
// The variable editor "List iOVariable used for TALVO Quantrove for
// Industrial IoT": the list of every variable and one page of fields for the
// current one. Every save and delete goes through VariableRepository, so the
// dependent rows follow.
//
//     TForm21 editor(repository, hooks, parent);
//     editor.CreationMode = 1;                       // 1: starts a new variable, 0: browse
//     const TForm21::Outcome o = editor.run(variableIdToShow);
//     ... o.variableId is the current variable when the editor closed ...
#include "editor/variables/TForm2.h"
#include "editor/variables/VariableRepository.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace qr {

class Dialogs;
class TForm11;
class WavePlayer;

// A page of another subsystem on the variable editor: enter() runs when it
// comes to the front, leave() when the variable page does again or the
// editor closes on it.
struct HostedPage {
    QWidget* page = nullptr;
    std::function<void()> enter;
    std::function<void()> leave;
};

struct VariableEditorHooks {
    QString programFolder;     // with trailing separator
    Dialogs* dialogs = nullptr; // message boxes (required)
    WavePlayer* player = nullptr; // the main window's wave player (may be null)
    // The history settings dialog, then a tagitem row for every logged variable.
    std::function<void()> historyRegistrationPass;
    // The MQTT topic list; the chosen topic, none when cancelled. Empty: the
    // topic button does nothing.
    std::function<std::optional<QString>()> pickMqttTopic;
    // Modal windows; each defaults to showing the window, tests replace them.
    std::function<int(TForm11&)> runPathList;
    std::function<TForm2::Choice(TForm2&, int startId)> runPicker;
    std::function<QString(const QString& folder)> chooseSoundFile; // empty when cancelled
    // The MQTT client settings, a page of the MQTT subsystem shown beside the
    // variable page. Empty: the editor has the variable page only.
    std::function<HostedPage(QWidget* parent)> mqttPage;
};

class TForm21 : public QDialog {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };
    struct Outcome {
        int result = QDialog::Rejected;
        int variableId = 0; // the current variable when the editor closed (0: none)
    };

    TForm21(VariableRepository& repository, VariableEditorHooks hooks, QWidget* parent = nullptr);

    int CreationMode = 0; // set by the opener: 1 = creation, 0 = browse

    // Shows the editor modally, on variableId when given.
    Outcome run(int variableId = 0);

    State state() const { return m_state; }
    int currentId() const;
    bool selectId(int id);
    int rowCount() const { return int(m_ids.size()); }
    void reload();

    // Handlers.
    void FormShow();
    void FormClose();
    void bsSkinButton3Click();  // "Create New iOVariable"
    void bsSkinButton4Click();  // "Edit iOVariable"
    void SpeedButton1Click();   // delete
    void SpeedButton3Click();   // picker
    void bsSkinButton2Click();  // "Save"
    void bsSkinButton1Click();  // "Cancel"
    bool bsSkinDBEdit1Exit();   // name check; true when the name clashes
    void bsSkinDBComboBox2Exit(); // kind
    void bsSkinDBEdit4ButtonClick(); // device paths
    void Label46Click();        // history registration pass
    void btnSoundClick();
    void bsSkinDBCheckRadioBox5Exit();
    void eSoundClipBeforeExecute();
    void eSoundClipAfterExecute(const QString& fileName);
    void topicButtonClick();

    QTabWidget* pages = nullptr;
    QWidget* mqttPage = nullptr;        // "MQTT Client Configuration" (none without the hook)
    QTableWidget* list = nullptr;
    QLineEdit* nameEdit = nullptr;      // Notes
    QLineEdit* descriptionEdit = nullptr; // ItemName
    QLineEdit* topicEdit = nullptr;     // TopicName
    QComboBox* kindBox = nullptr;       // DataDisplay
    QLineEdit* formulaEdit = nullptr;   // Scaling
    QLineEdit* defaultEdit = nullptr;   // DefaultData
    QCheckBox* readOnlyBox = nullptr;
    QCheckBox* outputBox = nullptr;     // EnableOutput
    QCheckBox* loggerBox = nullptr;     // DataLogger
    QCheckBox* alarmBox = nullptr;      // EnableAlarm
    QCheckBox* soundBox = nullptr;      // EnableSound
    QLineEdit* soundClipEdit = nullptr;
    QPushButton* createButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* pickerButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* pathsButton = nullptr;
    QPushButton* topicButton = nullptr;
    QPushButton* logCaption = nullptr;  // "Save data value to Database Log every time  :"
    QPushButton* btnSound = nullptr;
    QPushButton* soundFileButton = nullptr;
    // Every field by its column name.
    QHash<QString, QWidget*> fields;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPage();
    void showRow(const VariableRow& row);
    void collect();
    void cancelPending();
    // The row shown is left (another row, a new one, "Edit iOVariable", the
    // picker, Esc, the window closed): a row typed into is stored, an
    // untouched one let go (a new one dropped); a refusal throws with the
    // row still in edit and its fields as typed.
    void leaveRow();
    void touched();
    void onCurrentRowChanged(int row, int previous);
    void onPageChanged();

    VariableRepository& m_repository;
    VariableEditorHooks m_hooks;
    QList<int> m_ids;
    VariableRow m_row; // the row the fields show (a new one in Insert)
    State m_state = State::Browse;
    int m_beforeInsertId = 0;
    bool m_filling = false;
    bool m_changed = false;  // a field of the row shown was typed into
    QString m_clashWarned;   // the name the clash box was shown for on this row
    bool m_soundPlaying = false;
    HostedPage m_mqtt;
    bool m_mqttEntered = false;
};

} // namespace qr
