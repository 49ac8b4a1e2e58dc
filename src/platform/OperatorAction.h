#pragma once
// An operator's action that writes a file or asks an outside service (an
// export, a print, a test send): when it fails, an error box says why and
// the file log keeps it; the failure never reaches the exception policy, so
// a failed export never ends the program.
#include <functional>

namespace qr {

void operatorAction(const std::function<void()>& action);

} // namespace qr
