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

    void showAlarm(bool active, const QString& message);
    void showLinkError(const QString& message);
    void setActive(bool active);
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace qr
