#pragma once
// The editor's "Panel" page: the edited panel's name, menu captions,
// background colour, landing and sub-panel flags with the parent's name,
// and the commands that create, switch, apply and delete panels; below them
// the shell's global options.
#include "editor/EditorPage.h"
#include "editor/PanelCommands.h"

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qr {

class EditorSidePanel;

class PanelPage : public EditorPage {
    Q_OBJECT
public:
    explicit PanelPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override;

    QLineEdit* ePanelName = nullptr;
    QLineEdit* eMenuLine1 = nullptr;
    QLineEdit* eMenuLine2 = nullptr;
    QPushButton* eBackGroundColor = nullptr; // the colour picker: its "colour" property
    QCheckBox* cbLandingPanel = nullptr;     // "Landing Page"
    QCheckBox* cbWebPanel = nullptr;         // "This is Sub Panel / Windows Pop-up"
    QLineEdit* bsSkinDBEdit4 = nullptr;      // the parent panel's name (URL)
    QPushButton* Button5 = nullptr;          // "Update Quantrove"
    QPushButton* bsSkinButton2 = nullptr;    // "Create New Panel"
    QPushButton* bsSkinButton3 = nullptr;    // "Swicth Panel"
    QPushButton* SpeedButton1 = nullptr;     // delete the panel
    QPushButton* bsSkinButton18 = nullptr;   // "Clone From Other Panel"
    QPushButton* Label113 = nullptr;         // "Sirene Config"
    QPushButton* MQTTImg = nullptr;          // "Broker Config"

    qint64 backgroundColour() const;
    void setBackgroundColour(qint64 colour);

    // The two dialogs; tests answer them. None when cancelled.
    std::function<std::optional<QString>()> askPanelName;   // TForm3
    std::function<std::optional<int>()> choosePanel;        // TForm4, on the edited panel's row
    std::function<int()> chooseCloneSource;                  // TForm4 as "Clone Panel"; 0 when cancelled

    void Button5Click();
    void bsSkinButton2Click();
    void bsSkinButton3Click();
    void SpeedButton1Click();
    void bsSkinButton18Click();
    void bsSkinDBEdit4Exit();
    void Label113Click();
    // "Broker Config": the broker page opens its rows and is shown only when
    // it could find the local host.
    void MQTTImgClick();

private:
    void showSidePage(const QString& name);
    EditorSidePanel* sidePanel() const;
};

} // namespace qr
