#include "model/OstralineDocument.hpp"

#include "model/Uuid.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace ostraline {

// --- errors ---

OstralineDocument::DocumentError OstralineDocument::DocumentError::notAPackage(Url folder) {
    DocumentError e(Kind::notAPackage, "notAPackage(" + folder.absoluteString() + ")");
    e.url_ = std::move(folder);
    return e;
}

OstralineDocument::DocumentError
OstralineDocument::DocumentError::unsupportedFormatVersion(std::int64_t version) {
    DocumentError e(Kind::unsupportedFormatVersion,
                    "unsupportedFormatVersion(" + std::to_string(version) + ")");
    e.version_ = version;
    return e;
}

OstralineDocument::DocumentError OstralineDocument::DocumentError::mediaMissing(std::string path) {
    DocumentError e(Kind::mediaMissing, "mediaMissing(\"" + path + "\")");
    e.path_ = std::move(path);
    return e;
}

namespace {

constexpr const char* documentFileName = "Document.json";
constexpr const char* eventsRelativePath = "Telemetry/events.json";
constexpr const char* stagingPrefix = ".ostraline-save-";

[[noreturn]] void throwSystemError(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close (lost write-back) is reported.
    void close(const fs::path& path) {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) throwSystemError("Cannot close file", path, errno);
    }

private:
    int fd_;
};

FileDescriptor openOrThrow(const fs::path& path, int flags, mode_t mode = 0) {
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

// A new file with the data, flushed to disk.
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

bool isRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool existsWithoutFollowing(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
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

// Places a file: a hard link where possible (no data copied), else a reflink, else a copy.
// Only the copy's failure is reported.
void placeFile(const fs::path& source, const fs::path& target) {
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        // The source may have been written moments ago (a new take); make its data durable too.
        auto fd = openOrThrow(target, O_RDONLY);
        syncOrThrow(fd, target);
        return;
    }
    auto from = openOrThrow(source, O_RDONLY);
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) throwSystemError("Cannot read file status", source, errno);
    auto to = openOrThrow(target, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777);
    try {
        if (::ioctl(to.get(), FICLONE, from.get()) != 0) copyContents(from, to, target);
        syncOrThrow(to, target);
        to.close(target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
}

// A relative path of plain names ("Media/take.mov"): no empty, "." or ".." component.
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

// Whether `relative` names a regular file inside `folder`, symbolic links resolved.
bool isRegularFileInside(const fs::path& folder, const std::string& relative) {
    if (!isPlainRelativePath(relative)) return false;
    std::error_code ec;
    const auto root = fs::canonical(folder, ec);
    if (ec) return false;
    const auto target = fs::canonical(folder / relative, ec);
    if (ec || !isRegularFile(target)) return false;
    auto t = target.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++t)
        if (t == target.end() || *r != *t) return false;
    return t != target.end();
}

fs::path packagePath(const Url& url) {
    if (!url.isFileUrl()) return {};
    auto path = url.filePath().lexically_normal();
    if (!path.is_absolute()) return {};
    if (path.has_relative_path() && path.filename().empty()) path = path.parent_path(); // "x.ostraline/"
    return path;
}

// Removes the staging folder on every way out; errors are ignored.
struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
        if (path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The parent folders a save created, removed again (when still empty) if the save fails.
struct CreatedFolders {
    std::vector<fs::path> created;
    bool keep = false;
    ~CreatedFolders() {
        if (keep) return;
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            ::rmdir(it->c_str());
    }
};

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

void makeFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0755) != 0) throwSystemError("Cannot create folder", path, errno);
}

