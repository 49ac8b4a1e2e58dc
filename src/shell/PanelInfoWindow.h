#pragma once
// TForm19 "Main Info": the panel information window that a click on the
// clock panel opens (not modal), with the panel's name and dates, its object
// counts and the duration of its last build. It frees itself when closed.
#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qr {

struct PanelInfoText;

class PanelInfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit PanelInfoWindow(const PanelInfoText& info);

    QPlainTextEdit* mNamePanel = nullptr;
    QLineEdit* mCreateDate = nullptr;
    QLineEdit* mLastModified = nullptr;
    QLineEdit* mTotalText = nullptr;
    QLineEdit* mTotalItemTag = nullptr;
    QLineEdit* mTotalImages = nullptr;
    QLineEdit* mRenderProcess = nullptr;
    QPushButton* bsSkinButton1 = nullptr; // "Quit Application"
    QPushButton* bsSkinButton2 = nullptr; // "Edit Panel"

    std::function<void()> onQuit;      // the quit command
    std::function<void()> onEditPanel; // runs after the window has closed

protected:
    bool event(QEvent* e) override; // FormActivate
};

} // namespace qr
