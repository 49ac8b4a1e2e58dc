#pragma once
// The notices of the built-in broker at the bottom right of the screen.
// Texts that come from the clients are HTML-escaped.
#include <QString>

namespace qr::broker {

void showWelcomeNotice(const QString& userName);
void showRejectedNotice(const QString& userName);
void showFarewellNotice(const QString& userName);
void showDeviceWriteFailedNotice(const QString& topic, const QString& payload);
// A value that could not be forwarded to the external broker.
void showCannotForwardNotice();

} // namespace qr::broker
