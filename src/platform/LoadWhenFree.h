#pragma once
// A window or page whose rows could not be read because another program
// holds the configuration file reads them again once the file is free,
// instead of staying empty until it is closed: while it is shown, a look
// every few seconds, without waiting for the lock, finds the file free and
// the load runs again.
#include <QString>
#include <functional>

class QWidget;

namespace qr {

// Runs load; an exception goes to the exception policy (its box) as any
// other. When it came of another program holding the file at path, load runs
// again once a look finds the file free, for as long as owner is shown (a
// later show loads by itself). True when load ran through.
bool loadWhenFree(QWidget* owner, const QString& path, std::function<void()> load);

} // namespace qr
