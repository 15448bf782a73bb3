/*
 * Normalises removed ranges once, then answers every time conversion by walking that list. The
 * constructor leaves removals_ sorted, with a gap between neighbours and inside the duration, and
 * the other methods rely on this without checking it again. outputTimeForSource() is the base for
 * carrying beats, words and events over; keptRanges() serves the way back.
 */
#include "model/TimeMap.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace ostraline {

TimeMap::TimeMap(std::vector<TimeRange> removals, double sourceDuration)
    : sourceDuration_(sourceDuration >= 0 ? sourceDuration : 0.0) {
    const double d = sourceDuration_;
    std::vector<TimeRange> kept;
    kept.reserve(removals.size());
    for (const auto& r : removals) {
        // A range wholly outside turns inside out here and fails the next test: with a duration of
        // 10, 12-15 becomes 12-10. A NaN bound fails it as well.
        const TimeRange clamped{std::max(r.lowerBound, 0.0), std::min(r.upperBound, d)};
        if (clamped.lowerBound < clamped.upperBound) kept.push_back(clamped);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.lowerBound < b.lowerBound; });
    // In order of start, a range can only meet the last one stored, so one comparison is enough:
    // 1-3, 2-5 and 5-6 end as 1-6. The max keeps the longer end when a range lies inside the one
    // before.
    for (const auto& r : kept) {
        // Overlapping or touching ranges merge.
        if (!removals_.empty() && r.lowerBound <= removals_.back().upperBound)
            removals_.back().upperBound = std::max(removals_.back().upperBound, r.upperBound);
        else
            removals_.push_back(r);
    }
}

TimeMap TimeMap::identity(double sourceDuration) {
    return TimeMap({}, sourceDuration);
}

double TimeMap::removedDuration() const {
    double sum = 0;
    for (const auto& r : removals_)
        sum += r.length();
    return sum;
}

double TimeMap::outputDuration() const {
    // The max catches a rounding remainder below 0 when nearly everything is removed.
    return std::max(0.0, sourceDuration_ - removedDuration());
}

std::vector<TimeRange> TimeMap::keptRanges() const {
    std::vector<TimeRange> out;
    double cursor = 0;
    for (const auto& r : removals_) {
        // Skips the empty piece before a removal that starts at 0. With a duration of 10, removals
        // 0-1 and 4-6 leave 1-4 and 6-10.
        if (cursor < r.lowerBound) out.push_back({cursor, r.lowerBound});
        cursor = r.upperBound;
    }
    if (cursor < sourceDuration_) out.push_back({cursor, sourceDuration_});
    return out;
}

bool TimeMap::isRemoved(double t) const {
    return std::any_of(removals_.begin(), removals_.end(), [t](const TimeRange& r) { return r.contains(t); });
}

// Adds up the removals that end by t and stops at the first that does not. With removals 2-4 and
// 6-7, source 5 gives 5 - 2 = 3, and 6.5, inside the second, gives 6 - 2 = 4. Times outside the
// recording count as its nearest end.
double TimeMap::outputTimeForSource(double t) const {
    const double c = std::clamp(t, 0.0, sourceDuration_);
    double removedBefore = 0;
    for (const auto& r : removals_) {
        if (r.upperBound <= c) {
            removedBefore += r.length();
            continue;
        }
        // Inside a removal: the instant at which it was cut out.
        return (r.lowerBound <= c ? r.lowerBound : c) - removedBefore;
    }
    return c - removedBefore;
}

// Uses up the output time range by range. With 2-4 removed from 10 s, output 2 still fits in 0-2
// and gives 2; output 3 leaves 1 for the range from 4 and gives 5.
double TimeMap::sourceTimeForOutput(double t) const {
    double c = std::clamp(t, 0.0, outputDuration());
    for (const auto& kept : keptRanges()) {
        // "At most" puts a cut point at the end of the range before the cut.
        if (c <= kept.length()) return kept.lowerBound + c;
        c -= kept.length();
    }
    // Reached when nothing is kept, or when rounding leaves a remainder after the last range.
    return sourceDuration_;
}

