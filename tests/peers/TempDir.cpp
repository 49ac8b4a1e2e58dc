/*
 * Creates a folder of its own under /tmp with mkdtemp and removes it recursively on destruction,
 * ignoring errors. The first construction in a process also sweeps prefixed folders whose owner
 * pid, parsed from the name, no longer exists and whose last change is over an hour old; the
 * "cache" folder is skipped.
 */
#include "peers/TempDir.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace qr::test {

namespace {

const std::string kPrefix = "qr-peer-";

bool processAlive(pid_t pid)
{
    // EPERM means the process exists but belongs to another user, so it counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// "qr-peer-<kind>-<pid>-XXXXXX": the pid is the second field from the end.
pid_t ownerOf(const std::string& name)
{
    // For "qr-peer-socat-1234-Ab12Cd" the last dash precedes the mkdtemp suffix and the one before
    // it precedes "1234", giving 1234; a field that is not a number gives 0 and the folder is
    // kept.
    const auto last = name.rfind('-');
    if (last == std::string::npos || last == 0)
        return 0;
    const auto before = name.rfind('-', last - 1);
    if (before == std::string::npos)
        return 0;
    try {
        return static_cast<pid_t>(std::stol(name.substr(before + 1, last - before - 1)));
    } catch (...) {
        return 0;
    }
}

void sweepLeftovers()
{
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || name == kPrefix + "cache" || !entry.is_directory(ec))
            continue;
        const pid_t owner = ownerOf(name);
        if (owner <= 0 || processAlive(owner))
            continue;
        const auto changed = fs::last_write_time(entry.path(), ec);
        // A folder whose time cannot be read, or that changed within the last hour, is left alone.
        if (ec || now - changed < std::chrono::hours(1))
            continue;
        fs::remove_all(entry.path(), ec);
    }
}

} // namespace

TempDir::TempDir(const QString& kind)
{
    static std::once_flag swept;
    std::call_once(swept, sweepLeftovers);

    std::string pattern = "/tmp/" + kPrefix + kind.toStdString() + "-"
                          + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a folder under /tmp: " + std::string(strerror(errno)));
    m_path = QString::fromStdString(pattern);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path.toStdString(), ec);
}

} // namespace qr::test
