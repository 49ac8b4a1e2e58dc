/*
 * Starts server and helper processes with fork and exec and tracks them until they end. spawn
 * builds the argument vector, opens /dev/null and a close-on-exec error pipe before forking; the
 * child moves into its own process group, asks for SIGKILL when its parent dies, redirects its
 * output, closes other descriptors, resets signals and execs, sending errno back over the pipe if
 * exec fails. PeerProcess holds the pid of one running server: start opens the log and spawns,
 * waitForExit reaps with WNOHANG polling and then kills the rest of the group, and stop escalates
 * from SIGTERM to SIGKILL. runProgram reads a short program's output through a pipe until it
 * closes or a deadline passes, then reaps it.
 */
#include "peers/PeerProcess.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qr::test {

namespace {

using Clock = std::chrono::steady_clock;

// Maps a waitpid status to a shell-style code: a normal exit gives its own code, a signal gives
// 128 + its number (SIGKILL, 9, gives 137), and anything else gives -1.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// A name with a slash is used as given; any other is searched on PATH here, because execv does no
// search of its own.
std::string resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program.toStdString();
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        throw std::runtime_error("program not found: " + program.toStdString());
    return found.toStdString();
}

// fork/exec with everything the child needs prepared before the fork, so the
// child only makes async-signal-safe calls. outFd becomes its standard output
// and error. Throws when exec fails.
pid_t spawn(const QString& program, const QStringList& arguments, int outFd)
{
    // storage owns the strings and argv points into them, so storage must stay alive and unchanged
    // until execv has run.
    std::vector<std::string> storage;
    storage.push_back(resolveProgram(program));
    for (const QString& argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Bound for the child's fallback close loop: the soft descriptor limit capped at 65536, or
    // 4096 when the limit is unlimited or cannot be read.
    rlimit files{};
    const int maxFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
                          : 4096;
    // Both descriptors are close-on-exec, so neither reaches the new program, and a successful
    // exec closes the pipe's write end, which the parent then reads as end of file.
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int errorPipe[2];
    if (devNull < 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        if (devNull >= 0)
            ::close(devNull);
        throw std::runtime_error("cannot prepare a child process: " + std::string(strerror(errno)));
    }
    // Taken before the fork so the child can tell whether its parent died before PR_SET_PDEATHSIG
    // was in place; in that case the death signal would never arrive.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(devNull, 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        // The write end is moved to descriptor 3 so that closing everything from 4 upward keeps
        // it; dup3 keeps it close-on-exec.
        if (errorPipe[1] != 3) {
            ::dup3(errorPipe[1], 3, O_CLOEXEC);
            errorPipe[1] = 3;
        }
        // One close_range call closes 4 and above; when that system call fails, each descriptor
        // below maxFd is closed in turn.
        if (::syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
            for (int fd = 4; fd < maxFd; ++fd)
                ::close(fd);
        }
        // Ignored signals and the signal mask survive exec, so both are reset to let the server
        // react normally to SIGTERM, SIGPIPE and the others.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault{};
        byDefault.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGQUIT})
            ::sigaction(sig, &byDefault, nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed: its errno goes to the parent through the pipe.
        const int error = errno;
        [[maybe_unused]] auto written = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }
    // Saved before the close calls below can overwrite errno.
    const int forkError = errno;
    ::close(devNull);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        throw std::runtime_error("fork failed: " + std::string(strerror(forkError)));
    }
    // Also set here, so a stop right after the start reaches the group.
    ::setpgid(pid, pid);

    // Blocks until exec succeeds (read returns 0) or the child reports its errno (read returns a
    // whole int); EINTR is retried.
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    // The failed child is reaped before throwing so no zombie is left.
    if (got == sizeof execError) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw std::runtime_error("cannot start " + storage.front() + ": " + strerror(execError));
    }
    return pid;
}

} // namespace

// When the file is longer than maxBytes only its end is read: with 3000 and a 10000-byte log,
// reading starts at byte 7000, which may fall inside a multi-byte character.
QString fileTail(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > maxBytes)
        file.seek(file.size() - maxBytes);
    return QString::fromUtf8(file.readAll());
}

