/*
 * Builds a recording and carries it to and from JSON. decode() reads the fields into locals,
 * passes them to the constructor and then sets the two captured flags, which the constructor does
 * not take; encode() writes the same keys back.
 */
#include "model/Recording.hpp"

namespace ostraline {

Recording::Recording(Url mediaURL, Size size, double frameRate, double duration,
                     std::vector<InputEvent> inputEvents)
    : mediaURL(std::move(mediaURL))
    , size(size)
    , frameRate(frameRate)
    , duration(duration)
    , inputEvents(std::move(inputEvents)) {}

Recording Recording::decode(const JsonReader& reader) {
    // One key after the other, so that the first problem in field order is the one reported.
    auto mediaURL = reader.decode<Url>("mediaURL");
    const auto size = reader.decode<Size>("size");
    const auto frameRate = reader.decode<double>("frameRate");
    const auto duration = reader.decode<double>("duration");
    auto events = reader.decodeOr<std::vector<InputEvent>>("inputEvents", {});
    Recording out(std::move(mediaURL), size, frameRate, duration, std::move(events));
    out.capturedMicrophone = reader.decodeOr<bool>("capturedMicrophone", false);
    // The fallback differs from the member's initial false. encode() writes the flag even when it
    // is false, so a recording without system audio does not come back as true.
    out.capturedSystemAudio = reader.decodeOr<bool>("capturedSystemAudio", true);
    return out;
}

Json Recording::encode() const {
    Json out = Json::object();
    encodeField(out, "mediaURL", mediaURL);
    encodeField(out, "size", size);
    encodeField(out, "frameRate", frameRate);
    encodeField(out, "duration", duration);
    encodeField(out, "inputEvents", inputEvents);
    encodeField(out, "capturedMicrophone", capturedMicrophone);
    encodeField(out, "capturedSystemAudio", capturedSystemAudio);
    return out;
}

} // namespace ostraline
