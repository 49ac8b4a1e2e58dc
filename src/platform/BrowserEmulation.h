#pragma once
// The browser-emulation value: under the user's settings, key
// "SOFTWARE/Microsoft/Internet Explorer/Main/FeatureControl/FEATURE_BROWSER_EMULATION",
// a value named by the program's full path, set to 11001 unless it already
// holds 11001. The path's slashes would split the settings key, so the value
// name is the full path percent-encoded.
#include <QString>

namespace qr {

class BrowserEmulation {
public:
    static constexpr int Value = 11001;
    // Returns true when the value was written, false when it already held
    // 11001 or the settings store cannot be written.
    static bool ensure(const QString& programFullPath);
    static int read(const QString& programFullPath); // 0 when absent
    static QString keyFor(const QString& programFullPath);
};

} // namespace qr
