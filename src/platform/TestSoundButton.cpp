/*
 * Toggles a test-sound button by its caption: only the caption TestAlarmSoundCaption starts a
 * sound, and every other caption, the initial one included, stops the player and sets that
 * caption, so the first click on a fresh button only arms it.
 */
#include "platform/TestSoundButton.h"

#include "platform/FileLog.h"
#include "platform/WavePlayer.h"

#include <QFileInfo>
#include <QPushButton>

namespace qr {

bool toggleTestSound(QPushButton& button, WavePlayer* player, const QString& clip, const QString& programFolder,
                     MissingSound missing)
{
    if (button.text() != TestAlarmSoundCaption) {
        if (player) player->stop();
        button.setText(TestAlarmSoundCaption);
        return false;
    }
    QString file = clip.trimmed();
    if (!file.isEmpty() && QFileInfo(file).isRelative()) file = programFolder + file;
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        // a missing file plays nothing; it is told in the log, never a failure
        FileLog::write(QStringLiteral("Test Alarm: the sound file \"%1\" does not exist").arg(FileLog::name(clip.trimmed())));
        if (missing == MissingSound::OffersStop) button.setText(StopAlarmSoundCaption);
        return false;
    }
    // Without a player the caption still changes, but nothing plays and false is returned.
    button.setText(StopAlarmSoundCaption);
    if (!player) return false;
    player->setFileName(file);
    player->play();
    return true;
}

} // namespace qr