std::optional<ZoomBeat> TimeMap::apply(const ZoomBeat& beat) const {
    const double s = outputTimeForSource(beat.start);
    const double e = outputTimeForSource(beat.end);
    // Written as a negation so that a NaN length is dropped too. A beat 1-5 over a removal 2-4
    // becomes 1-3 and is judged by that length of 2.
    if (!(e - s >= ZoomBeat::minimumDuration)) return std::nullopt;
    auto out = beat;
    out.start = s;
    out.end = e;
    return out;
}

CameraTrack TimeMap::apply(const CameraTrack& track) const {
    std::vector<ZoomBeat> beats;
    for (const auto& beat : track.beats)
        if (auto carried = apply(beat)) beats.push_back(*carried);
    return {std::move(beats), track.style};
}

std::optional<CaptionTrack::Cue> TimeMap::apply(const CaptionTrack::Cue& cue) const {
    constexpr double shortestWord = 0.05;
    std::vector<CaptionTrack::Word> words;
    for (const auto& w : cue.words) {
        if (isRemoved((w.start + w.end) * 0.5)) continue;
        const double s = outputTimeForSource(w.start);
        // Keeps a word from shrinking to almost nothing at a cut: with 2-4 removed, a word
        // 3.98-4.03 maps to 2-2.03 and is stretched to 2.05.
        const double e = std::max(outputTimeForSource(w.end), s + shortestWord);
        words.emplace_back(w.text, s, e, w.confidence);
    }
    if (words.empty()) return std::nullopt;
    return CaptionTrack::Cue(cue.id, std::move(words));
}

CaptionTrack TimeMap::apply(const CaptionTrack& track) const {
    std::vector<CaptionTrack::Cue> cues;
    for (const auto& cue : track.cues)
        if (auto carried = apply(cue)) cues.push_back(std::move(*carried));
    return {std::move(cues), track.style, track.isEnabled};
}

// Expects the events in time order. With 2-4 removed, events at 2.5, 3 and 5 become a move at 2,
// to where the event at 3 was, and the last event at 3.
std::vector<InputEvent> TimeMap::apply(const std::vector<InputEvent>& events) const {
    std::vector<InputEvent> out;
    // Enough room for the carried moves as well, since each stands for at least one dropped event.
    out.reserve(events.size());
    // The pointer's place is carried over a removal: where the last event removed with it left the
    // pointer becomes a move at the removal's end. Without it the pointer drawn after a cut stays
    // where it was before the cut until it next moves.
    std::optional<std::pair<const TimeRange*, Point>> leftInside;
    const auto carryOver = [&] {
        if (leftInside)
            out.push_back({outputTimeForSource(leftInside->first->upperBound), InputEvent::Kind::move,
                           leftInside->second});
        leftInside.reset();
    };
    for (const auto& event : events) {
        const auto removal = std::find_if(removals_.begin(), removals_.end(),
                                          [&](const TimeRange& r) { return r.contains(event.time); });
        if (removal != removals_.end()) {
            // Events can pass from one removal straight into the next with none kept between them;
            // the first removal's move must go out before it is overwritten.
            if (leftInside && leftInside->first != &*removal) carryOver();
            leftInside = {&*removal, event.location};
            continue;
        }
        // Before the event itself, so that the output stays in time order.
        carryOver();
        auto carried = event;
        carried.time = outputTimeForSource(event.time);
        out.push_back(carried);
    }
    // For events that end inside a removal, where no later event triggers the move.
    carryOver();
    return out;
}

TimeMap TimeMap::decode(const JsonReader& reader) {
    std::vector<TimeRange> removals;
    for (const auto& element : reader.at("removals").elements())
        removals.push_back({element.decode<double>("start"), element.decode<double>("end")});
    return TimeMap(std::move(removals), reader.decode<double>("sourceDuration"));
}

// Writes the normalised ranges, not the list first passed in; the constructor has nothing left to
// merge when they are read back.
Json TimeMap::encode() const {
    Json removals = Json::array();
    for (const auto& r : removals_) {
        Json item = Json::object();
        encodeField(item, "start", r.lowerBound);
        encodeField(item, "end", r.upperBound);
        removals.push_back(std::move(item));
    }
    Json out = Json::object();
    out["removals"] = std::move(removals);
    encodeField(out, "sourceDuration", sourceDuration_);
    return out;
}

} // namespace ostraline
