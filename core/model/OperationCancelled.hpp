#pragma once
// The one way the engine says that work stopped because its caller asked: every long operation that
// takes a std::stop_token throws OperationCancelled once it sees the stop requested, whichever layer
// notices it (a media reader between packets, the audio writer while it encodes, the exporter between
// frames, the transcriber between pieces of audio). Anything such an operation made on the way
// (a partial file, a temporary mix) is removed before it is thrown, as each operation's header says.
//
// It is not a failure: it derives from no component's error (EngineErrorBase), so a caller that
// turns MediaError into its own error lets it pass untouched, and only the code that owns the stop
// source needs to recognise it:
//   try { ... } catch (const OperationCancelled&) { /* the user's stop: show nothing */ }
// From a std::exception_ptr: rethrow it and catch OperationCancelled before std::exception.
// what() is "cancelled".

#include <exception>
#include <stop_token>

namespace ostraline {

class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Throws OperationCancelled when a stop has been requested on `stop`.
inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw OperationCancelled();
}

} // namespace ostraline
