#pragma once
// The main window's alarm banner PanAlarm: red with yellow text while an alarm
// is active, lime with black text otherwise. Alarm lines read
// "DD-MMM-YYYY hh:mm:ss", two blanks and the message; link errors read
// "hh:nn:ss,zzz " and the message.
#include <QLabel>

namespace qr {

class AlarmBanner : public QLabel {
    Q_OBJECT
public:
    explicit AlarmBanner(QWidget* parent = nullptr);

    void showLinkError(const QString& message);
    // Red (active) or lime; turning lime forgets the alarm line.
    void setActive(bool active);
    bool active() const { return m_active; }
    // Shows an alarm's line and keeps it while the banner stays red.
    void showAlarmLine(const QString& line);
    // A panel build clears the banner; an alarm that is still not
    // acknowledged shows its line again, so red never stands without text.
    void clearForBuild();

private:
    bool m_active = false;
    QString m_alarmLine;
};

} // namespace qr
