#pragma once
// A wave-file player (the alarm's and the event actions' players): a file
// name, play looping until stopped, stop. A machine without an audio device
// plays nothing; that is written to the file log once per program run and
// never stops the caller.
#include <QString>
#include <memory>

class QSoundEffect;

namespace qr {

class WavePlayer {
public:
    explicit WavePlayer(const QString& name);
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    QString name() const { return m_name; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& path);
    // Plays the file in a loop until stop(); true while it was asked to.
    void play();
    void stop();
    bool playing() const { return m_playing; }

    // False when the platform offers no audio output.
    static bool audioAvailable();

private:
    QString m_name;
    QString m_fileName;
    bool m_playing = false;
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace qr
