#pragma once
// One recognised word as the recogniser delivers it, before it becomes a caption word.

#include <string>

namespace ostraline {

struct RecognitionSegment {
    std::string substring; // the word's text as recognised
    double timestamp = 0;  // seconds from the beginning of the file
    double duration = 0;   // seconds
    double confidence = 0; // 0 to 1
};

} // namespace ostraline
