#pragma once
// The nine panel menu buttons Menu1..Menu9 and the "View Log" button, filled
// from TagPanel, and the choice of the start panel.
#include <QString>

class QPushButton;

namespace qr {

class MainWindow;
class Shell;

struct StartPanel {
    bool found = false;
    int PanelID = 0;
    QString PanelName;
    qint64 BackgroundColor = 0;
    bool loginPanel = false; // its URL is "*": the start-up login is requested
};

int menuButtonTop(int index); // top of button Menu<index>

// Assigns the buttons and writes MenuID and ComponentID of the rows that get
// one. Returns the landing PanelID (1 when no row is the landing panel).
int assignMenuButtons(MainWindow& window);

// Landing panel, replaced by the first login panel ("*"); when neither exists,
// the first panel, so that the start-up always has a panel to show.
StartPanel chooseStartPanel(MainWindow& window, int landingPanelID);

// Colours the start panel's button and applies its background colour.
void applyStartPanel(MainWindow& window, const StartPanel& start);

// Menu1Click: the clicked button is remembered and a panel switch requested;
// the main tick carries it out.
void Menu1Click(Shell& shell, QPushButton* button);
// Button2Click ("Open Menu"): the main tick opens or closes the side menu.
void Button2Click(Shell& shell);
// Connects the nine menu buttons and the bottom-bar button to the above.
void connectMenuButtons(Shell& shell);

} // namespace qr
