/*
 * Checks how document packages are saved and opened, using real files in temporary directories. A
 * test either saves a document built around a small fake movie or writes a package by hand to get
 * a form that a save would not produce. It then checks the files, the document read back and that
 * no staging folder remains beside the package. Interrupted saves are provoked by PackageFiles
 * subclasses that refuse or intercept renames, and by killing a child process while it saves.
 */
#include "ValueTestSupport.hpp"
#include "model/OstralineDocument.hpp"
#include "support/TempDir.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using namespace ostraline;
using namespace ostraline::testing;
using DocumentError = OstralineDocument::DocumentError;

namespace {

// Fixes the name given to the shared helper and lets a test choose the base, which the test with
// /dev/shm needs to get a second file system.
class TempDir : public test::support::TempDir {
public:
    explicit TempDir(const fs::path& base = fs::temp_directory_path())
        : test::support::TempDir("document-test", base) {}
};

// Creates missing parent folders and replaces earlier content. The stream closes on return, so the
// bytes can be read straight afterwards.
void writeFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// A file that cannot be opened gives an empty string, so comparing it with expected content fails
// without an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Equal inode numbers within one file system mean the same file, which is how the tests tell a
// hard link from a copy.
ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

Url urlOf(const fs::path& path) {
    return Url::fromFilePath(path);
}

// A small stand-in for a recorded movie: the package only moves its bytes.
fs::path makeTake(const fs::path& folder, const std::string& content = "movie bytes \x01\x02\x03") {
    // The UUID keeps takes in one folder apart. It also gives each document's movie its own name
    // inside a package, which later tests use to tell whose movie they found.
    const auto path = folder / ("take-" + Uuid().uuidString() + ".mov");
    writeFile(path, content);
    return path;
}

// The document refers to the take only by URL, so a test can delete the file afterwards and see
// what a save does. The telemetry holds two events, so removing one leaves a list that is still
// not empty.
OstralineDocument makeDocument(const fs::path& take, const std::string& name = "Demo") {
    ZoomBeat beat(Uuid(), 0.5, 1.5, {0.25, 0.75}, 1.8, 0.35, 0.35, Easing::easeInOut, true);
    Recording source(urlOf(take), {320, 180}, 30, 2, {});
    Project project(Uuid(), name, std::move(source), Project::standardCanvas(),
                    CameraTrack({beat}, CameraTrack::Style::dynamic), Project::standardCursor(), std::nullopt,
                    Project::standardAudio(), TimeMap({{1, 1.25}}, 2), {Span(Uuid(), 0.1, 0.2)});
    return OstralineDocument(std::move(project), {{0.25, InputEvent::Kind::down, {10, 20}},
                                                  {0.5, InputEvent::Kind::keyPress, {11, 21}}});
}

// Looks only at direct entries. A folder that does not exist counts as having no staging folders,
// so callers need not create it first.
std::vector<std::string> stagingLeftIn(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        // The text may stand anywhere in the name, so a leading dot on a hidden folder does not
        // matter.
        if (name.find("ostraline-save-") != std::string::npos) out.push_back(name);
    }
    return out;
}

// Returns a copy of the error so that callers can examine it after the catch. An exception of
// another type passes through and fails the test, and an empty result means that f finished
// normally.
template <class F> std::optional<DocumentError> documentError(F&& f) {
    try {
        f();
    } catch (const DocumentError& e) {
        return e;
    }
    return std::nullopt;
}

// Every object's keys at every depth are in ascending order in the text.
bool keysSortedEverywhere(const nlohmann::ordered_json& value) {
    // This needs ordered_json, which keeps keys in the order of the text. The library's default
    // type sorts them while parsing, so the check would pass for unsorted text too.
    if (value.is_object()) {
        std::string previous;
        // The first key of an object has no predecessor and must not be compared.
        bool first = true;
        for (const auto& item : value.items()) {
            if (!first && !(previous < item.key())) return false;
            previous = item.key();
            first = false;
            if (!keysSortedEverywhere(item.value())) return false;
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (!keysSortedEverywhere(element)) return false;
    }
    return true;
}

// A package written by hand, with the envelope given.
fs::path writePackage(const fs::path& folder, const std::string& documentJson) {
    // Neither Telemetry nor Cache is written, so reading has to manage without them. The movie is
    // Media/take.mov whatever path the envelope names, which lets a case point at a file that is
    // not there.
    writeFile(folder / "Document.json", documentJson);
    writeFile(folder / "Media" / "take.mov", "old movie");
    return folder;
}

// The version and the project are pasted in as raw JSON, so a case can pass "-2" or an object that
// does not decode. Only the media path is quoted and escaped, through dump().
std::string envelope(const std::string& version, const std::string& mediaPath, const std::string& project) {
    return R"({"formatVersion": )" + version + R"(, "mediaRelativePath": )" + Json(mediaPath).dump() +
           R"(, "project": )" + project + "}";
}

// Only the id, name and source are given, so decoding has to supply the rest. The mediaURL leads
// outside the package on purpose: the movie must be found through mediaRelativePath.
const char* const minimalProject = R"({"id": "5F0C3A9E-1B2D-4C3E-9F4A-5B6C7D8E9F01", "name": "Old",
    "source": {"mediaURL": "file:///elsewhere/take.mov", "size": {"width": 320, "height": 180},
               "frameRate": 30, "duration": 2}})";

} // namespace

