#include "media/AudioFileWriter.hpp"

#include "media/MediaError.hpp"

#include <algorithm>
#include <system_error>

namespace ostraline {

namespace {

std::filesystem::path replacing(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return path;
}

} // namespace

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path)
    : writer_(replacing(path), ContainerFormat::m4a) {
    track_ = writer_.addAudioTrack({sampleRate, channels, bitRate});
    writer_.start();
}

void AudioFileWriter::append(std::span<const float> samples) {
    writer_.appendAudio(track_, samples);
}

void AudioFileWriter::finish() {
    writer_.finish();
}

void AudioFileWriter::write(const std::filesystem::path& path, std::span<const float> samples,
                            std::stop_token stop) {
    constexpr std::size_t chunk = 16384;
    AudioFileWriter writer(path);
    for (std::size_t offset = 0; offset < samples.size(); offset += chunk) {
        if (stop.stop_requested()) throw MediaError::cancelledError();
        writer.append(samples.subspan(offset, std::min(chunk, samples.size() - offset)));
    }
    writer.finish();
}

} // namespace ostraline
