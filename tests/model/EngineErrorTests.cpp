/*
 * Pins the exact line that each engine error prints and the parts it keeps for callers. The error
 * tables go through one shared check, which compares the texts and also demands that no kind of
 * the error type is left out. Cancellation is tested apart, because it must not be caught as an
 * engine error.
 */
#include "model/EngineError.hpp"
#include "model/EnumCases.hpp"
#include "model/Json.hpp"
#include "model/OperationCancelled.hpp"
#include "model/OstralineDocument.hpp"
#include "model/Url.hpp"

#include <gtest/gtest.h>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostraline {
namespace {

// Checks every line and that the table names each kind of the error at least once.
template <class E> void expectLines(const std::vector<std::pair<E, std::string>>& lines) {
    // A set, so a kind may have several lines, as mediaMissing does below, and still counts once.
    std::set<typename E::Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_EQ(error.what(), line);
        kinds.insert(error.kind());
    }
    // Fails when a kind is added to the enum and its table is not extended.
    EXPECT_EQ(kinds.size(), allCases<typename E::Kind>().size()) << "a kind without its line";
}

TEST(EngineErrors, DecodingErrorsEndWithTheirPath) {
    using E = DecodingError;
    // The line is the kind, the description and then the path joined with dots. List positions are
    // path parts of their own, such as "Index 2". With an empty path the "(at ...)" ending is
    // dropped.
    expectLines<E>({
        {E(E::Kind::typeMismatch, {"project", "name"}, "Expected to decode String but found number instead."),
         "typeMismatch: Expected to decode String but found number instead. (at project.name)"},
        {E(E::Kind::keyNotFound, {"project", "source", "duration"},
           "No value associated with key \"duration\"."),
         "keyNotFound: No value associated with key \"duration\". (at project.source.duration)"},
        {E(E::Kind::valueNotFound, {"project", "captions", "cues", "Index 2", "text"},
           "Expected String value but found null instead."),
         "valueNotFound: Expected String value but found null instead. (at project.captions.cues.Index "
         "2.text)"},
        {E(E::Kind::dataCorrupted, {}, "The given data was not valid JSON."),
         "dataCorrupted: The given data was not valid JSON."},
    });
    // The parts stay apart for callers that want them.
    const E error(E::Kind::keyNotFound, {"project", "id"}, "No value associated with key \"id\".");
    EXPECT_EQ(error.codingPathText(), "project.id");
    EXPECT_EQ(error.debugDescription(), "No value associated with key \"id\".");
    EXPECT_EQ(error.kindName(), "keyNotFound");
}

TEST(EngineErrors, EncodingAndDocumentErrors) {
    expectLines<EncodingError>({
        {EncodingError(EncodingError::Kind::invalidValue,
                       "Unable to encode duration: the number is not finite."),
         "invalidValue: Unable to encode duration: the number is not finite."},
    });

    using D = OstralineDocument::DocumentError;
    const Url web = *Url::parse("https://example.com/Demo.ostraline");
    // A file URL prints as its plain path, with the space unescaped, while a web URL prints in
    // full. An empty media path leaves out the colon as well.
    expectLines<D>({
        {D::notAPackage(Url::fromFilePath("/home/ada/Demo one.ostraline")),
         "notAPackage: /home/ada/Demo one.ostraline"},
        {D::notAPackage(web), "notAPackage: https://example.com/Demo.ostraline"},
        {D::unsupportedFormatVersion(4), "unsupportedFormatVersion: 4"},
        {D::mediaMissing("Media/take.mov"), "mediaMissing: Media/take.mov"},
        {D::mediaMissing(""), "mediaMissing"},
    });
    EXPECT_EQ(D::notAPackage(web).url(), web);
    EXPECT_EQ(D::unsupportedFormatVersion(4).version(), 4);
    EXPECT_EQ(D::mediaMissing("Media/take.mov").path(), "Media/take.mov");
}

// A stop is no component's failure: code that turns engine errors into its own lets it pass.
TEST(EngineErrors, CancellationIsItsOwnType) {
    std::stop_source stop;
    // A token without a stop request lets the work go on.
    EXPECT_NO_THROW(throwIfCancelled(stop.get_token()));
    stop.request_stop();
    // Without this flag the test would also pass if nothing were thrown.
    bool passedThrough = false;
    try {
        // The inner handler would take the cancellation if its type derived from the engine
        // errors' base; it has to reach the outer one.
        try {
            throwIfCancelled(stop.get_token());
        } catch (const EngineErrorBase&) {
            ADD_FAILURE() << "a cancellation was taken for an error";
        }
    } catch (const OperationCancelled& cancelled) {
        passedThrough = true;
        EXPECT_STREQ(cancelled.what(), "cancelled");
    }
    EXPECT_TRUE(passedThrough);
}

} // namespace
} // namespace ostraline
