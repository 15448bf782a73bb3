#pragma once
// Which document a waiting task works for, and which of its runs is the newest. A task takes the tag
// of the open document and a run number when it starts, and writes its result only while it is the
// newest run of its kind and the open document still carries the same tag: silences or captions of
// one recording never land in another project (after an open, a new recording or a replacement),
// and a slower, older result never overwrites a newer one. A dropped result reports nothing.
//
// Plain values; the session's own, on the GUI thread.

#include "model/OstralineDocument.hpp"
#include "model/Url.hpp"
#include "model/Uuid.hpp"

#include <cstdint>
#include <optional>

namespace ostraline {

struct DocumentTag {
    Uuid projectId;
    // The recorded movie the project edits: a replacement keeps the project and changes this.
    Url media;

    static DocumentTag of(const OstralineDocument& document) {
        return {document.project.id, document.project.source.mediaURL};
    }
    friend bool operator==(const DocumentTag&, const DocumentTag&) = default;
};

// Numbers the runs of one kind of task; the document each newest run works for.
class RunSequence {
public:
    using Run = std::uint64_t;

    // Starts a run for the document with this tag (none: a step that found no document).
    Run next(std::optional<DocumentTag> tag = std::nullopt) {
        latestTag_ = std::move(tag);
        return ++latest_;
    }
    bool isLatest(Run run) const { return run == latest_; }
    // Whether the newest run works for this document.
    bool latestIsFor(const std::optional<DocumentTag>& tag) const { return tag && latestTag_ == tag; }

private:
    Run latest_ = 0;
    std::optional<DocumentTag> latestTag_;
};

} // namespace ostraline