bool renameWithFlags(const fs::path& from, const fs::path& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

bool flagsRefused(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// Swaps the staged package with the existing one in one step; where the file system refuses an
// exchange, moves the old package aside, moves the new one in and restores the old on failure.
void swapIntoPlace(const fs::path& staging, const fs::path& destination) {
    if (renameWithFlags(staging, destination, RENAME_EXCHANGE)) return;
    const int error = errno;
    if (!flagsRefused(error)) throwSystemError("Cannot replace the package", destination, error);

    const auto aside = destination.parent_path() / (std::string(stagingPrefix) + Uuid().uuidString());
    if (::rename(destination.c_str(), aside.c_str()) != 0)
        throwSystemError("Cannot move the old package aside", destination, errno);
    if (::rename(staging.c_str(), destination.c_str()) != 0) {
        const int moveError = errno;
        ::rename(aside.c_str(), destination.c_str());
        throwSystemError("Cannot move the package into place", destination, moveError);
    }
    // The old package now waits at the staging location, which is removed on the way out.
    if (::rename(aside.c_str(), staging.c_str()) != 0) {
        std::error_code ec;
        fs::remove_all(aside, ec);
    }
}

void moveIntoPlace(const fs::path& staging, const fs::path& destination) {
    if (renameWithFlags(staging, destination, RENAME_NOREPLACE)) return;
    const int error = errno;
    if (!flagsRefused(error)) throwSystemError("Cannot move the package into place", destination, error);
    if (::rename(staging.c_str(), destination.c_str()) != 0)
        throwSystemError("Cannot move the package into place", destination, errno);
}

} // namespace

// --- document ---

OstralineDocument::OstralineDocument(Project project, std::vector<InputEvent> telemetry)
    : project(std::move(project))
    , telemetry_(std::move(telemetry)) {}

void OstralineDocument::setTelemetry(std::vector<InputEvent> telemetry) {
    telemetry_ = std::move(telemetry);
    telemetryChanged_ = true;
}

std::vector<InputEvent>& OstralineDocument::editTelemetry() {
    telemetryChanged_ = true;
    return telemetry_;
}

Url OstralineDocument::cacheDirectory(const Url& in) {
    return Url::fromFilePath(in.filePath() / "Cache" / "");
}

OstralineDocument OstralineDocument::read(const Url& from) {
    const auto folder = packagePath(from);
    if (folder.empty()) throw DocumentError::notAPackage(from);
    const auto documentPath = folder / documentFileName;
    if (!fs::exists(documentPath)) throw DocumentError::notAPackage(from);

    auto documentFile = openOrThrow(documentPath, O_RDONLY);
    const auto json = parseJson(readWholeFile(documentFile, documentPath));
    const JsonReader envelope(json);
    // The version comes first: a newer file may hold a project this program cannot decode.
    const auto version = envelope.decode<std::int64_t>("formatVersion");
    if (version > currentFormatVersion) throw DocumentError::unsupportedFormatVersion(version);
    const auto relativePath = envelope.decode<std::string>("mediaRelativePath");
    auto project = envelope.decode<Project>("project");

    // The path comes from the file: only a plain relative path to a file inside the package is
    // followed, so a crafted package cannot bring in any other file on disk.
    if (!isRegularFileInside(folder, relativePath)) throw DocumentError::mediaMissing(relativePath);
    project.source.mediaURL = Url::fromFilePath(folder / relativePath);

    std::vector<InputEvent> telemetry;
    std::optional<FileIdentity> telemetrySource;
    try {
        const auto eventsPath = folder / eventsRelativePath;
        auto eventsFile = openOrThrow(eventsPath, O_RDONLY);
        struct stat st {};
        if (::fstat(eventsFile.get(), &st) != 0)
            throwSystemError("Cannot read file status", eventsPath, errno);
        // Straight into the events: a long take's file would otherwise become a tree many times
        // its size first.
        telemetry = decodeInputEvents(readWholeFile(eventsFile, eventsPath));
        telemetrySource =
            FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::int64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    } catch (...) {
        // The telemetry is not essential: an unreadable file opens with none.
        telemetry.clear();
        telemetrySource.reset();
    }

    OstralineDocument document(std::move(project), std::move(telemetry));
    document.telemetryChanged_ = false;
    document.telemetrySource_ = telemetrySource;
    return document;
}

void OstralineDocument::write(const Url& to) const {
    const auto destination = packagePath(to);
    if (destination.empty() || !destination.has_relative_path())
        throwSystemError("Not a location for a package", to.absoluteString(), EINVAL);

    // Only a package is ever replaced: any other folder or file there is left alone.
    const bool destinationExists = existsWithoutFollowing(destination);
    if (destinationExists && (!fs::is_directory(destination) || !fs::exists(destination / documentFileName)))
        throw DocumentError::notAPackage(to);

    const auto movieName = project.source.mediaURL.lastPathComponent();
    const auto relativePath = "Media/" + movieName;
    const auto moviePath = project.source.mediaURL.filePath();
    fs::path movieSource;
    if (isPlainRelativePath(movieName) && movieName.find('/') == std::string::npos) {
        if (isRegularFile(moviePath))
            movieSource = moviePath;
        else if (destinationExists && isRegularFileInside(destination, relativePath))
            // The package being replaced already holds the movie.
            movieSource = destination / relativePath;
    }
    if (movieSource.empty()) throw DocumentError::mediaMissing(moviePath.string());

    // Staged beside the destination, so that the final rename stays on one file system.
    const auto parent = destination.parent_path();
    CreatedFolders createdFolders;
    createFolders(parent, createdFolders);
    RemoveOnExit staging{parent / (std::string(stagingPrefix) + Uuid().uuidString())};
    makeFolder(staging.path);
    makeFolder(staging.path / "Media");
    makeFolder(staging.path / "Telemetry");
    makeFolder(staging.path / "Cache");
    // Backup tools that follow the XDG convention skip the cache; not every file system has
    // extended attributes, and the cache is empty anyway.
    static const char no[] = "false";
    (void)::setxattr((staging.path / "Cache").c_str(), "user.xdg.robots.backup", no, sizeof no - 1, 0);

    placeFile(movieSource, staging.path / relativePath);

    auto stored = project;
    stored.source.mediaURL = Url::fromFilePath(relativePath);
    Json envelope = Json::object();
    envelope["formatVersion"] = currentFormatVersion;
    envelope["mediaRelativePath"] = relativePath;
    envelope["project"] = stored.encode();
    writeNewFile(staging.path / documentFileName, writeJsonText(envelope, true));

    const auto eventsTarget = staging.path / eventsRelativePath;
    bool telemetryPlaced = false;
    if (!telemetryChanged_ && telemetrySource_ && destinationExists) {
        // Saving over the package it came from: the unchanged events file is linked, not encoded.
        const auto existing = destination / eventsRelativePath;
        struct stat st {};
        if (::lstat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const FileIdentity identity{
                static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                static_cast<std::int64_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            if (identity == *telemetrySource_) {
                placeFile(existing, eventsTarget);
                telemetryPlaced = true;
            }
        }
    }
    if (!telemetryPlaced) writeNewFile(eventsTarget, writeJsonText(encodeJson(telemetry_), false));

    for (const char* folder : {"Media", "Telemetry", "Cache"})
        syncDirectory(staging.path / folder);
    syncDirectory(staging.path);

    if (destinationExists)
        swapIntoPlace(staging.path, destination);
    else
        moveIntoPlace(staging.path, destination);
    syncDirectory(parent);
    createdFolders.keep = true;
}

} // namespace ostraline
