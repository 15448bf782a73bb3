#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostraline {

/// A GL program linked at run time from GLSL source text: one vertex and one fragment shader
/// (`#version 330 core`). Compile and link failures carry the driver's log as the error text.
///
/// Context and thread: made in, used in and destroyed in the GL context current on the calling thread.
/// `use()` and the setters leave the program in use. Move-only.
class ShaderProgram {
public:
    /// One member of a uniform block as the driver laid it out; `offset` and the strides are in bytes
    /// (stride 0: not an array / not a matrix), `arraySize` is 1 for a plain member.
    struct BlockMember {
        std::string name; ///< as GL names it: "canvasSize", "tiltInverse", "values[0]" for an array
        int offset = 0;
        int arrayStride = 0;
        int matrixStride = 0;
        int arraySize = 1;
        unsigned type = 0; ///< the GL type enumerator, e.g. GL_FLOAT_VEC2
        bool operator==(const BlockMember&) const = default;
    };

    /// A uniform block's size and members, in the driver's order of member indices.
    struct BlockLayout {
        int size = 0; ///< GL_UNIFORM_BLOCK_DATA_SIZE, bytes
        std::vector<BlockMember> members;
        /// The member named `name` (GL's spelling), or none.
        const BlockMember* member(std::string_view name) const;
    };

    /// Compiles both stages and links them. Throws `GpuError`: noGpuDevice without a current context;
    /// shaderCompilationFailed with "vertex shader: " or "fragment shader: " and the compiler's log, or
    /// "program: " and the linker's log.
    ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource);
    ~ShaderProgram();
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    /// Makes the program the current one (glUseProgram).
    void use() const;

    /// The location of a plain uniform, or −1 when the program has no active uniform of that name.
    int uniformLocation(std::string_view name) const;

    /// Points the sampler uniform `name` at texture unit `unit`. Returns false when the program has no
    /// active uniform of that name (an unused sampler is optimised away).
    bool setSampler(std::string_view name, int unit);

    /// Binds the uniform block `blockName` to binding point `bindingPoint`, where a `UniformBuffer`
    /// is bound. Returns false when the program has no such block.
    bool bindUniformBlock(std::string_view blockName, unsigned bindingPoint);

    /// The driver's layout of the uniform block `blockName`, or none when the program has no such block.
    /// A `std140` block reports every member, used or not.
    std::optional<BlockLayout> uniformBlockLayout(std::string_view blockName) const;

    unsigned id() const noexcept { return id_; }

private:
    unsigned id_ = 0;
};

} // namespace ostraline