TEST(OstralineDocument, WriteThenReadGivesTheSameDocument) {
    TempDir dir;
    const auto take = makeTake(dir.path());
    const auto document = makeDocument(take);
    const auto package = dir.path() / "Demo.ostraline";
    document.write(urlOf(package));

    // Layout: envelope, movie under its own name (linked: same file system), telemetry, cache.
    const auto movieName = take.filename().string();
    ASSERT_TRUE(fs::is_regular_file(package / "Document.json"));
    ASSERT_TRUE(fs::is_regular_file(package / "Media" / movieName));
    // The same inode proves a hard link: the movie's bytes were not copied.
    EXPECT_EQ(inodeOf(package / "Media" / movieName), inodeOf(take));
    ASSERT_TRUE(fs::is_regular_file(package / "Telemetry" / "events.json"));
    ASSERT_TRUE(fs::is_directory(package / "Cache"));
    EXPECT_TRUE(fs::is_empty(package / "Cache"));
    char mark[16] = {};
    // A negative result means the attribute could not be read, for instance where the file system
    // has no user attributes, so the value is checked only when present. It carries no terminating
    // zero, hence the explicit length.
    const auto n = ::getxattr((package / "Cache").c_str(), "user.xdg.robots.backup", mark, sizeof mark);
    if (n >= 0) {
        EXPECT_EQ(std::string(mark, static_cast<std::size_t>(n)), "false");
    }
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(package))
        entries.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the exact
    // comparison, which would also show a stray entry.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Cache", "Document.json", "Media", "Telemetry"}));
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());

    // The envelope: indented, keys sorted at every depth, the relative media path.
    const auto text = readFile(package / "Document.json");
    // Two spaces before the key show the indentation, and the bare 3 shows that the version is
    // stored as a number.
    EXPECT_NE(text.find("\n  \"formatVersion\": 3"), std::string::npos) << text;
    const auto ordered = nlohmann::ordered_json::parse(text);
    EXPECT_TRUE(keysSortedEverywhere(ordered));
    EXPECT_EQ(ordered.at("mediaRelativePath"), "Media/" + movieName);
    // The stored URL is built from the relative path, not from where the take lies.
    EXPECT_EQ(ordered.at("project").at("source").at("mediaURL"),
              Url::fromFilePath("Media/" + movieName).absoluteString());
    EXPECT_EQ(parseJson(readFile(package / "Telemetry" / "events.json")), encodeJson(document.telemetry()));

    const auto read = OstralineDocument::read(urlOf(package));
    auto expected = document.project;
    // Reading sets mediaURL to the movie inside the package. It is the one field expected to
    // differ from the document that was saved.
    expected.source.mediaURL = urlOf(package / "Media" / movieName);
    EXPECT_EQ(encodeJson(read.project), encodeJson(expected));
    EXPECT_EQ(read.telemetry(), document.telemetry());
    // Writing does not change the document.
    EXPECT_EQ(document.project.source.mediaURL, urlOf(take));
}

TEST(OstralineDocument, AnOlderPackageWithKeyframesOpensAndIsSavedInTheNewerForm) {
    TempDir dir;
    const auto package = dir.path() / "Old.ostraline";
    // The scale is 1 at time 0, above 1 at 2 and 3, back to 1 at 5 and 1.5 at 6. Two beats must
    // come out of this: one ending at 5 and another starting there.
    const std::string project = R"({"id": "5f0c3a9e-1b2d-4c3e-9f4a-5b6c7d8e9f01", "name": "Old",
        "source": {"mediaURL": "file:///Users/someone/take.mov", "size": {"width": 320, "height": 180},
                   "frameRate": 30, "duration": 8},
        "camera": {"keyframes": [{"time": 0, "center": {"x": 0.1, "y": 0.1}, "scale": 1},
                                 {"time": 2, "center": {"x": 0.2, "y": 0.2}, "scale": 1.8},
                                 {"time": 3, "center": {"x": 0.3, "y": 0.3}, "scale": 2.2},
                                 {"time": 5, "center": {"x": 0.4, "y": 0.4}, "scale": 1},
                                 {"time": 6, "center": {"x": 0.5, "y": 0.5}, "scale": 1.5}]}})";
    writePackage(package, envelope("1", "Media/take.mov", project));
    // The keys are deliberately out of order, with y before x. The event must still read as x 1
    // and y 2, because fields are found by name.
    writeFile(package / "Telemetry" / "events.json",
              R"([{"location": {"y": 2, "x": 1}, "kind": "down", "time": 1.5}])");

    const auto document = OstralineDocument::read(urlOf(package));
    EXPECT_EQ(document.project.name, "Old");
    EXPECT_EQ(document.project.source.mediaURL, urlOf(package / "Media" / "take.mov"));
    // The project text has no canvas, so this value comes from decoding and not from the file.
    EXPECT_EQ(document.project.canvas.contentMode, ContentMode::fill);
    // The beats are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(document.project.camera.beats.size(), 2u);
    EXPECT_EQ(document.project.camera.beats[0].end, 5);
    EXPECT_EQ(document.project.camera.beats[1].start, 5);
    EXPECT_EQ(document.telemetry(), (std::vector<InputEvent>{{1.5, InputEvent::Kind::down, {1, 2}}}));

    // The package is saved over itself while mediaURL points into it, so the movie has to be
    // carried over before the old package goes. The last check confirms that its bytes survive.
    document.write(urlOf(package));
    const auto stored = parseJson(readFile(package / "Document.json"));
    // A save writes the current version whatever version was read.
    EXPECT_EQ(stored.at("formatVersion"), 3);
    EXPECT_FALSE(stored.at("project").at("camera").contains("keyframes"));
    EXPECT_EQ(stored.at("project").at("camera").at("beats").size(), 2u);
    EXPECT_EQ(readFile(package / "Media" / "take.mov"), "old movie");
}

