#pragma once
// What fills the canvas around the framed recording. Colours are texts such as "#101014" (eight
// digits add alpha), kept as stored; the frame layout reads them. Stored in JSON as an object
// with one key, the case name, holding the case's values.

#include "model/Json.hpp"
#include "model/Url.hpp"

#include <string>
#include <variant>
#include <vector>

namespace ostraline {

struct Background {
    struct Transparent {};
    struct Solid {
        std::string hex;
    };
    struct LinearGradient {
        std::string from;
        std::string to;
        double angle = 0; // degrees
    };
    struct MeshGradient {
        std::vector<std::string> stops;
    };
    struct Image {
        Url url;
    };
    struct BlurredSource {
        double radius = 0;
    };
    using Value = std::variant<Transparent, Solid, LinearGradient, MeshGradient, Image, BlurredSource>;

    Value value;

    static Background transparent() { return {Transparent{}}; }
    static Background solid(std::string hex) { return {Solid{std::move(hex)}}; }
    static Background linearGradient(std::string from, std::string to, double angle) {
        return {LinearGradient{std::move(from), std::move(to), angle}};
    }
    static Background meshGradient(std::vector<std::string> stops) {
        return {MeshGradient{std::move(stops)}};
    }
    static Background image(Url url) { return {Image{std::move(url)}}; }
    static Background blurredSource(double radius) { return {BlurredSource{radius}}; }

    // True for the transparent case only, whatever alpha a colour text holds.
    bool isTransparent() const { return std::holds_alternative<Transparent>(value); }

    static Background decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline
