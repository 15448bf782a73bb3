#pragma once
// The open document: a project and its recording's input telemetry, stored together as a
// ".ostraline" package folder:
//   Document.json          the envelope {formatVersion, mediaRelativePath, project}, indented,
//                          keys sorted
//   Media/<movie name>     the recorded movie (hard link, reflink or copy)
//   Telemetry/events.json  the input events
//   Cache/                 empty, excluded from backups
// Reading and writing are synchronous and run on the caller's thread. Failures throw
// DocumentError, std::filesystem::filesystem_error, DecodingError or EncodingError.

#include "model/EngineError.hpp"
#include "model/InputEvent.hpp"
#include "model/PackageFiles.hpp"
#include "model/Project.hpp"
#include "model/Url.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

enum class DocumentErrorKind { notAPackage, unsupportedFormatVersion, mediaMissing };

template <> struct EnumCases<DocumentErrorKind> {
    static constexpr std::string_view typeName = "DocumentError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<DocumentErrorKind, std::string_view>, 3> cases = {{
        {DocumentErrorKind::notAPackage, "notAPackage"},
        {DocumentErrorKind::unsupportedFormatVersion, "unsupportedFormatVersion"},
        {DocumentErrorKind::mediaMissing, "mediaMissing"},
    }};
};

class OstralineDocument {
public:
    // The detail is the payload as text: the folder's path (or its URL when it is not a file URL),
    // the version in decimal, the movie's path.
    class DocumentError : public EngineError<DocumentErrorKind> {
    public:
        // The folder holds no "Document.json" (or, when saving, the destination is something
        // other than a package and is not replaced).
        static DocumentError notAPackage(Url folder);
        // The project file's format version is newer than this program reads.
        static DocumentError unsupportedFormatVersion(std::int64_t version);
        // The movie is not there: the relative path as read, or the movie's file path when saving.
        static DocumentError mediaMissing(std::string path);

        // The payload of notAPackage.
        const Url& url() const { return url_; }
        // The payload of unsupportedFormatVersion.
        std::int64_t version() const { return version_; }
        // The payload of mediaMissing.
        const std::string& path() const { return path_; }

    private:
        DocumentError(Kind kind, std::string detail)
            : EngineError(kind, std::move(detail)) {}
        Url url_;
        std::int64_t version_ = 0;
        std::string path_;
    };

    static constexpr std::string_view fileExtension = "ostraline";
    static constexpr int currentFormatVersion = 3;

    // A new document; its telemetry will be encoded on the next save.
    OstralineDocument(Project project, std::vector<InputEvent> telemetry);

    // Free to change; changing it marks nothing.
    Project project;

    // The input events in source time.
    const std::vector<InputEvent>& telemetry() const { return telemetry_; }
    // Replacing or editing the telemetry (even with an equal list) makes the next save encode it.
    void setTelemetry(std::vector<InputEvent> telemetry);
    std::vector<InputEvent>& editTelemetry();
    // Whether the next save encodes the telemetry: true for a new document and after any
    // replacement or edit of the telemetry, false for a document just read. Saving leaves it as is.
    bool telemetryChanged() const { return telemetryChanged_; }

    // Reads the package folder at a file URL. A missing, unreadable or malformed telemetry file
    // gives an empty telemetry.
    static OstralineDocument read(const Url& from);
    // Writes the document as a package at a file URL, replacing an existing package there in one
    // atomic swap; a folder or file there that is not a package is refused. Everything is written
    // in a hidden staging folder beside the destination first, which is gone afterwards (as are
    // those of earlier saves there that were killed). The document itself is not changed.
    void write(const Url& to) const;
    // The same, with the renames that put the package in place made through `files`.
    void write(const Url& to, const PackageFiles& files) const;

    // The "Cache" folder inside a package, as a folder URL.
    static Url cacheDirectory(const Url& in);

private:
    using FileIdentity = packagefiles::FileIdentity;
    // The movie of the package this document was read from, as read.
    struct PackageMovie {
        std::filesystem::path folder;
        std::string relativePath;
    };

    // The movie a save places, open, with the path it is read from and its path in the package.
    struct MovieSource {
        packagefiles::FileDescriptor file;
        std::filesystem::path path;
        std::string relativePath;
    };
    // The steps of write() that depend on where the document came from.
    MovieSource openMovie(const std::filesystem::path& destination, bool destinationExists) const;
    void placeTelemetry(const std::filesystem::path& package, const std::filesystem::path& destination,
                        bool destinationExists) const;

    std::vector<InputEvent> telemetry_;
    bool telemetryChanged_ = true;
    // Identity of the events file this document was read from, so that an unchanged telemetry
    // is linked rather than encoded when saving over that same package.
    std::optional<FileIdentity> telemetrySource_;
    std::optional<PackageMovie> packageMovie_;
};

} // namespace ostraline
