#pragma once
// The one shape of the engine's errors. Each component's error is an EngineError<Kind>: a kind whose
// case names come from its EnumCases table, an optional detail text (the underlying system's own
// description, or what the failure concerns) and what(), one line for people: the case name, then
// ": " and the detail when there is one, for example "writerFailed: cannot add video input". The
// application shows that line as it stands, so a detail reads as a phrase, not as code.
//
// A component's error, in full:
//   enum class GpuErrorKind { noGpuDevice, ... };
//   template <> struct EnumCases<GpuErrorKind> { ... };   // the name of each case, written once
//   class GpuError : public EngineError<GpuErrorKind> { public: using EngineError::EngineError; };
//
// `catch (const EngineErrorBase&)` catches any component's error. A stop token that stops work is
// not an error of any component: see OperationCancelled.

#include "model/EnumCases.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ostraline {

class EngineErrorBase : public std::exception {
public:
    // The kind's case name, e.g. "writerFailed".
    std::string_view kindName() const noexcept { return kindName_; }
    // Empty when the kind says it all.
    const std::string& detail() const noexcept { return detail_; }
    // "<kind name>" or "<kind name>: <detail>".
    const char* what() const noexcept override { return what_.c_str(); }

protected:
    EngineErrorBase(std::string_view kindName, std::string detail);

private:
    std::string_view kindName_; // points into the kind's static case table
    std::string detail_;
    std::string what_;
};

template <class K> class EngineError : public EngineErrorBase {
    static_assert(IsNamedEnum<K>::value, "give the kind an EnumCases table before the error type");
    static_assert(casesInDeclarationOrder<K>(), "the kind's EnumCases table must list every case in order");

public:
    using Kind = K;

    explicit EngineError(Kind kind, std::string detail = {})
        : EngineErrorBase(rawValue(kind), std::move(detail))
        , kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

    // Same kind and same detail.
    friend bool operator==(const EngineError& a, const EngineError& b) {
        return a.kind_ == b.kind_ && a.detail() == b.detail();
    }

private:
    Kind kind_;
};

} // namespace ostraline
