#include "platform/LoadWhenFree.h"

#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"

#include <QTimer>
#include <QWidget>

namespace qr {

namespace {

constexpr int LookIntervalMs = 2000;
const QString LookName = QStringLiteral("LoadsWhenTheFileIsFree");

void endLook(QWidget* owner)
{
    if (auto* old = owner->findChild<QTimer*>(LookName, Qt::FindDirectChildrenOnly)) {
        old->stop();
        old->setObjectName(QString());
        old->deleteLater();
    }
}

} // namespace

bool loadWhenFree(QWidget* owner, const QString& path, std::function<void()> load)
{
    endLook(owner);
    try {
        load();
        return true;
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        const bool held = ConfigDatabase::isHeldFailure(e.className, e.message, path);
        handleException(std::current_exception());
        if (!held) return false;
    }
    auto* look = new QTimer(owner);
    look->setObjectName(LookName);
    look->setInterval(LookIntervalMs);
    QObject::connect(look, &QTimer::timeout, owner, [owner, path, load, look] {
        if (!owner->isVisible()) {
            endLook(owner);
            return;
        }
        if (ConfigDatabase::isHeld(path)) return;
        look->stop();
        loadWhenFree(owner, path, load);
    });
    look->start();
    return false;
}

} // namespace qr
