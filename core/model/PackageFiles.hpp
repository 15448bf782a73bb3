#pragma once
// The file operations behind reading and writing a document package: plain POSIX calls with errors
// as std::filesystem::filesystem_error, placing a file (hard link, else reflink, else copy) only
// when it is a regular file reached without a symbolic link, and the save's staging folder.
//
// The renames that put a package in place go through PackageFiles, a seam that tests replace to
// refuse the atomic exchange or to fail a chosen rename; everything else goes to the file system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostraline {

class PackageFiles {
public:
    virtual ~PackageFiles() = default;
    // renameat2(2) with the flags (0 is a plain rename): 0, or the errno value of the failure.
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to,
                       unsigned flags) const;
    // The file system itself.
    static const PackageFiles& system();
};

namespace packagefiles {

[[noreturn]] void throwSystemError(const std::string& what, const std::filesystem::path& path, int error);

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, so that a failing close (lost write-back) is reported.
    void close(const std::filesystem::path& path);

private:
    int fd_;
};

FileDescriptor openOrThrow(const std::filesystem::path& path, int flags, mode_t mode = 0);
void syncOrThrow(const FileDescriptor& fd, const std::filesystem::path& path);
void syncDirectory(const std::filesystem::path& path);
// A new file with the data, flushed to disk.
void writeNewFile(const std::filesystem::path& path, const std::string& data);
std::string readWholeFile(const FileDescriptor& fd, const std::filesystem::path& path);
void makeFolder(const std::filesystem::path& path);
bool existsWithoutFollowing(const std::filesystem::path& path);

// A relative path of plain names ("Media/take.mov"): no empty, "." or ".." component.
bool isPlainRelativePath(const std::string& text);
// Whether `relative` names a regular file inside `folder`, symbolic links resolved.
bool isRegularFileInside(const std::filesystem::path& folder, const std::string& relative);

// Which file a file is, and how it looked: the same identity means the file was not replaced or
// rewritten.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identityOf(const FileDescriptor& fd, const std::filesystem::path& path);

// A regular file opened for reading without following a symbolic link at its last component; none
// when there is no such file (missing, a link, a folder, a device, ...).
std::optional<FileDescriptor> openRegularFile(const std::filesystem::path& path);
// The same for a plain relative path beneath a folder, with no symbolic link at any component of
// `relative` (the folder itself may be reached through one).
std::optional<FileDescriptor> openRegularFileBeneath(const std::filesystem::path& folder,
                                                     const std::string& relative);

// Places the opened file at `target`: a hard link where possible (no data copied), else a reflink,
// else a copy; only the copy's failure is reported. What arrives at `target` is the file opened,
// even if its name was swapped for something else meanwhile.
void placeFile(const FileDescriptor& source, const std::filesystem::path& sourcePath,
               const std::filesystem::path& target);

// The parent folders a save created, removed again (when still empty) if the save fails.
struct CreatedFolders {
    std::vector<std::filesystem::path> created;
    bool keep = false;
    ~CreatedFolders();
};
void createFolders(const std::filesystem::path& folder, CreatedFolders& record);

// A save's own folder beside the destination, ".ostraline-save-<UUID>", holding "lock" (a file the
// save holds an flock on for as long as it runs) and "package", where the new package is built.
// Making one first sweeps the folder of staging folders whose lock can be taken: those of saves that
// were killed. A running save's lock cannot be taken, so its folder is never touched.
class StagingFolder {
public:
    StagingFolder(const std::filesystem::path& parent, const PackageFiles& files);
    // Removes the folder and releases the lock; a removal error is ignored (the next save's sweep
    // removes what is left). A previous package that could not be put back is kept.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Where the new package is built.
    std::filesystem::path package() const { return path_ / "package"; }

    // Moves the staged package to a destination where nothing is.
    void moveTo(const std::filesystem::path& destination);
    // Replaces the package at the destination by the staged one in one exchange. Where the file
    // system has no exchange, the old package is moved into this folder first, then the new one into
    // place; if that fails the old one is put back, and if even that fails, the error names where
    // the old package is kept (it stays there, and a later save into the same folder puts it back).
    void replace(const std::filesystem::path& destination);

private:
    std::filesystem::path path_;
    const PackageFiles& files_;
    std::optional<FileDescriptor> lock_;
    bool keep_ = false;
};

// Removes the staging folders in `parent` that no running save holds; errors are ignored. One that
// holds a package moved aside by a save stopped before its new package was in place is put back at
// its own name when nothing is there, and otherwise left where it is.
void sweepStagingFolders(const std::filesystem::path& parent);

} // namespace packagefiles
} // namespace ostraline
