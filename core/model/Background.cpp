/*
 * Converts a background to and from a JSON object with one key that names the case. The position
 * of a name in caseNames ties everything together: decode switches on it, encode picks the name by
 * it, and it follows the order of the variant's alternatives. A new kind of background therefore
 * needs a name, a decode case and an encode branch with the same position.
 */
#include "model/Background.hpp"

#include "model/EnumText.hpp"

#include <array>

namespace ostraline {

namespace {

// Case names in declaration order, matching the alternatives of Background::Value.
constexpr std::array<std::string_view, 6> caseNames = {"transparent",  "solid", "linearGradient",
                                                       "meshGradient", "image", "blurredSource"};

// Depends on the template parameter, so the static_assert that uses it fails only when a type
// really reaches that branch. A plain false could be rejected by the compiler even if the branch
// were never used.
template <class> inline constexpr bool alwaysFalse = false;

} // namespace

Background Background::decode(const JsonReader& reader) {
    const auto [index, inner] = decodeOneKeyCase(reader, caseNames.data(), caseNames.size());
    switch (index) {
    // Transparent carries no values; asking for the keys only makes sure that an object is there.
    case 0:
        (void)inner.keys();
        return transparent();
    case 1:
        return solid(inner.decode<std::string>("hex"));
    case 2: {
        // Reading into locals first fixes the order of the keys. As arguments of the
        // linearGradient call they could be evaluated in any order, and so could the first error.
        auto from = inner.decode<std::string>("from");
        auto to = inner.decode<std::string>("to");
        const auto angle = inner.decode<double>("angle");
        return linearGradient(std::move(from), std::move(to), angle);
    }
    case 3:
        return meshGradient(inner.decode<std::vector<std::string>>("stops"));
    case 4:
        return image(inner.decode<Url>("_0"));
    // Stands for index 5, the last name in caseNames. A seventh name without its own case above
    // would also land here and be read as a blurred source.
    default:
        return blurredSource(inner.decode<double>("radius"));
    }
}

Json Background::encode() const {
    return std::visit(
        [](const auto& c) -> Json {
            using T = std::decay_t<decltype(c)>;
            Json inner = Json::object();
            if constexpr (std::is_same_v<T, Transparent>) {
                return encodeOneKeyCase(caseNames[0]);
            } else if constexpr (std::is_same_v<T, Solid>) {
                encodeField(inner, "hex", c.hex);
                return encodeOneKeyCase(caseNames[1], std::move(inner));
            } else if constexpr (std::is_same_v<T, LinearGradient>) {
                encodeField(inner, "from", c.from);
                encodeField(inner, "to", c.to);
                encodeField(inner, "angle", c.angle);
                return encodeOneKeyCase(caseNames[2], std::move(inner));
            } else if constexpr (std::is_same_v<T, MeshGradient>) {
                encodeField(inner, "stops", c.stops);
                return encodeOneKeyCase(caseNames[3], std::move(inner));
            } else if constexpr (std::is_same_v<T, Image>) {
                encodeField(inner, "_0", c.url);
                return encodeOneKeyCase(caseNames[4], std::move(inner));
            } else if constexpr (std::is_same_v<T, BlurredSource>) {
                encodeField(inner, "radius", c.radius);
                return encodeOneKeyCase(caseNames[5], std::move(inner));
            } else {
                static_assert(alwaysFalse<T>);
            }
        },
        value);
}

} // namespace ostraline