PeerProcess::PeerProcess(QString name)
    : m_name(std::move(name))
{
}

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::start(const QString& program, const QStringList& arguments, const QString& logFile)
{
    // m_pid returns to 0 only once waitForExit has reaped the process, so a start after stop() is
    // allowed.
    if (m_pid > 0)
        throw std::runtime_error(m_name.toStdString() + " is already running");
    // Reset before anything can throw, so describe() after a failed start shows the new log and no
    // old exit code.
    m_logFile = logFile;
    m_exitCode.reset();
    // Opened in append mode, so a restart adds to the same log; the child keeps its own copies, so
    // this descriptor is closed either way.
    const int logFd = ::open(QFile::encodeName(logFile).constData(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0)
        throw std::runtime_error("cannot open " + logFile.toStdString() + ": " + strerror(errno));
    try {
        m_pid = spawn(program, arguments, logFd);
    } catch (...) {
        ::close(logFd);
        throw;
    }
    ::close(logFd);
}

bool PeerProcess::isRunning()
{
    // A zero timeout still reaps a process that has already ended, so this call can record the
    // exit code and clear m_pid.
    return m_pid > 0 && !waitForExit(std::chrono::milliseconds(0));
}

std::optional<int> PeerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // With nothing running, the last recorded code is returned, or nullopt when none was recorded.
    if (m_pid <= 0)
        return m_exitCode;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Polled every 5 ms instead of a blocking wait so the timeout holds; ECHILD means the pid
        // is no longer a child, recorded as -1.
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_exitCode = done == m_pid ? exitCodeOf(status) : -1;
            // Whatever else runs in its group goes with it.
            ::kill(-m_pid, SIGKILL);
            m_pid = 0;
            return m_exitCode;
        }
        // With a zero timeout this is reached after a single check.
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PeerProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    if (waitForExit(grace))
        return;
    ::kill(-m_pid, SIGKILL);
    // If the process is still not reaped after 30 s, m_pid stays set and isRunning() keeps
    // reporting it.
    waitForExit(std::chrono::seconds(30));
}

QString PeerProcess::describe() const
{
    QString text = m_name;
    if (m_exitCode)
        text += QStringLiteral(" (ended with code %1)").arg(*m_exitCode);
    const QString tail = fileTail(m_logFile);
    if (!tail.isEmpty())
        text += QStringLiteral("; its log ends with:\n") + tail;
    return text;
}

ProgramResult runProgram(const QString& program, const QStringList& arguments,
                         std::chrono::milliseconds timeout)
{
    // Standard output and error of the program share this pipe.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed: " + std::string(strerror(errno)));
    pid_t pid = 0;
    try {
        pid = spawn(program, arguments, out[1]);
    } catch (...) {
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    ::close(out[1]);

    ProgramResult result;
    const auto deadline = Clock::now() + timeout;
    bool open = true;
    while (open) {
        // Each poll waits at most 100 ms or the time left; once the deadline has passed the group
        // is killed and the result marked timedOut.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            char buffer[4096];
            // A read of 0 means every writer has closed; a failure other than EINTR also ends
            // reading.
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got > 0)
                result.output.append(buffer, got);
            else if (got == 0 || errno != EINTR)
                open = false;
        }
    }
    ::close(out[0]);
    int status = 0;
    if (!result.timedOut) {
        // Output closed: the program is ending; still bound the wait.
        const auto reapDeadline = Clock::now() + std::chrono::seconds(5);
        // Output closed does not mean exited yet, so waitpid is polled every 2 ms for at most 5 s.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= reapDeadline) {
                result.timedOut = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!result.timedOut) {
            result.exitCode = exitCodeOf(status);
            ::kill(-pid, SIGKILL);
            return result;
        }
    }
    ::waitpid(pid, &status, 0);
    result.exitCode = exitCodeOf(status);
    return result;
}

} // namespace qr::test
