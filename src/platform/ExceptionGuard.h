#pragma once
// Exceptions never cross the Qt event loop: every slot, timer handler and
// socket handler runs through guarded(), which hands what it catches to the
// one exception policy that the program installs (all but StayWithChanges,
// the user's own choice to stay, which ends what was begun without a box).
#include <QString>
#include <exception>
#include <functional>

namespace qr {

// Class name and message of a caught exception, as the file log writes them.
struct CaughtError {
    QString className;
    QString message;
};

CaughtError describe(std::exception_ptr error);

using ExceptionPolicy = std::function<void(const CaughtError&)>;
void setExceptionPolicy(ExceptionPolicy policy);
void handleException(std::exception_ptr error);

template <class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        handleException(std::current_exception());
    }
}

} // namespace qr
