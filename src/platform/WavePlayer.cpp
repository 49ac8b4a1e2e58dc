/*
 * Wraps one QSoundEffect, made lazily on the first play that finds an audio output, and keeps the
 * file name and a playing flag that records what was asked, not what is heard.
 */
#include "platform/WavePlayer.h"

#include "platform/FileLog.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace qr {

namespace {
// Shared by all players, so the missing device is logged once per program run.
bool g_noDeviceLogged = false;
} // namespace

WavePlayer::WavePlayer(const QString& name) : m_name(name) {}

WavePlayer::~WavePlayer() = default;

bool WavePlayer::audioAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

void WavePlayer::setFileName(const QString& path)
{
    // The same name again leaves a playing sound alone; a new name stops it first.
    if (path == m_fileName) return;
    stop();
    m_fileName = path;
    if (m_effect) m_effect->setSource(QUrl::fromLocalFile(path));
}

void WavePlayer::play()
{
    m_playing = true;
    if (!audioAvailable()) {
        if (!g_noDeviceLogged) {
            g_noDeviceLogged = true;
            FileLog::write(QStringLiteral("No audio device: the sound \"%1\" is not played").arg(m_fileName));
        }
        return;
    }
    if (!m_effect) {
        m_effect = std::make_unique<QSoundEffect>();
        m_effect->setSource(QUrl::fromLocalFile(m_fileName));
    }
    m_effect->setLoopCount(QSoundEffect::Infinite);
    m_effect->play();
}

void WavePlayer::stop()
{
    m_playing = false;
    if (m_effect) m_effect->stop();
}

} // namespace qr
