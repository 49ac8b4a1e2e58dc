/*
 * The looking is a QTimer child of owner, found again by its object name. A tick skips while the
 * file is held, stops the timer around goOn so a slow goOn queues no ticks, and then reads the
 * timer's name to learn whether goOn ended or replaced this look. loadWhenFree runs load, and only
 * on a held-file failure starts a look whose goOn calls loadWhenFree again, so each new failure
 * starts a fresh look under the same name.
 */
#include "platform/LoadWhenFree.h"

#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"

#include <QTimer>
#include <QWidget>

namespace qr {

namespace {

constexpr int LookIntervalMs = 2000;
const QString LoadLookName = QStringLiteral("LoadsWhenTheFileIsFree");

// Clearing the name before deleteLater keeps findChild from finding a timer that only waits to be
// deleted, and tells a tick still running that its look has ended.
void endLooking(QTimer* t)
{
    t->stop();
    t->setObjectName(QString());
    t->deleteLater();
}

} // namespace

void endLookUntilFree(QObject* owner, const QString& name)
{
    // Only direct children are searched, so a timer of that name deeper in owner's tree is left
    // alone.
    if (auto* old = owner->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly)) endLooking(old);
}

void lookUntilFree(QObject* owner, const QString& name, const QString& path, std::function<bool()> goOn,
                   std::function<bool()> stillWanted, std::function<void()> gaveUp)
{
    endLookUntilFree(owner, name);
    auto* look = new QTimer(owner);
    look->setObjectName(name);
    look->setInterval(LookIntervalMs);
    QObject::connect(look, &QTimer::timeout, look,
                     [look, name, path, goOn = std::move(goOn), stillWanted = std::move(stillWanted), gaveUp = std::move(gaveUp)] {
                         // This is checked before the file, so a look nobody wants ends even while
                         // the file stays held.
                         if (stillWanted && !stillWanted()) {
                             endLooking(look);
                             if (gaveUp) gaveUp();
                             return;
                         }
                         if (!path.isEmpty() && ConfigDatabase::isHeld(path)) return;
                         // the work may end this look itself or start another one
                         look->stop();
                         const bool done = goOn();
                         // A cleared name means goOn ended this look, or started another of the
                         // same name, which ended this one first; the timer is then left as it is.
                         if (look->objectName() != name) return;
                         if (done) endLooking(look);
                         else look->start();
                     });
    look->start();
}

bool loadWhenFree(QWidget* owner, const QString& path, std::function<void()> load)
{
    // A load started directly, such as a later show, ends any pending look, so the rows are not
    // loaded twice.
    endLookUntilFree(owner, LoadLookName);
    try {
        load();
        return true;
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        const bool held = ConfigDatabase::isHeldFailure(e.className, e.message);
        handleException(std::current_exception());
        if (!held) return false;
    }
    lookUntilFree(
        owner, LoadLookName, path,
        [owner, path, load] {
            // This call ends this look itself, and starts a new one if the file is held again, so
            // the true returned here is never acted on.
            loadWhenFree(owner, path, load);
            return true;
        },
        [owner] { return owner->isVisible(); });
    return false;
}

} // namespace qr