TEST(OstralineDocument, ReadingErrors) {
    TempDir dir;
    const auto root = dir.path();
    fs::create_directories(root / "Empty.ostraline");
    // An outside file that a crafted package might try to bring in.
    writeFile(root / "secret", "private key");
    // The rows "Media/./take.mov" and "Media//take.mov" would lead the file system to a movie that
    // exists. They are refused all the same, so a path must be in plain form as well as stay
    // inside the package.
    const struct {
        const char* name;
        std::string folder;
        std::string document; // empty: none
        DocumentError::Kind kind;
        // Holds the version in decimal or the media path exactly as the envelope spells it,
        // depending on the kind. It is not used for notAPackage.
        std::string payload;
    } cases[] = {
        {"no envelope", "Empty.ostraline", "", DocumentError::Kind::notAPackage, ""},
        {"newer version", "New.ostraline", envelope("4", "Media/take.mov", minimalProject),
         DocumentError::Kind::unsupportedFormatVersion, "4"},
        // The version is read first: a newer project that no longer decodes is still "unsupported".
        {"newer version, project unreadable", "Newer.ostraline",
         envelope("7", "Media/take.mov", R"({"renamed": true})"),
         DocumentError::Kind::unsupportedFormatVersion, "7"},
        {"missing movie", "Missing.ostraline", envelope("3", "Media/gone.mov", minimalProject),
         DocumentError::Kind::mediaMissing, "Media/gone.mov"},
        {"escaping path", "Escape.ostraline", envelope("3", "../secret", minimalProject),
         DocumentError::Kind::mediaMissing, "../secret"},
        {"absolute path", "Absolute.ostraline", envelope("3", (root / "secret").string(), minimalProject),
         DocumentError::Kind::mediaMissing, (root / "secret").string()},
        {"dot-dot inside", "DotDot.ostraline", envelope("3", "Media/../../secret", minimalProject),
         DocumentError::Kind::mediaMissing, "Media/../../secret"},
        {"dot component", "Dot.ostraline", envelope("3", "Media/./take.mov", minimalProject),
         DocumentError::Kind::mediaMissing, "Media/./take.mov"},
        {"empty component", "Empty2.ostraline", envelope("3", "Media//take.mov", minimalProject),
         DocumentError::Kind::mediaMissing, "Media//take.mov"},
        {"empty path", "Nothing.ostraline", envelope("3", "", minimalProject),
         DocumentError::Kind::mediaMissing, ""},
        {"folder, not a file", "Folder.ostraline", envelope("3", "Media", minimalProject),
         DocumentError::Kind::mediaMissing, "Media"},
        {"link out of the package", "Link.ostraline", envelope("3", "Media/link.mov", minimalProject),
         DocumentError::Kind::mediaMissing, "Media/link.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = root / c.folder;
        // The row without an envelope relies on the empty folder created at the top of the test.
        if (!c.document.empty()) writePackage(folder, c.document);
        // The link can only be made now, since writePackage has just created the Media folder. Its
        // target exists, so the refusal is not due to a dangling link.
        if (std::string(c.name) == "link out of the package")
            fs::create_symlink(root / "secret", folder / "Media" / "link.mov");
        const auto error = documentError([&] { (void)OstralineDocument::read(urlOf(folder)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        // Each kind has its own detail, so only the accessor that belongs to it is checked.
        switch (c.kind) {
        case DocumentError::Kind::notAPackage:
            EXPECT_EQ(error->url(), urlOf(folder));
            break;
        case DocumentError::Kind::unsupportedFormatVersion:
            EXPECT_EQ(std::to_string(error->version()), c.payload);
            break;
        case DocumentError::Kind::mediaMissing:
            EXPECT_EQ(error->path(), c.payload);
            break;
        }
    }

    // Everything up to the current version reads, whatever the folder's name.
    for (const char* version : {"3", "1", "0", "-2"}) {
        const auto folder = root / (std::string("v") + version);
        writePackage(folder, envelope(version, "Media/take.mov", minimalProject));
        // Zero and negative versions open as well. Only a number above the current version is
        // refused.
        EXPECT_EQ(OstralineDocument::read(urlOf(folder)).project.name, "Old") << version;
    }

    // The decoder's own errors pass unchanged.
    const auto broken = root / "Broken.ostraline";
    // The text stops after the comma. The version is visible in it, but the envelope as a whole is
    // not valid JSON, so a DecodingError is due and not a DocumentError.
    writePackage(broken, "{\"formatVersion\": 3,");
    EXPECT_THROW((void)OstralineDocument::read(urlOf(broken)), DecodingError);
    std::string hugeDuration = minimalProject;
    const std::string duration = "\"duration\": 2";
    // The number is edited into the text because no finite double could be encoded as 1e400.
    hugeDuration.replace(hugeDuration.find(duration), duration.size(), "\"duration\": 1e400");
    const struct {
        const char* folder;
        std::string project;
        DecodingError::Kind kind;
        // Paths start at the envelope, so a field of the project is reported with "project."
        // before it.
        const char* path;
    } decoderCases[] = {
        {"BadProject.ostraline", R"({"name": "x"})", DecodingError::Kind::keyNotFound, "project.id"},
        // A number beyond the range of a double is the decoder's error too, not the JSON library's.
        {"HugeNumber.ostraline", hugeDuration, DecodingError::Kind::dataCorrupted, "project.source.duration"},
    };
    for (const auto& c : decoderCases) {
        SCOPED_TRACE(c.folder);
        writePackage(root / c.folder, envelope("3", "Media/take.mov", c.project));
        try {
            (void)OstralineDocument::read(urlOf(root / c.folder));
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.codingPathText(), c.path);
        }
    }
}

TEST(OstralineDocument, UnreadableTelemetryOpensAsNone) {
    TempDir dir;
    const struct {
        const char* name;
        // No value means that the file is not written at all, which differs from the case with an
        // empty file.
        std::optional<std::string> events;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"malformed", "[{"},
        {"invalid event", R"([{"time": 1, "kind": "tap", "location": {"x": 0, "y": 0}}])"},
        {"not a list", R"({"time": 1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir.path() / c.name;
        writePackage(folder, envelope("3", "Media/take.mov", minimalProject));
        if (c.events) writeFile(folder / "Telemetry" / "events.json", *c.events);
        // The read must succeed as well as give no events: damaged telemetry does not keep the
        // project from opening, whereas a damaged Document.json throws.
        EXPECT_TRUE(OstralineDocument::read(urlOf(folder)).telemetry().empty());
    }
}

TEST(OstralineDocument, UnchangedTelemetryIsLinkedAndAnyChangeIsEncoded) {
    TempDir dir;
    const auto package = dir.path() / "Demo.ostraline";
    const auto made = makeDocument(makeTake(dir.path()));
    EXPECT_TRUE(made.telemetryChanged()); // a new document's events were never written
    made.write(urlOf(package));
    const auto events = package / "Telemetry" / "events.json";
    // Taken before any further save, as the reference for deciding whether later saves linked this
    // file or wrote a new one.
    const auto original = inodeOf(events);

    auto document = OstralineDocument::read(urlOf(package));
    EXPECT_FALSE(document.telemetryChanged());
    document.write(urlOf(package));
    EXPECT_EQ(inodeOf(events), original); // the same file, linked into the new package

    // Assigning even an equal list makes the next save encode it; saving keeps the flag.
    document.setTelemetry(document.telemetry());
    EXPECT_TRUE(document.telemetryChanged());
    document.write(urlOf(package));
    EXPECT_TRUE(document.telemetryChanged());
    // A different inode shows that the events were written to a new file, although the list is
    // equal to the old one.
    EXPECT_NE(inodeOf(events), original);
    EXPECT_EQ(OstralineDocument::read(urlOf(package)).telemetry(), document.telemetry());

    auto edited = OstralineDocument::read(urlOf(package));
    // Asking for the editable list is enough to mark the telemetry as changed. One of the two
    // events is removed, so a single one must be read back below.
    edited.editTelemetry().pop_back();
    EXPECT_TRUE(edited.telemetryChanged());
    edited.write(urlOf(package));
    EXPECT_EQ(OstralineDocument::read(urlOf(package)).telemetry().size(), 1u);
}

TEST(OstralineDocument, SavingOverAnotherPackageWritesOnlyThisDocument) {
    TempDir dir;
    const auto a = dir.path() / "A.ostraline";
    const auto b = dir.path() / "B.ostraline";
    auto first = makeDocument(makeTake(dir.path()), "A");
    first.write(urlOf(a));
    auto second = makeDocument(makeTake(dir.path()), "B");
    // The events differ from those of A, so any that survive in B after the save can be
    // recognised.
    second.setTelemetry({{1, InputEvent::Kind::scroll, {5, 5}}});
    second.write(urlOf(b));
    writeFile(b / "extra.txt", "left over");

    // This telemetry counts as unchanged, so the save may link a file instead of encoding it. That
    // file must come from A: taking the one in the package being replaced would give B's events to
    // A's project.
    const auto openedA = OstralineDocument::read(urlOf(a));
    openedA.write(urlOf(b));
    const auto result = OstralineDocument::read(urlOf(b));
    EXPECT_EQ(result.project.name, "A");
    EXPECT_EQ(result.telemetry(), openedA.telemetry());
    EXPECT_FALSE(fs::exists(b / "extra.txt"));
    // The two movies have different names, so merging into the old Media folder would leave two
    // files here.
    std::size_t movies = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(b / "Media"))
        ++movies;
    EXPECT_EQ(movies, 1u);
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
}

TEST(OstralineDocument, WritingErrorsLeaveNothingBehind) {
    TempDir dir;
    const auto take = makeTake(dir.path());
    const auto document = makeDocument(take);
    // The document is already built and still names this path, so each save below has to cope with
    // a movie that is gone.
    fs::remove(take);

    // A new location: nothing created, not even the parent folders.
    const auto nested = dir.path() / "new" / "deeper" / "Demo.ostraline";
    auto error = documentError([&] { document.write(urlOf(nested)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DocumentError::Kind::mediaMissing);
    // On saving, the error carries the full path of the take. On reading it carries the relative
    // path from the envelope.
    EXPECT_EQ(error->path(), take.string());
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());

    // Over an existing package that does not hold this movie either: it stays as it was.
    const auto other = dir.path() / "Other.ostraline";
    // This package holds a movie with a different name, so the save cannot use it in place of the
    // missing take.
    makeDocument(makeTake(dir.path()), "Other").write(urlOf(other));
    const auto before = readFile(other / "Document.json");
    error = documentError([&] { document.write(urlOf(other)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DocumentError::Kind::mediaMissing);
    EXPECT_EQ(readFile(other / "Document.json"), before);
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());

    // A value that cannot be written fails the save the same way.
    auto unwritable = makeDocument(makeTake(dir.path()));
    // encodeJson refuses infinity, so the failure comes from the project's content while its movie
    // is present.
    unwritable.project.camera.beats[0].scale = std::numeric_limits<double>::infinity();
    EXPECT_THROW(unwritable.write(urlOf(dir.path() / "Inf.ostraline")), EncodingError);
    EXPECT_FALSE(fs::exists(dir.path() / "Inf.ostraline"));
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
}

TEST(OstralineDocument, SavingOverSomethingThatIsNotAPackageIsRefused) {
    TempDir dir;
    const auto document = makeDocument(makeTake(dir.path()));
    const auto folder = dir.path() / "Photos";
    // The folder has no Document.json, and that is what separates it from a package that may be
    // replaced.
    writeFile(folder / "holiday.jpg", "precious");
    const auto file = dir.path() / "notes.txt";
    writeFile(file, "notes");
    for (const auto& target : {folder, file}) {
        SCOPED_TRACE(target.string());
        const auto error = documentError([&] { document.write(urlOf(target)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), DocumentError::Kind::notAPackage);
        // The error names the target that the caller asked for.
        EXPECT_EQ(error->url(), urlOf(target));
    }
    EXPECT_EQ(readFile(folder / "holiday.jpg"), "precious");
    EXPECT_EQ(readFile(file), "notes");
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
}

TEST(OstralineDocument, SecondSaveTakesTheMovieFromThePackageOnceTheTakeIsGone) {
    TempDir dir;
    const auto take = makeTake(dir.path(), "the recording");
    const auto document = makeDocument(take);
    const auto package = dir.path() / "parents" / "made" / "Demo.ostraline";
    document.write(urlOf(package)); // the parent folders are created
    fs::remove(take);
    // The document was not read again, so its mediaURL still names the deleted take. The save has
    // to find the movie under the same file name in the package that it is about to replace.
    document.write(urlOf(package)); // the second time by replacement
    EXPECT_EQ(readFile(package / "Media" / take.filename()), "the recording");
    EXPECT_EQ(OstralineDocument::read(urlOf(package)).project.name, "Demo");
    EXPECT_TRUE(stagingLeftIn(package.parent_path()).empty());
}

TEST(OstralineDocument, MovieOnAnotherFileSystemIsCopied) {
    std::error_code ec;
    // The form with an error code reports a missing path as false instead of throwing, so the test
    // is skipped there.
    if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm";
    TempDir other("/dev/shm");
    TempDir dir;
    struct stat a {
    }, b{};
    ::stat(other.path().c_str(), &a);
    ::stat(dir.path().c_str(), &b);
    // A hard link cannot cross file systems, which is what forces the copy. On a shared device the
    // movie could be linked and the copy would go untested.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
    const auto take = makeTake(other.path(), std::string(200000, 'x'));
    const auto package = dir.path() / "Demo.ostraline";
    makeDocument(take).write(urlOf(package));
    EXPECT_EQ(readFile(package / "Media" / take.filename()), std::string(200000, 'x'));
}

TEST(OstralineDocument, CacheDirectoryIsAFolderUrlInsideThePackage) {
    const auto url = OstralineDocument::cacheDirectory(Url::fromFilePath("/tmp/My Demo.ostraline"));
    // The trailing slash marks a folder. The URL is derived from the package's URL alone, so
    // nothing has to exist on disk.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Demo.ostraline/Cache/");
    EXPECT_EQ(OstralineDocument::fileExtension, "ostraline");
    EXPECT_EQ(OstralineDocument::currentFormatVersion, 3);
}

// A writer killed at any moment leaves either the previous package or the new one, complete.
TEST(OstralineDocument, AKilledSaveLeavesTheOldOrTheNewPackage) {
    // The two documents differ in name, events, movie name and movie bytes, so a package mixed
    // from both would fail at least one check below.
    TempDir dir;
    const auto package = dir.path() / "Demo.ostraline";
    auto first = makeDocument(makeTake(dir.path(), "first movie"), "First");
    auto second = makeDocument(makeTake(dir.path(), std::string(50000, 's')), "Second");
    second.setTelemetry({{1.5, InputEvent::Kind::scroll, {7, 7}}});
    first.write(urlOf(package));

    // How long one save takes here, to spread the kills over whole saves.
    const auto begin = std::chrono::steady_clock::now();
    // Alternating the documents makes each timed save a replacement with different content, as in
    // the child process.
    for (int i = 0; i < 4; ++i)
        (i % 2 ? first : second).write(urlOf(package));
    const auto perSave = (std::chrono::steady_clock::now() - begin) / 4;
    // The delay ranges from 0 to three average saves, with an upper bound of at least 200
    // microseconds. An average of 2 ms, for example, gives delays of up to 6000 microseconds.
    const auto spread =
        std::max<long long>(200, std::chrono::duration_cast<std::chrono::microseconds>(perSave).count() * 3);

    // The fixed seed repeats the same random sequence. The moments at which the kills land still
    // vary with the machine's timing.
    std::mt19937 random(12345);
    int seen[2] = {0, 0};
    int leftBehind = 0;
    const int trials = 100;
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two documents in turn until killed.
            for (int i = 0;; ++i) {
                // An exception must not escape, or the child would go on running the test program
                // as a second copy. _exit ends it without running the exit handlers inherited from
                // the parent.
                try {
                    (i % 2 ? first : second).write(urlOf(package));
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long long>(0, spread)(random)));
        ::kill(child, SIGKILL);
        // Waiting makes sure that the child has ended before the package is read, and keeps dead
        // children from piling up over the trials.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that failed on its own ends with code 3 and not by a signal, so a broken save
        // cannot pass for a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in trial " << trial;

        SCOPED_TRACE("trial " + std::to_string(trial));
        const auto read = OstralineDocument::read(urlOf(package));
        const bool isFirst = read.project.name == "First";
        ASSERT_TRUE(isFirst || read.project.name == "Second") << read.project.name;
        // The name decides which document is expected, and the events, movie name and movie bytes
        // must then all belong to that one.
        const auto& expected = isFirst ? first : second;
        EXPECT_EQ(read.telemetry(), expected.telemetry());
        EXPECT_EQ(read.project.source.mediaURL.lastPathComponent(),
                  expected.project.source.mediaURL.lastPathComponent());
        EXPECT_EQ(readFile(read.project.source.mediaURL.filePath()),
                  isFirst ? "first movie" : std::string(50000, 's'));
        ++seen[isFirst ? 0 : 1];

        // A killed save may leave its hidden staging folder; the next save into the folder removes it.
        const auto leftovers = stagingLeftIn(dir.path());
        // The child makes its saves one after another and each clears what an earlier one left, so
        // a kill can leave one folder at most.
        EXPECT_LE(leftovers.size(), 1u);
        leftBehind += leftovers.empty() ? 0 : 1;
        (trial % 2 ? first : second).write(urlOf(package));
        EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
    }
    // A failed ASSERT ends the test early, so reaching this line means that each trial found one
    // of the two packages. How they divide depends on timing and is only printed.
    EXPECT_EQ(seen[0] + seen[1], trials);
    std::cout << "[ info     ] old/new package found after a kill: " << seen[0] << " first, " << seen[1]
              << " second; " << leftBehind << " kills left a staging folder\n";
}

namespace {

// Renames as the file system makes them, except that every flag (the atomic exchange among them) is
// refused as a file system without it refuses it, and that the plain renames whose numbers (from 0)
// are listed fail.
class WithoutExchange : public PackageFiles {
public:
    // The numbers count over the object's whole life, so a new object is needed for each save. {1,
    // 2}, for example, lets rename 0 through and fails the next two.
    explicit WithoutExchange(std::set<int> failing = {})
        : failing_(std::move(failing)) {}
    int rename(const fs::path& from, const fs::path& to, unsigned flags) const override {
        // Errors are returned as errno values. Returning here leaves the counter alone, so refused
        // calls with flags do not shift the numbering of the plain ones.
        if (flags != 0) return EINVAL;
        // The counter advances even when the rename fails, so an attempt to put the old package
        // back has a number of its own.
        if (failing_.count(plainRenames_++) != 0) return EIO;
        return PackageFiles::rename(from, to, 0);
    }

private:
    std::set<int> failing_;
    // Mutable because rename is const in the interface but still has to count.
    mutable int plainRenames_ = 0;
};

} // namespace

// Without an exchange the old package is moved aside (rename 0), the new one in (rename 1), and the
// old one back (rename 2) if that fails.
TEST(OstralineDocument, SavingWithoutAnAtomicExchange) {
    TempDir dir;
    const auto package = dir.path() / "Demo.ostraline";
    const auto old = makeDocument(makeTake(dir.path(), "old movie"), "Old");
    const auto fresh = makeDocument(makeTake(dir.path(), "new movie"), "New");
    old.write(urlOf(package), WithoutExchange()); // to a new location: a plain rename
    EXPECT_EQ(OstralineDocument::read(urlOf(package)).project.name, "Old");

    const struct {
        const char* name;
        std::set<int> failing;
    } cases[] = {
        {"replaced", {}},
        {"the old package cannot be moved aside", {0}},
        {"the new package cannot be moved in: the old one is put back", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old package back by an ordinary save, so each case starts from the same state
        // whatever the one before it did.
        old.write(urlOf(package));
        std::optional<fs::filesystem_error> error;
        try {
            fresh.write(urlOf(package), WithoutExchange(c.failing));
        } catch (const fs::filesystem_error& e) {
            error = e;
        }
        const bool replaced = c.failing.empty();
        EXPECT_EQ(error.has_value(), !replaced);
        if (error) {
            // The error names the package the caller asked for, not a path inside the staging
            // folder.
            EXPECT_EQ(error->path1(), package);
        }
        const auto read = OstralineDocument::read(urlOf(package));
        EXPECT_EQ(read.project.name, replaced ? "New" : "Old");
        EXPECT_EQ(readFile(read.project.source.mediaURL.filePath()), replaced ? "new movie" : "old movie");
        EXPECT_EQ(read.telemetry(), (replaced ? fresh : old).telemetry());
        // This holds for the failed cases too: an ordinary failure cleans up after itself.
        EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
    }
}

TEST(OstralineDocument, APackageThatCannotBePutBackIsReportedKeptAndPutBackByALaterSave) {
    TempDir dir;
    const auto package = dir.path() / "Demo.ostraline";
    const auto other = dir.path() / "Other.ostraline";
    const auto old = makeDocument(makeTake(dir.path(), "old movie"), "Old");
    const auto fresh = makeDocument(makeTake(dir.path(), "new movie"), "New");
    old.write(urlOf(package));

    // Declared outside the try block because the remaining steps need the path taken from the
    // error.
    fs::path kept;
    try {
        // Rename 0 moves the old package aside, rename 1 fails to bring in the new one and rename
        // 2 fails to undo the first. Nothing is left at the package's name.
        fresh.write(urlOf(package), WithoutExchange({1, 2}));
        FAIL() << "saved";
    } catch (const fs::filesystem_error& e) {
        // The second path of the error says where the old package now lies. The message has to
        // repeat it, for callers that only show the text.
        kept = e.path2();
        EXPECT_EQ(e.path1(), package);
        EXPECT_NE(std::string(e.what()).find("kept at " + kept.string()), std::string::npos) << e.what();
    }
    // The user's package, whole, where the error says.
    EXPECT_FALSE(fs::exists(package));
    const auto keptDocument = OstralineDocument::read(urlOf(kept));
    EXPECT_EQ(keptDocument.project.name, "Old");
    EXPECT_EQ(readFile(keptDocument.project.source.mediaURL.filePath()), "old movie");

    // While something else has taken its name, a save into the folder leaves the kept copy alone.
    fs::create_directory(package);
    fresh.write(urlOf(other));
    EXPECT_TRUE(fs::exists(kept / "Document.json"));
    // Frees the name, which is all that stood in the way of the restore.
    fs::remove(package);

    // Then the next save into the folder puts it back at its name.
    fresh.write(urlOf(other));
    const auto restored = OstralineDocument::read(urlOf(package));
    EXPECT_EQ(restored.project.name, "Old");
    EXPECT_EQ(readFile(restored.project.source.mediaURL.filePath()), "old movie");
    EXPECT_EQ(restored.telemetry(), old.telemetry());
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
}

namespace {

// Runs something once, just before the save's first rename.
class BeforeTheFirstRename : public PackageFiles {
public:
    explicit BeforeTheFirstRename(std::function<void()> action)
        : action_(std::move(action)) {}
    int rename(const fs::path& from, const fs::path& to, unsigned flags) const override {
        // The exchange empties action_ before the call, so the action runs once even if it leads
        // back into this method.
        if (auto action = std::exchange(action_, nullptr)) action();
        return PackageFiles::rename(from, to, flags);
    }

private:
    mutable std::function<void()> action_;
};

} // namespace

TEST(OstralineDocument, ASaveLeavesTheStagingFolderOfARunningSaveAlone) {
    TempDir dir;
    const auto package = dir.path() / "Demo.ostraline";
    const auto document = makeDocument(makeTake(dir.path()), "Running");
    const auto other = makeDocument(makeTake(dir.path()), "Other");
    document.write(urlOf(package));

    std::vector<std::string> running;
    // The action runs while the outer save has its staging folder ready but not yet in place. A
    // whole second save into the same directory then clears leftovers, and it must tell this
    // folder from an abandoned one.
    const BeforeTheFirstRename files([&] {
        running = stagingLeftIn(dir.path());
        other.write(urlOf(dir.path() / "Other.ostraline"));
        // The same list as before means that the nested save removed its own staging folder and
        // kept the one still in use.
        EXPECT_EQ(stagingLeftIn(dir.path()), running);
    });
    document.write(urlOf(package), files);
    // One entry also proves that the action ran, since the list starts empty.
    EXPECT_EQ(running.size(), 1u);
    EXPECT_EQ(OstralineDocument::read(urlOf(package)).project.name, "Running");
    EXPECT_EQ(OstralineDocument::read(urlOf(dir.path() / "Other.ostraline")).project.name, "Other");
    EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
}

TEST(OstralineDocument, SavingNeverPlacesAMovieReachedThroughALink) {
    TempDir dir;
    const auto secret = dir.path() / "secret";
    writeFile(secret, "private key");
    const auto outside = dir.path() / "outside";

    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a finished package so that the movie's path leads through a symbolic link.
        void (*swap)(const fs::path& movie, const fs::path& secret, const fs::path& outside);
    } cases[] = {
        {"the movie swapped for a link to a file outside",
         [](const fs::path& movie, const fs::path& secret, const fs::path&) {
             fs::remove(movie);
             fs::create_symlink(secret, movie);
         }},
        {"the movie swapped for a link to the movie's own file",
         [](const fs::path& movie, const fs::path&, const fs::path& outside) {
             fs::create_directories(outside);
             // The link leads to the very file that was in the package, with the same bytes and
             // inode. It must still be refused, so what counts is that it is a link and not where
             // it leads.
             fs::rename(movie, outside / "moved.mov");
             fs::create_symlink(outside / "moved.mov", movie);
         }},
        {"the Media folder swapped for a link to a folder outside",
         [](const fs::path& movie, const fs::path& secret, const fs::path& outside) {
             fs::create_directories(outside);
             // The outside folder gets a file with the movie's name, so the path still leads to a
             // regular file and only the linked folder can cause the refusal.
             fs::copy_file(secret, outside / movie.filename(), fs::copy_options::overwrite_existing);
             // The real folder has to go first, because a link cannot be created at a name in use.
             fs::remove_all(movie.parent_path());
             fs::create_directory_symlink(outside, movie.parent_path());
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = dir.path() / ("Demo" + std::to_string(n) + ".ostraline");
        // The increment stands here so that both names of a case carry the same number and no case
        // reuses an earlier package.
        const auto elsewhere = dir.path() / ("Elsewhere" + std::to_string(n++) + ".ostraline");
        makeDocument(makeTake(dir.path())).write(urlOf(package));
        // Read before the swap, while the package is still whole, so the refusal has to come from
        // the save and not from opening.
        const auto document = OstralineDocument::read(urlOf(package));
        const auto movie = document.project.source.mediaURL.filePath();
        c.swap(movie, secret, outside);
        // Either the movie or its folder is now a link. Its target is recorded to show later that
        // the failed saves left it as it was.
        const auto swappedTo = fs::read_symlink(fs::is_symlink(movie) ? movie : movie.parent_path());

        // Covers saving over the package that holds the link and saving to a new location, since
        // the movie has to be refused in both.
        for (const auto& target : {package, elsewhere}) {
            const auto error = documentError([&] { document.write(urlOf(target)); });
            ASSERT_TRUE(error) << target;
            EXPECT_EQ(error->kind(), DocumentError::Kind::mediaMissing);
            EXPECT_EQ(error->path(), movie.string());
        }
        EXPECT_FALSE(fs::exists(elsewhere));
        EXPECT_EQ(fs::read_symlink(fs::is_symlink(movie) ? movie : movie.parent_path()), swappedTo);
        // A count of 1 shows that no hard link to the outside file was left in a package or a
        // staging folder.
        EXPECT_EQ(fs::hard_link_count(secret), 1u);
        EXPECT_TRUE(stagingLeftIn(dir.path()).empty());
        // Lets the next case create the folder afresh, without files from this one.
        fs::remove_all(outside);
    }

    // Links on the way to a take are fine: only the file itself, and any part of a package, must
    // not be one.
    fs::create_directories(dir.path() / "real");
    // The take itself will be a regular file and only the folder above it a link, which is allowed
    // for a movie outside a package.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    const auto take = makeTake(dir.path() / "linked", "through a linked folder");
    makeDocument(take).write(urlOf(dir.path() / "Linked.ostraline"));
    EXPECT_EQ(readFile(dir.path() / "Linked.ostraline" / "Media" / take.filename()),
              "through a linked folder");
}
