#include "model/PackageFiles.hpp"

#include "model/Uuid.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace ostraline {

int PackageFiles::rename(const fs::path& from, const fs::path& to, unsigned flags) const {
    const int result = flags == 0 ? ::rename(from.c_str(), to.c_str())
                                  : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
    return result == 0 ? 0 : errno;
}

const PackageFiles& PackageFiles::system() {
    static const PackageFiles files;
    return files;
}

namespace packagefiles {

namespace {

constexpr const char* stagingPrefix = ".ostraline-save-";
constexpr const char* lockName = "lock";
// Inside a staging folder: where a save without an exchange moves the old package aside.
constexpr const char* previousName = "previous";

} // namespace

void throwSystemError(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::close(const fs::path& path) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throwSystemError("Cannot close file", path, errno);
}

FileDescriptor openOrThrow(const fs::path& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) throwSystemError("Cannot open file", path, errno);
    return FileDescriptor(fd);
}

void syncOrThrow(const FileDescriptor& fd, const fs::path& path) {
    if (::fsync(fd.get()) != 0) throwSystemError("Cannot flush file to disk", path, errno);
}

void syncDirectory(const fs::path& path) {
    auto fd = openOrThrow(path, O_RDONLY | O_DIRECTORY);
    syncOrThrow(fd, path);
}

namespace {

void writeAll(const FileDescriptor& fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystemError("Cannot write file", path, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void copyContents(const FileDescriptor& from, const FileDescriptor& to, const fs::path& path) {
    // copy_file_range lets the file system share or offload the copy; plain reads and writes
    // where it cannot.
    bool kernelCopy = true;
    char buffer[1 << 16];
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(from.get(), nullptr, to.get(), nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                throwSystemError("Cannot copy file", path, errno);
            kernelCopy = false;
        }
        const ssize_t n = ::read(from.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystemError("Cannot copy file", path, errno);
        }
        if (n == 0) return;
        writeAll(to, buffer, static_cast<std::size_t>(n), path);
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void writeNewFile(const fs::path& path, const std::string& data) {
    auto fd = openOrThrow(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    writeAll(fd, data.data(), data.size(), path);
    syncOrThrow(fd, path);
    fd.close(path);
}

std::string readWholeFile(const FileDescriptor& fd, const fs::path& path) {
    // Sized from the file's status up front, so that a large file is not copied while it grows.
    struct stat st {};
    std::size_t expected = 0;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) expected = static_cast<std::size_t>(st.st_size);
    std::string out(expected + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd.get(), out.data() + size, out.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystemError("Cannot read file", path, errno);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    out.resize(size);
    return out;
}

void makeFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0755) != 0) throwSystemError("Cannot create folder", path, errno);
}

bool existsWithoutFollowing(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isPlainRelativePath(const std::string& text) {
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string::npos) return false;
    std::size_t begin = 0;
    for (;;) {
        const auto slash = text.find('/', begin);
        const auto component =
            text.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (component.empty() || component == "." || component == "..") return false;
        if (slash == std::string::npos) return true;
        begin = slash + 1;
    }
}

bool isRegularFileInside(const fs::path& folder, const std::string& relative) {
    if (!isPlainRelativePath(relative)) return false;
    std::error_code ec;
    const auto root = fs::canonical(folder, ec);
    if (ec) return false;
    const auto target = fs::canonical(folder / relative, ec);
    if (ec || !fs::is_regular_file(target, ec)) return false;
    auto t = target.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++t)
        if (t == target.end() || *r != *t) return false;
    return t != target.end();
}

FileIdentity identityOf(const FileDescriptor& fd, const fs::path& path) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwSystemError("Cannot read file status", path, errno);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

// O_NONBLOCK: opening a FIFO put there in place of the file must not wait for a writer.
constexpr int openForPlacing = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::optional<FileDescriptor> keepIfRegular(int fd) {
    if (fd < 0) return std::nullopt;
    FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file;
}

} // namespace

