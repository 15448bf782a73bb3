/*
 * Compiles and links a vertex and a fragment shader, then connects the program's samplers and
 * uniform blocks by name. The constructor stores id_ only after a successful link, so a
 * constructed object holds a usable program until it is moved from. Shader objects live only
 * during construction. Lookups hand a missing name back as -1, false or no value instead of
 * throwing, and uniformBlockLayout() asks the driver where each block member lies.
 */
#include "gpu/ShaderProgram.hpp"

#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"

#include <epoxy/gl.h>
#include <utility>

namespace ostraline {

namespace {

// GL counts the terminating null character in the log length, so it ends up in the string and is
// removed here with trailing newlines and spaces. A log of nothing else becomes empty, which lets
// the callers substitute their own text.
std::string trimmedLog(std::string log) {
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0' || log.back() == ' '))
        log.pop_back();
    return log;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    return trimmedLog(std::move(log));
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    return trimmedLog(std::move(log));
}

// The caller owns the returned shader and must delete it. On a failed compilation the shader is
// deleted here, after its log has been read.
GLuint compile(GLenum stage, std::string_view source, const char* stageName) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) throw GpuError(GpuError::Kind::noGpuDevice, std::string("cannot make a ") + stageName);
    const GLchar* text = source.data();
    // Passing the length explicitly means the source view need not end in a null character.
    const auto length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shaderLog(shader);
        glDeleteShader(shader);
        throw GpuError(GpuError::Kind::shaderCompilationFailed,
                       std::string(stageName) + ": " + (log.empty() ? "does not compile" : log));
    }
    return shader;
}

} // namespace

const ShaderProgram::BlockMember* ShaderProgram::BlockLayout::member(std::string_view name) const {
    for (const BlockMember& m : members)
        if (m.name == name) return &m;
    return nullptr;
}

ShaderProgram::ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource) {
    GpuContext::requireCurrent();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, "vertex shader");
    GLuint fragment = 0;
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, "fragment shader");
    } catch (...) {
        // No object owns the vertex shader yet, so it would leak if the fragment shader fails to
        // compile.
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A linked program keeps its own executable, so the shaders are not needed any more. Deleting
    // one that is still attached would only mark it for deletion, hence the detach. Doing this
    // before the link status is checked covers both outcomes.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = programLog(program);
        glDeleteProgram(program);
        throw GpuError(GpuError::Kind::shaderCompilationFailed,
                       "program: " + (log.empty() ? std::string("does not link") : log));
    }
    id_ = program;
}

ShaderProgram::~ShaderProgram() {
    if (id_ != 0) glDeleteProgram(id_);
}

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    if (this != &other) {
        if (id_ != 0) glDeleteProgram(id_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ShaderProgram::use() const {
    glUseProgram(id_);
}

int ShaderProgram::uniformLocation(std::string_view name) const {
    // GL expects a null-terminated name, which a string_view does not guarantee, so the name is
    // copied.
    const std::string text(name);
    return glGetUniformLocation(id_, text.c_str());
}

bool ShaderProgram::setSampler(std::string_view name, int unit) {
    const int location = uniformLocation(name);
    if (location < 0) return false;
    // glUniform1i writes to the program in use, so use() must come first. An unknown name has
    // returned by now and leaves the current program as it was.
    use();
    glUniform1i(location, unit);
    return true;
}

bool ShaderProgram::bindUniformBlock(std::string_view blockName, unsigned bindingPoint) {
    const std::string text(blockName);
    const GLuint index = glGetUniformBlockIndex(id_, text.c_str());
    if (index == GL_INVALID_INDEX) return false;
    // This call names the program itself, so the program need not be in use. The binding stays
    // part of the program's state.
    glUniformBlockBinding(id_, index, bindingPoint);
    return true;
}

std::optional<ShaderProgram::BlockLayout>
ShaderProgram::uniformBlockLayout(std::string_view blockName) const {
    const std::string text(blockName);
    const GLuint index = glGetUniformBlockIndex(id_, text.c_str());
    if (index == GL_INVALID_INDEX) return std::nullopt;

    BlockLayout layout;
    glGetActiveUniformBlockiv(id_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &layout.size);
    GLint count = 0;
    glGetActiveUniformBlockiv(id_, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    // The layout returned here has its size but no members.
    if (count <= 0) return layout;
    std::vector<GLint> indices(static_cast<std::size_t>(count));
    glGetActiveUniformBlockiv(id_, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
    // GL returns the indices as signed integers but takes them as unsigned ones in the queries
    // below.
    std::vector<GLuint> uniforms(indices.begin(), indices.end());

    // Each call fetches one property for all members in the order of uniforms, so the same
    // position in every result vector belongs to the same member.
    auto query = [&](GLenum what) {
        std::vector<GLint> values(uniforms.size());
        glGetActiveUniformsiv(id_, count, uniforms.data(), what, values.data());
        return values;
    };
    // An array is reported as one entry. In a std140 block, float values[4] gives arraySize 4 and
    // arrayStride 16, so element 2 starts at offset + 2 * 16 = offset + 32.
    const std::vector<GLint> offsets = query(GL_UNIFORM_OFFSET);
    const std::vector<GLint> arrayStrides = query(GL_UNIFORM_ARRAY_STRIDE);
    const std::vector<GLint> matrixStrides = query(GL_UNIFORM_MATRIX_STRIDE);
    const std::vector<GLint> sizes = query(GL_UNIFORM_SIZE);
    const std::vector<GLint> types = query(GL_UNIFORM_TYPE);

    GLint maxName = 0;
    glGetProgramiv(id_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxName);
    // The longest name length includes the null character, so every name fits. The buffer is
    // reused for each member.
    std::string name(static_cast<std::size_t>(maxName > 0 ? maxName : 1), '\0');
    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        GLsizei length = 0;
        glGetActiveUniformName(id_, uniforms[i], static_cast<GLsizei>(name.size()), &length, name.data());
        BlockMember member;
        // Only length characters are taken, which leaves out the null character and remains of a
        // longer earlier name.
        member.name.assign(name.data(), static_cast<std::size_t>(length));
        member.offset = offsets[i];
        member.arrayStride = arrayStrides[i];
        member.matrixStride = matrixStrides[i];
        member.arraySize = sizes[i];
        member.type = static_cast<unsigned>(types[i]);
        layout.members.push_back(std::move(member));
    }
    return layout;
}

} // namespace ostraline
