#pragma once
// The take the application benchmarks play and mix, made at run time with the ffmpeg tool.

#include "BenchSupport.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ostraline::bench {

// What the take's two audio tracks hold: steady tones (system audio 440 Hz, microphone 660 Hz), or
// sound closer to a recording's, as the mix benchmark makes it (a swelling noise for system audio,
// bursts of noise about 2 s of every 3 for the voice); the processing costs differ with the content.
enum class TakeSound { tones, speechLike };

// A take as the recorder writes it: a minute of a moving picture over a plain screen, repeated to
// ten minutes without re-encoding, H.264 "superfast" with a keyframe a second, fragmented, system
// audio and microphone.
inline std::filesystem::path makeRecorderTake(const std::filesystem::path& work,
                                              TakeSound sound = TakeSound::tones) {
    const auto minute = work / "minute.mov";
    const auto take = work / "take.mov";
    std::vector<std::string> arguments = {
        "ffmpeg",
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "color=c=0x303040:s=1920x1080:r=60:d=60[bg];testsrc2=s=320x180:r=60:d=60[fg];"
        "[bg][fg]overlay=x='mod(t*100,1600)':y=400"};
    if (sound == TakeSound::tones) {
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i", "sine=f=440:d=60:r=48000", "-f", "lavfi", "-i",
                          "sine=f=660:d=60:r=48000", "-map", "0:v", "-map", "1:a", "-map", "2:a"});
    } else {
        arguments.insert(arguments.end(),
                         {"-f", "lavfi", "-i",
                          "anoisesrc=sample_rate=48000:color=pink:amplitude=0.2:duration=60", "-f", "lavfi",
                          "-i", "anoisesrc=sample_rate=48000:color=brown:amplitude=0.5:seed=7:duration=60",
                          "-filter_complex",
                          "[1:a]volume='0.6+0.4*sin(2*PI*t/7)':eval=frame[s];"
                          "[2:a]volume='lt(mod(t\\,3)\\,2)':eval=frame[v]",
                          "-map", "0:v", "-map", "[s]", "-map", "[v]"});
    }
    arguments.insert(arguments.end(),
                     {"-c:v", "libx264", "-preset", "superfast", "-g", "60", "-c:a", "aac", minute.string()});
    runTool(arguments);
    const auto list = work / "list.txt";
    {
        std::FILE* file = std::fopen(list.c_str(), "w");
        for (int i = 0; i < 10; ++i)
            std::fprintf(file, "file '%s'\n", minute.c_str());
        std::fclose(file);
    }
    runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
             list.string(), "-map", "0", "-c", "copy", "-movflags",
             "frag_keyframe+empty_moov+delay_moov+default_base_moof", take.string()});
    return take;
}

} // namespace ostraline::bench
