/*
 * Reads and writes one whole number per program in the user's native settings store. ensure writes
 * only when the stored value differs, then syncs and reports whether the write went through.
 */
#include "platform/BrowserEmulation.h"

#include <QSettings>
#include <QUrl>

namespace qr {

namespace {
QSettings settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TALVO"), QStringLiteral("Quantrove")); }
}

QString BrowserEmulation::keyFor(const QString& programFullPath)
{
    return QStringLiteral("SOFTWARE/Microsoft/Internet Explorer/Main/FeatureControl/FEATURE_BROWSER_EMULATION/")
        + QString::fromLatin1(QUrl::toPercentEncoding(programFullPath));
}

int BrowserEmulation::read(const QString& programFullPath)
{
    return settings().value(keyFor(programFullPath), 0).toInt();
}

bool BrowserEmulation::ensure(const QString& programFullPath)
{
    QSettings s = settings();
    const QString key = keyFor(programFullPath);
    // A missing entry reads as 0, so it gets written.
    if (s.value(key, 0).toInt() == Value) return false;
    if (!s.isWritable()) return false;
    s.setValue(key, Value);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace qr
