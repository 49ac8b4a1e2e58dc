/*
 * Makes fresh MariaDB data folders for test servers, preferring a copy of a cached, already
 * installed folder over running the installer each time. makeDataDir() first tries
 * copyFromTemplate(). Under an exclusive flock in the cache folder, that function installs a
 * template once per server binary, user and storage settings, marks it complete, renames it into
 * place and then copies it. On any failure the partial copy is removed and the installer runs
 * straight into dataDir. findProgram() and storageArguments() are also used by the server
 * launcher, so the installer and the server find binaries the same way and agree on InnoDB
 * settings.
 */
#include "peers/MariaDbDataDir.h"

#include "peers/PeerProcess.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace qr::test::mariadb {

namespace {

using namespace std::chrono_literals;

const char* const kCacheDir = "/tmp/qr-peer-cache";

void install(const QString& dataDir, const QString& scratchDir)
{
    // --no-defaults keeps option files on the machine from changing the install; root is set to
    // authenticate by password rather than by the Unix account.
    QStringList arguments{QStringLiteral("--no-defaults"),
                          QStringLiteral("--datadir=") + dataDir,
                          QStringLiteral("--auth-root-authentication-method=normal"),
                          QStringLiteral("--skip-test-db"),
                          QStringLiteral("--skip-name-resolve"),
                          // Its own temporary folder: installers running side
                          // by side in one /tmp trip over each other's files.
                          QStringLiteral("--tmpdir=") + scratchDir};
    // The user is named only when running as root, matching the server's own arguments.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--user=root");
    arguments << storageArguments();
    // mariadb-install-db is tried before mysql_install_db, with a 120 s limit.
    const ProgramResult result = runProgram(
        findProgram({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")}), arguments, 120s);
    // Only the last 3000 bytes of output go into the message, so the end of a long installer log
    // is what shows.
    if (result.timedOut || result.exitCode != 0)
        throw std::runtime_error("installing a MariaDB data folder failed: "
                                 + QString::fromUtf8(result.output.right(3000)).toStdString());
}

// Names the template after the server binary and the storage settings, so
// an upgraded package or changed settings make a new one.
std::string templateName()
{
    const QFileInfo server(findProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")}));
    // The storage settings are hashed and cut to six digits, e.g. a name like mariadb-1000-<binary
    // size>-<mtime seconds>-<hash mod 1000000> for uid 1000.
    const std::size_t settings = std::hash<std::string>{}(storageArguments().join(QLatin1Char(' ')).toStdString());
    return "mariadb-" + std::to_string(::geteuid()) + "-" + std::to_string(server.size()) + "-"
           + std::to_string(server.lastModified().toSecsSinceEpoch()) + "-" + std::to_string(settings % 1000000);
}

// Holds an exclusive flock from construction to destruction; the lock belongs to the open
// descriptor, so closing it, or the process dying, releases it.
class FileLock
{
public:
    // O_CREAT makes the lock file on first use; O_CLOEXEC keeps child processes such as the
    // installer from inheriting the descriptor and with it the lock.
    explicit FileLock(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + path);
        // Bounded: a holder that died released the lock; one that hangs
        // should not hang every test program after it.
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        // Non-blocking attempts every 10 ms instead of a blocking flock, so the wait can have a
        // deadline.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(m_fd);
                throw std::runtime_error("timed out waiting for " + path);
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ~FileLock() { ::close(m_fd); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

void copyFromTemplate(const QString& dataDir, const QString& scratchDir)
{
    // EEXIST is accepted: an earlier run or another program made the folder.
    if (::mkdir(kCacheDir, 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the cache folder");
    struct stat info{};
    // lstat does not follow a symlink at that path, so a link fails the S_ISDIR check; the folder
    // must also belong to the current user.
    if (::lstat(kCacheDir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw std::runtime_error("the cache folder is not ours");

    const fs::path cache(kCacheDir);
    const std::string name = templateName();
    const fs::path ready = cache / name;
    // Held for the check, the build and the copy, so no program copies a template that another is
    // still building or deleting.
    const FileLock lock((cache / "mariadb.lock").string());
    // The marker is written only after a successful install, inside the folder that is then
    // renamed, so its presence means the template is whole.
    if (!fs::exists(ready / "complete")) {
        std::error_code ec;
        // Errors are collected in ec and ignored; this also clears a ".building" folder left by an
        // interrupted run, since it shares the prefix.
        for (const auto& entry : fs::directory_iterator(cache, ec)) // older builds' templates
            if (entry.path().filename().string().rfind("mariadb-", 0) == 0)
                fs::remove_all(entry.path(), ec);
        const fs::path building = cache / (name + ".building");
        // A failed install throws out to makeDataDir's fallback, leaving the ".building" folder
        // for the cleanup loop of a later run.
        install(QString::fromStdString((building / "data").string()), scratchDir);
        { std::ofstream((building / "complete").string()) << "ok\n"; }
        // The template appears under its final name in one rename.
        fs::rename(building, ready);
    }
    fs::copy(ready / "data", dataDir.toStdString(), fs::copy_options::recursive);
}

} // namespace

QString findProgram(const QStringList& names)
{
    const QStringList systemDirs{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                 QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin")};
    for (const QString& name : names) {
        // PATH first, then the system sbin and bin folders, which an ordinary user's PATH often
        // lacks.
        QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(name, systemDirs);
        // Names are tried in order, so an earlier name found only in a system folder wins over a
        // later name on PATH.
        if (!found.isEmpty())
            return found;
    }
    throw std::runtime_error("MariaDB is not installed: none of " + names.join(QStringLiteral(", ")).toStdString()
                             + " was found");
}

QStringList storageArguments()
{
    // A small redo log keeps a data folder at about 20 MB; without native
    // AIO many servers run side by side without using up the kernel's AIO
    // contexts.
    return {QStringLiteral("--innodb-log-file-size=4M"), QStringLiteral("--innodb-use-native-aio=0")};
}

void makeDataDir(const QString& dataDir, const QString& scratchDir)
{
    // Any failure on the cache path, such as an unusable cache folder, a lock timeout, or a failed
    // install or copy, falls back to a direct install.
    try {
        copyFromTemplate(dataDir, scratchDir);
        return;
    } catch (const std::exception&) {
        std::error_code ec;
        // Removes whatever the failed copy left, so install() starts from an absent folder; errors
        // are ignored through ec.
        fs::remove_all(dataDir.toStdString(), ec);
    }
    // An installer failure here propagates with its output.
    install(dataDir, scratchDir);
}

} // namespace qr::test::mariadb
