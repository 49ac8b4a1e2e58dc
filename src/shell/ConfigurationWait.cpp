#include "shell/ConfigurationWait.h"

#include "platform/ConfigDatabase.h"
#include "shell/Shell.h"

#include <QTimer>

namespace qr {

namespace {

constexpr int LookIntervalMs = 2000;

void endLooking(QTimer* t)
{
    t->stop();
    t->setObjectName(QString());
    t->deleteLater();
}

} // namespace

void endWaitForConfiguration(Shell& s, const QString& name)
{
    if (!s.main) return;
    if (auto* old = s.main->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly)) endLooking(old);
}

void waitForConfiguration(Shell& s, const QString& name, std::function<bool()> goOn, std::function<void()> halted)
{
    endWaitForConfiguration(s, name);
    auto* look = new QTimer(s.main.get());
    look->setObjectName(name);
    look->setInterval(LookIntervalMs);
    look->callOnTimeout([&s, look, name, goOn = std::move(goOn), halted = std::move(halted)] {
        const RunState& st = s.main->state;
        if (st.DesignMode || st.RuntimeHalted) {
            endLooking(look);
            if (halted) halted();
            return;
        }
        if (ConfigDatabase::isHeld(s.configPath())) return;
        // the work may end this wait itself or start another one
        look->stop();
        const bool done = goOn();
        if (look->objectName() != name) return;
        if (done) endLooking(look);
        else look->start();
    });
    look->start();
}

} // namespace qr
