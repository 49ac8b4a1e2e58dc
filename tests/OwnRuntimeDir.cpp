// Every test program runs with a private run-time folder of its own, made
// before main and removed at its end: nothing a test starts can meet the
// sockets of a running program or of another test, whatever the test does.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct OwnRuntimeDir {
    std::string path;
    OwnRuntimeDir()
    {
        char folder[] = "/tmp/qr-test-run-XXXXXX"; // mkdtemp makes it 0700
        if (!::mkdtemp(folder)) return;
        path = folder;
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    ~OwnRuntimeDir()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

const OwnRuntimeDir ownRuntimeDir;

} // namespace
