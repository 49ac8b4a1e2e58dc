/*
 * Turns a caught exception into a class name and message, then hands it to the installed policy. A
 * qWarning line is written when no policy is set or the policy throws. StayWithChanges is dropped
 * silently, before describe runs.
 */
#include "platform/ExceptionGuard.h"

#include "common/AppException.h"
#include "platform/UnsavedChanges.h"

#include <QDebug>
#include <new>

namespace qr {

namespace {
ExceptionPolicy& policy()
{
    static ExceptionPolicy p;
    return p;
}
} // namespace

CaughtError describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return {e.className(), e.message()};
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught ahead of std::exception, from which it derives, so it gets its own
        // class name.
        return {QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory")};
    } catch (const std::exception& e) {
        return {QStringLiteral("Exception"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("Unknown error")};
    }
}

void setExceptionPolicy(ExceptionPolicy p) { policy() = std::move(p); }

void handleException(std::exception_ptr error)
{
    // the user chose to stay where he was: nothing went wrong
    try {
        std::rethrow_exception(error);
    } catch (const StayWithChanges&) {
        return;
    } catch (...) {
    }
    const CaughtError e = describe(error);
    // An empty std::function means no policy was installed.
    if (policy()) {
        try {
            policy()(e);
            return;
        } catch (...) {
            // the policy itself must never end the program by throwing
        }
    }
    qWarning().noquote() << "Exception!" << e.className + QStringLiteral(": ") + e.message;
}

} // namespace qr
