#pragma once
// The siren settings page (no tab; opened by "Sirene Config" on the Panel
// page): the port settings and the on/off texts of the one TagAlarm row, and
// "Test Alarm Sound", which sounds or silences the siren on the main
// window's ComPort with the saved settings. The test button's caption
// follows the port: "Stop Alarm Sound" while the siren sounds.
#include "editor/EditorPage.h"
#include "platform/TableRows.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qr {

class SirenPage : public EditorPage {
    Q_OBJECT
public:
    explicit SirenPage(EditorContext& context, QWidget* parent = nullptr);

    // Reads the TagAlarm row again (a pending edit is dropped).
    void loadPage() override;
    void closePage() override { m_row.close(); }
    // Left with an edit "Save Configuration" has not stored: asks whether to
    // save it; Cancel keeps the page with what was typed.
    void leavePage() override;

    // "Save Configuration": posts the edit and goes back to the "Panel" page.
    void save();
    // "Cancel": drops the edit and goes back to the "Panel" page.
    void cancel();
    // bsSkinButton4Click: posts a pending edit, then the siren's test.
    void testAlarmSound();

    TableRows& row() { return m_row; }

    QLineEdit* Port = nullptr;
    QComboBox* BaudRate = nullptr;
    QComboBox* StopBits = nullptr;
    QComboBox* DataBits = nullptr;
    QComboBox* Parity = nullptr;
    QComboBox* FlowControls = nullptr;
    QLineEdit* SendOn = nullptr;
    QLineEdit* SendOff = nullptr;
    QPushButton* bsSkinButton4 = nullptr; // "Test Alarm Sound"

    // Shows the editor's "Panel" page; by default the page control's page of that name.
    std::function<void()> showPanelPage;

protected:
    // Shown (from the Panel page): the row is read again.
    void showEvent(QShowEvent* e) override;
    // Hidden without being left (the editor closing): the edit is dropped.
    void hideEvent(QHideEvent* e) override;

private:
    TableRows m_row;
};

} // namespace qr
