#pragma once
// The "Test Alarm" button of the alarm settings: it starts with the caption
// "Test Alarm"; a click while it reads "Test Alarm Sound" plays the stored
// sound file (when the file exists) and offers "Stop Alarm Sound"; any other
// click stops the player and offers "Test Alarm Sound" again. A missing file
// is logged; the variable editor then keeps offering the test, the chart
// window offers the stop all the same.
#include <QString>

class QPushButton;

namespace qr {

class WavePlayer;

inline const QString TestAlarmCaption = QStringLiteral("Test Alarm");
inline const QString TestAlarmSoundCaption = QStringLiteral("Test Alarm Sound");
inline const QString StopAlarmSoundCaption = QStringLiteral("Stop Alarm Sound");

// `clip` as stored (relative names are read in the program folder). Returns
// true when it started the sound.
enum class MissingSound { KeepsTest, OffersStop };
bool toggleTestSound(QPushButton& button, WavePlayer* player, const QString& clip, const QString& programFolder,
                     MissingSound missing = MissingSound::KeepsTest);

} // namespace qr
