/*
 * Reads, writes and hashes a project's audio settings, and tells when they leave the sound
 * untouched. AudioSettings hands its nested SilenceTrim and optional MusicBed on whole, and each
 * of these reads, writes and hashes its own fields. Every field is listed by hand in decode,
 * encode and the hash, so a new one has to be added to all three. The key texts in decode and
 * encode have to stay the same for saved settings to read back.
 */
#include "model/AudioSettings.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

SilenceTrim SilenceTrim::decode(const JsonReader& reader) {
    SilenceTrim out;
    out.isEnabled = reader.decode<bool>("isEnabled");
    out.threshold = reader.decode<double>("threshold");
    out.minimumSilence = reader.decode<double>("minimumSilence");
    out.padding = reader.decode<double>("padding");
    return out;
}

Json SilenceTrim::encode() const {
    Json out = Json::object();
    encodeField(out, "isEnabled", isEnabled);
    encodeField(out, "threshold", threshold);
    encodeField(out, "minimumSilence", minimumSilence);
    encodeField(out, "padding", padding);
    return out;
}

MusicBed MusicBed::decode(const JsonReader& reader) {
    MusicBed out;
    out.url = reader.decode<Url>("url");
    out.name = reader.decode<std::string>("name");
    out.gain = reader.decode<double>("gain");
    out.fadeIn = reader.decode<double>("fadeIn");
    out.fadeOut = reader.decode<double>("fadeOut");
    out.loops = reader.decode<bool>("loops");
    out.duckUnderVoice = reader.decode<double>("duckUnderVoice");
    out.startOffset = reader.decode<double>("startOffset");
    return out;
}

Json MusicBed::encode() const {
    Json out = Json::object();
    encodeField(out, "url", url);
    encodeField(out, "name", name);
    encodeField(out, "gain", gain);
    encodeField(out, "fadeIn", fadeIn);
    encodeField(out, "fadeOut", fadeOut);
    encodeField(out, "loops", loops);
    encodeField(out, "duckUnderVoice", duckUnderVoice);
    encodeField(out, "startOffset", startOffset);
    return out;
}

// Looks only at the switches and levels listed. noiseReduction, presence, compression and
// clickGain take no part, so a value in one of them alone still gives true. A music bed counts by
// being there, even with gain 0, and silence trimming by its switch, whatever its lengths are. A
// default-made AudioSettings gives false, because its two gains are 0 and not 1.
bool AudioSettings::isPassthrough() const {
    return !enhanceVoice && ducking == 0 && !clickSounds && !normalize && systemGain == 1 && voiceGain == 1 &&
           !silence.isEnabled && !music;
}

AudioSettings AudioSettings::decode(const JsonReader& reader) {
    AudioSettings out;
    out.systemGain = reader.decode<double>("systemGain");
    out.voiceGain = reader.decode<double>("voiceGain");
    out.enhanceVoice = reader.decode<bool>("enhanceVoice");
    out.noiseReduction = reader.decode<double>("noiseReduction");
    out.presence = reader.decode<double>("presence");
    out.compression = reader.decode<double>("compression");
    out.ducking = reader.decode<double>("ducking");
    out.clickSounds = reader.decode<bool>("clickSounds");
    out.clickGain = reader.decode<double>("clickGain");
    out.normalize = reader.decode<bool>("normalize");
    out.silence = reader.decode<SilenceTrim>("silence");
    out.music = reader.decodeIfPresent<MusicBed>("music");
    return out;
}

Json AudioSettings::encode() const {
    Json out = Json::object();
    encodeField(out, "systemGain", systemGain);
    encodeField(out, "voiceGain", voiceGain);
    encodeField(out, "enhanceVoice", enhanceVoice);
    encodeField(out, "noiseReduction", noiseReduction);
    encodeField(out, "presence", presence);
    encodeField(out, "compression", compression);
    encodeField(out, "ducking", ducking);
    encodeField(out, "clickSounds", clickSounds);
    encodeField(out, "clickGain", clickGain);
    encodeField(out, "normalize", normalize);
    encodeField(out, "silence", silence);
    // With no music the key is not written, and decodeIfPresent turns the missing key back into an
    // empty optional, so the absence survives a round trip.
    encodeField(out, "music", music);
    return out;
}

} // namespace ostraline

// Covers the same four fields that operator== compares. A field that equality ignored must not be
// added here, since equal values have to give equal hashes.
std::size_t std::hash<ostraline::SilenceTrim>::operator()(const ostraline::SilenceTrim& t) const noexcept {
    return ostraline::hashValues(t.isEnabled, t.threshold, t.minimumSilence, t.padding);
}

std::size_t std::hash<ostraline::MusicBed>::operator()(const ostraline::MusicBed& b) const noexcept {
    return ostraline::hashValues(b.url, b.name, b.gain, b.fadeIn, b.fadeOut, b.loops, b.duckUnderVoice,
                                 b.startOffset);
}

std::size_t
std::hash<ostraline::AudioSettings>::operator()(const ostraline::AudioSettings& s) const noexcept {
    return ostraline::hashValues(s.systemGain, s.voiceGain, s.enhanceVoice, s.noiseReduction, s.presence,
                                 s.compression, s.ducking, s.clickSounds, s.clickGain, s.normalize, s.silence,
                                 s.music);
}
