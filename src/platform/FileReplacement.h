#pragma once
// How the operator's exports write a file: the content goes to a hidden
// temporary file beside the target, and only a complete file is renamed over
// the target. A write that fails (a full disk, a folder that takes no files,
// a target another program holds) leaves the target as it was and no partial
// file behind; what a killed program left beside the target goes at the next
// export to it.
#include <QString>
#include <memory>

class QTemporaryFile;

namespace qr {

class FileReplacement {
public:
    // Reserves the temporary file; throws AppException when the target cannot
    // be written at all (its folder is missing or takes no files, a folder
    // stands in its place, the file is read-only, another program holds it).
    explicit FileReplacement(const QString& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const QString& target() const { return m_target; }
    // Where the writer writes: an empty file, closed.
    QString tempPath() const;
    // Puts the finished file in the target's place (with the target's former
    // owner, group and permissions as far as this user may give them, or the
    // usual ones for a new file); throws when it cannot.
    void commit();

private:
    QString m_target;
    std::unique_ptr<QTemporaryFile> m_temp;
    int m_lock = -1; // a descriptor of the temporary file, locked while it is written
};

// The error an export raises when the file cannot be written.
[[noreturn]] void throwCannotWrite(const QString& fileName, const QString& reason);

// Another process holds a lock (POSIX record or whole-file) on the file.
bool heldByAnotherProgram(const QString& path);

} // namespace qr
