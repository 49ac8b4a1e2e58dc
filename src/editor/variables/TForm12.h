#pragma once
// The path editor "Path ID Configuration": the fields of one device path.
// "OK" stores the path and enables the device link's upkeep of `items`
// rows; "Cancel" drops the edit.
#include "editor/variables/DevicePaths.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qr {

class TForm12 : public QDialog {
    Q_OBJECT
public:
    // row: the path being edited (a new path has no TopicID); deviceLinkEnabled may be null.
    TForm12(DevicePaths& paths, PathRow row, bool* deviceLinkEnabled, QWidget* parent = nullptr);

    void FormActivate();
    void Button1Click(); // "OK"
    void Button2Click(); // "Cancel"

    const PathRow& row() const { return m_row; }

    QLabel* pathId = nullptr;
    QLineEdit* topicName = nullptr;
    QLineEdit* ipAddress = nullptr;
    QSpinBox* portNumber = nullptr;
    QSpinBox* unitId = nullptr;
    QComboBox* slaveDeviceType = nullptr;
    QSpinBox* updateInterval = nullptr;
    QSpinBox* delayBetweenPoll = nullptr;
    QSpinBox* replyTimeOut = nullptr;
    QSpinBox* retries = nullptr;
    QSpinBox* connectionTimeOut = nullptr;
    QCheckBox* endian = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    DevicePaths& m_paths;
    PathRow m_row;
    bool* m_deviceLinkEnabled;
};

} // namespace qr
