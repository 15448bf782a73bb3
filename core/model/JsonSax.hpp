#pragma once
// What the model's event-driven JSON parsers share (the document-tree builder behind parseJson and
// the telemetry decoder): the coding path of the value being parsed, and the decoder error that a
// failure of the JSON library becomes. Internal to the model library.
#ifndef OSTRALINE_INSIDE_MODEL
#error "model/JsonSax.hpp is internal to ostraline::model"
#endif

#include "model/Json.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace ostraline::jsonsax {

// The path to the value being parsed: the current key of each open object, the index of the
// element being parsed in each open array.
class PathTracker {
public:
    void startContainer(bool array) { frames_.push_back(Frame{array, 0, {}}); }
    void endContainer() {
        frames_.pop_back();
        valueDone();
    }
    void key(const std::string& key) { frames_.back().key = key; }
    // A value (scalar or container) ended: the enclosing array moves on to its next index.
    void valueDone() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    std::size_t depth() const { return frames_.size(); }
    // The index of the element being parsed in the innermost array.
    std::size_t index() const { return frames_.back().index; }
    // The key being parsed in the innermost object.
    const std::string& currentKey() const { return frames_.back().key; }
    std::vector<std::string> path() const {
        std::vector<std::string> out;
        out.reserve(frames_.size());
        for (const auto& frame : frames_)
            out.push_back(frame.array ? "Index " + std::to_string(frame.index) : frame.key);
        return out;
    }

private:
    struct Frame {
        bool array;
        std::size_t index;
        std::string key;
    };
    std::vector<Frame> frames_;
};

// The decoder error for a failure the parser reports: malformed text is data corrupted at the root,
// as the whole text is; a number too large for a double is data corrupted at that number.
[[noreturn]] void throwParseFailure(const PathTracker& path, const std::string& token,
                                    const Json::exception& error);

} // namespace ostraline::jsonsax
