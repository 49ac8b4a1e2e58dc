#include "platform/TestSoundButton.h"

#include "platform/WavePlayer.h"

#include <QFileInfo>
#include <QPushButton>

namespace qr {

bool toggleTestSound(QPushButton& button, WavePlayer* player, const QString& clip, const QString& programFolder)
{
    if (button.text() != TestAlarmSoundCaption) {
        if (player) player->stop();
        button.setText(TestAlarmSoundCaption);
        return false;
    }
    QString file = clip.trimmed();
    if (!file.isEmpty() && QFileInfo(file).isRelative()) file = programFolder + file;
    if (file.isEmpty() || !QFileInfo::exists(file)) return false;
    if (player) {
        player->setFileName(file);
        player->play();
    }
    button.setText(StopAlarmSoundCaption);
    return player != nullptr;
}

} // namespace qr
