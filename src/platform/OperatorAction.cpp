#include "platform/OperatorAction.h"

#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"

namespace qr {

void operatorAction(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        // what the action built is released by the unwinding; the program goes on
        const CaughtError e = describe(std::current_exception());
        FileLog::write(QStringLiteral("Not done: ") + e.className + QStringLiteral(": ") + e.message);
        Dialogs::instance().message(BoxKind::Error, e.message);
    }
}

} // namespace qr