std::optional<FileDescriptor> openRegularFile(const fs::path& path) {
    return keepIfRegular(::open(path.c_str(), openForPlacing));
}

std::optional<FileDescriptor> openRegularFileBeneath(const fs::path& folder, const std::string& relative) {
    if (!isPlainRelativePath(relative)) return std::nullopt;
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return std::nullopt;
    FileDescriptor directory(root);
    std::size_t begin = 0;
    for (;;) {
        const auto slash = relative.find('/', begin);
        const auto name =
            relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (slash == std::string::npos)
            return keepIfRegular(::openat(directory.get(), name.c_str(), openForPlacing));
        const int next =
            ::openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::nullopt;
        directory = FileDescriptor(next);
        begin = slash + 1;
    }
}

void placeFile(const FileDescriptor& source, const fs::path& sourcePath, const fs::path& target) {
    struct stat opened {};
    if (::fstat(source.get(), &opened) != 0) throwSystemError("Cannot read file status", sourcePath, errno);
    // The link is made by name without following a link there; what it links is checked against the
    // file opened, so that a name swapped meanwhile brings nothing else into the package.
    if (::linkat(AT_FDCWD, sourcePath.c_str(), AT_FDCWD, target.c_str(), 0) == 0) {
        struct stat linked {};
        if (::lstat(target.c_str(), &linked) == 0 && S_ISREG(linked.st_mode) && sameFile(linked, opened)) {
            // The source may have been written moments ago (a new take); make its data durable too.
            syncOrThrow(source, target);
            return;
        }
        ::unlink(target.c_str());
    }
    auto to = openOrThrow(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, opened.st_mode & 0777);
    try {
        if (::lseek(source.get(), 0, SEEK_SET) != 0) throwSystemError("Cannot read file", sourcePath, errno);
        if (::ioctl(to.get(), FICLONE, source.get()) != 0) copyContents(source, to, target);
        syncOrThrow(to, target);
        to.close(target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

CreatedFolders::~CreatedFolders() {
    if (keep) return;
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        ::rmdir(it->c_str());
}

void createFolders(const fs::path& folder, CreatedFolders& record) {
    std::vector<fs::path> missing;
    for (auto p = folder; !p.empty() && !existsWithoutFollowing(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0) {
            if (errno == EEXIST && fs::is_directory(*it)) continue;
            throwSystemError("Cannot create folder", *it, errno);
        }
        record.created.push_back(*it);
        syncDirectory(it->parent_path());
    }
    if (!fs::is_directory(folder)) throwSystemError("Cannot create folder", folder, ENOTDIR);
}

// --- staging folders ---

namespace {

bool isFolderWithoutFollowing(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only this user's own staging folders are swept: in a folder shared with others, nobody else can
// then lead the sweep to remove anything.
bool isOwnFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Empties a staging folder whose lock is held, the lock file last, then removes the folder; stops
// (leaving the lock, for a later sweep) where something cannot be removed.
void removeStagingContents(const fs::path& folder) {
    std::error_code ec;
    for (const char* name : {"package", previousName}) {
        fs::remove_all(folder / name, ec);
        if (ec) return;
    }
    // Anything else a save of another version may have left.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().filename() != lockName) {
            fs::remove_all(it->path(), ec);
            if (ec) return;
        }
    if (ec) return;
    if (::unlink((folder / lockName).c_str()) != 0 && errno != ENOENT) return;
    ::rmdir(folder.c_str());
}

// A staging folder whose save was stopped with the old package moved aside: puts each package
// there back at its name, where nothing is. Whether everything moved aside is back.
bool putBackPrevious(const fs::path& folder, const fs::path& parent) {
    const auto previous = folder / previousName;
    if (!isFolderWithoutFollowing(previous)) return true;
    // With the new package no longer staged, it reached the destination: what was moved aside is
    // the package it replaced.
    if (!existsWithoutFollowing(folder / "package")) return true;
    std::error_code ec;
    std::vector<fs::path> packages;
    for (auto it = fs::directory_iterator(previous, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        packages.push_back(it->path());
    if (ec) return false;
    bool allBack = true;
    for (const auto& package : packages) {
        const auto home = parent / package.filename();
        if (existsWithoutFollowing(home)) {
            allBack = false;
            continue;
        }
        int result = ::renameat2(AT_FDCWD, package.c_str(), AT_FDCWD, home.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            result = ::rename(package.c_str(), home.c_str());
        if (result != 0) allBack = false;
    }
    return allBack;
}

} // namespace

void sweepStagingFolders(const fs::path& parent) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().rfind(stagingPrefix, 0) == 0) candidates.push_back(it->path());
    for (const auto& folder : candidates) {
        if (!isOwnFolder(folder)) continue;
        // An empty one was left by a save stopped before it made its lock (or is being made: that
        // save then starts again under another name).
        if (::rmdir(folder.c_str()) == 0) continue;
        const int fd = ::open((folder / lockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue; // not made by this program, or not yet locked: left alone
        FileDescriptor lock(fd);
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue; // a running save
        if (!putBackPrevious(folder, parent)) continue;            // the user's package: never removed
        removeStagingContents(folder);
    }
}

StagingFolder::StagingFolder(const fs::path& parent, const PackageFiles& files)
    : files_(files) {
    sweepStagingFolders(parent);
    // The lock is made with the folder; another save's sweep may remove the folder before the lock
    // is taken, and then it is made again under a new name.
    for (int attempt = 0;; ++attempt) {
        path_ = parent / (std::string(stagingPrefix) + Uuid().uuidString());
        makeFolder(path_);
        const auto lockPath = path_ / lockName;
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            ::rmdir(path_.c_str());
            if (error == ENOENT && attempt < 8) continue;
            throwSystemError("Cannot create the save's lock", lockPath, error);
        }
        FileDescriptor lock(fd);
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            // A sweep holds it and is removing the folder.
            if (attempt < 8) continue;
            throwSystemError("Cannot lock the save's folder", lockPath, EWOULDBLOCK);
        }
        // Where the file system has no locks, no sweep can take one either: the folder is safe.
        struct stat opened {
        }, named{};
        if (::fstat(lock.get(), &opened) == 0 && opened.st_nlink > 0 &&
            ::lstat(lockPath.c_str(), &named) == 0 && sameFile(opened, named)) {
            lock_ = std::move(lock);
            break;
        }
        if (attempt >= 8) throwSystemError("Cannot lock the save's folder", lockPath, ENOENT);
    }
    try {
        makeFolder(package());
    } catch (...) {
        removeStagingContents(path_);
        throw;
    }
}

StagingFolder::~StagingFolder() {
    if (!keep_) removeStagingContents(path_);
    // Closing releases the lock: a folder still there is then for the next sweep.
}

void StagingFolder::moveTo(const fs::path& destination) {
    int error = files_.rename(package(), destination, RENAME_NOREPLACE);
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        error = files_.rename(package(), destination, 0);
    if (error != 0) throwSystemError("Cannot move the package into place", destination, error);
}

void StagingFolder::replace(const fs::path& destination) {
    const int error = files_.rename(package(), destination, RENAME_EXCHANGE);
    if (error == 0) return; // the old package is now staged, and goes with the folder
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        throwSystemError("Cannot replace the package", destination, error);

    const auto previous = path_ / previousName;
    makeFolder(previous);
    const auto kept = previous / destination.filename();
    if (const int aside = files_.rename(destination, kept, 0); aside != 0)
        throwSystemError("Cannot move the old package aside", destination, aside);
    const int moveError = files_.rename(package(), destination, 0);
    if (moveError == 0) return;
    if (files_.rename(kept, destination, 0) == 0)
        throwSystemError("Cannot move the package into place", destination, moveError);
    // The user's package must not go with the staging folder.
    keep_ = true;
    throw fs::filesystem_error(
        "Cannot move the package into place, and the previous package could not be put "
        "back: it is kept at " +
            kept.string(),
        destination, kept, std::error_code(moveError, std::generic_category()));
}

} // namespace packagefiles
} // namespace ostraline
