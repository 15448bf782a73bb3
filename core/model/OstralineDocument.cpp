#include "model/OstralineDocument.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/xattr.h>
#include <utility>

namespace fs = std::filesystem;

namespace ostraline {

// --- errors ---

OstralineDocument::DocumentError OstralineDocument::DocumentError::notAPackage(Url folder) {
    const auto path = folder.filePath();
    DocumentError e(Kind::notAPackage, path.empty() ? folder.absoluteString() : path.string());
    e.url_ = std::move(folder);
    return e;
}

OstralineDocument::DocumentError
OstralineDocument::DocumentError::unsupportedFormatVersion(std::int64_t version) {
    DocumentError e(Kind::unsupportedFormatVersion, std::to_string(version));
    e.version_ = version;
    return e;
}

OstralineDocument::DocumentError OstralineDocument::DocumentError::mediaMissing(std::string path) {
    DocumentError e(Kind::mediaMissing, path);
    e.path_ = std::move(path);
    return e;
}

namespace {

using namespace packagefiles;

constexpr const char* documentFileName = "Document.json";
constexpr const char* eventsRelativePath = "Telemetry/events.json";

fs::path packagePath(const Url& url) {
    if (!url.isFileUrl()) return {};
    auto path = url.filePath().lexically_normal();
    if (!path.is_absolute()) return {};
    if (path.has_relative_path() && path.filename().empty()) path = path.parent_path(); // "x.ostraline/"
    return path;
}

// The package folder that `to` names, and whether something is there already; only a package is
// ever replaced, any other folder or file there is left alone.
std::pair<fs::path, bool> checkedDestination(const Url& to) {
    auto destination = packagePath(to);
    if (destination.empty() || !destination.has_relative_path())
        throwSystemError("Not a location for a package", to.absoluteString(), EINVAL);
    const bool exists = existsWithoutFollowing(destination);
    if (exists && (!fs::is_directory(destination) || !fs::exists(destination / documentFileName)))
        throw OstralineDocument::DocumentError::notAPackage(to);
    return {std::move(destination), exists};
}

void makePackageFolders(const fs::path& package) {
    makeFolder(package / "Media");
    makeFolder(package / "Telemetry");
    makeFolder(package / "Cache");
    // Backup tools that follow the XDG convention skip the cache; not every file system has
    // extended attributes, and the cache is empty anyway.
    static const char no[] = "false";
    (void)::setxattr((package / "Cache").c_str(), "user.xdg.robots.backup", no, sizeof no - 1, 0);
}

void writeEnvelope(const fs::path& package, const Project& project, const std::string& movieRelativePath) {
    auto stored = project;
    stored.source.mediaURL = Url::fromFilePath(movieRelativePath);
    Json envelope = Json::object();
    envelope["formatVersion"] = OstralineDocument::currentFormatVersion;
    envelope["mediaRelativePath"] = movieRelativePath;
    envelope["project"] = stored.encode();
    writeNewFile(package / documentFileName, writeJsonText(envelope, true));
}

void syncPackage(const fs::path& package) {
    for (const char* folder : {"Media", "Telemetry", "Cache"})
        syncDirectory(package / folder);
    syncDirectory(package);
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
        const auto identity = identityOf(eventsFile, eventsPath);
        // Straight into the events: a long take's file would otherwise become a tree many times
        // its size first.
        telemetry = decodeInputEvents(readWholeFile(eventsFile, eventsPath));
        telemetrySource = identity;
    } catch (...) {
        // The telemetry is not essential: an unreadable file opens with none.
        telemetry.clear();
        telemetrySource.reset();
    }

    OstralineDocument document(std::move(project), std::move(telemetry));
    document.telemetryChanged_ = false;
    document.telemetrySource_ = telemetrySource;
    document.packageMovie_ = PackageMovie{folder, relativePath};
    return document;
}

void OstralineDocument::write(const Url& to) const {
    write(to, PackageFiles::system());
}

void OstralineDocument::write(const Url& to, const PackageFiles& files) const {
    const auto [destination, destinationExists] = checkedDestination(to);
    const MovieSource movie = openMovie(destination, destinationExists);

    // Staged beside the destination, so that the final rename stays on one file system.
    const auto parent = destination.parent_path();
    CreatedFolders createdFolders;
    createFolders(parent, createdFolders);
    StagingFolder staging(parent, files);
    const auto package = staging.package();
    makePackageFolders(package);
    placeFile(movie.file, movie.path, package / movie.relativePath);
    writeEnvelope(package, project, movie.relativePath);
    placeTelemetry(package, destination, destinationExists);
    syncPackage(package);

    if (destinationExists)
        staging.replace(destination);
    else
        staging.moveTo(destination);
    syncDirectory(parent);
    createdFolders.keep = true;
}

// The movie is placed only from a regular file reached without a symbolic link at its name (nor,
// for the movie of the package the document was read from, anywhere inside that package), so that
// a name swapped for a link after reading brings no other file into the new package.
OstralineDocument::MovieSource OstralineDocument::openMovie(const fs::path& destination,
                                                            bool destinationExists) const {
    const auto movieName = project.source.mediaURL.lastPathComponent();
    const auto relativePath = "Media/" + movieName;
    const auto moviePath = project.source.mediaURL.filePath();
    if (isPlainRelativePath(movieName) && movieName.find('/') == std::string::npos) {
        std::optional<FileDescriptor> movie;
        if (packageMovie_ &&
            project.source.mediaURL == Url::fromFilePath(packageMovie_->folder / packageMovie_->relativePath))
            movie = openRegularFileBeneath(packageMovie_->folder, packageMovie_->relativePath);
        else
            movie = openRegularFile(moviePath);
        if (movie) return {std::move(*movie), moviePath, relativePath};
        if (destinationExists) {
            // The package being replaced already holds the movie.
            if (auto held = openRegularFileBeneath(destination, relativePath))
                return {std::move(*held), destination / relativePath, relativePath};
        }
    }
    throw DocumentError::mediaMissing(moviePath.string());
}

// Saving over the package it came from, the unchanged events file is linked, not encoded.
void OstralineDocument::placeTelemetry(const fs::path& package, const fs::path& destination,
                                       bool destinationExists) const {
    const auto target = package / eventsRelativePath;
    if (!telemetryChanged_ && telemetrySource_ && destinationExists) {
        const auto existing = destination / eventsRelativePath;
        if (auto events = openRegularFileBeneath(destination, eventsRelativePath);
            events && identityOf(*events, existing) == *telemetrySource_) {
            placeFile(*events, existing, target);
            return;
        }
    }
    writeNewFile(target, writeJsonText(encodeJson(telemetry_), false));
}

} // namespace ostraline
