#pragma once
#ifndef OSTRALINE_INSIDE_GPU
#error "gpu/PixelStoreGuard.hpp is internal to ostraline::gpu"
#endif

#include <epoxy/gl.h>

namespace ostraline {

// Internal to the GL layer. A transfer changes the pixel buffer binding, the pixel-store parameters and
// the object it reads from or writes to; this guard puts them back, so that a context shared with other
// code (the preview's) sees no change from our transfers. In between it sets the parameters to GL's
// defaults, so that what other code left behind cannot skew our rows.

enum class PixelDirection {
    pack,   ///< Reading back: the read framebuffer, the pixel-pack buffer and the pack parameters.
    unpack, ///< Uploading: the active unit's 2-D texture, the pixel-unpack buffer and the unpack parameters.
};

class PixelStoreGuard {
public:
    explicit PixelStoreGuard(PixelDirection direction)
        : direction_(direction)
        , names_(namesFor(direction)) {
        glGetIntegerv(names_.objectBinding, &object_);
        glGetIntegerv(names_.bufferBinding, &buffer_);
        glGetIntegerv(names_.alignment, &alignment_);
        glGetIntegerv(names_.rowLength, &rowLength_);
        glGetIntegerv(names_.skipRows, &skipRows_);
        glGetIntegerv(names_.skipPixels, &skipPixels_);
        glPixelStorei(names_.alignment, 4);
        glPixelStorei(names_.rowLength, 0);
        glPixelStorei(names_.skipRows, 0);
        glPixelStorei(names_.skipPixels, 0);
    }
    ~PixelStoreGuard() {
        if (direction_ == PixelDirection::pack)
            glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(object_));
        else
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(object_));
        glBindBuffer(names_.bufferTarget, static_cast<GLuint>(buffer_));
        glPixelStorei(names_.alignment, alignment_);
        glPixelStorei(names_.rowLength, rowLength_);
        glPixelStorei(names_.skipRows, skipRows_);
        glPixelStorei(names_.skipPixels, skipPixels_);
    }
    PixelStoreGuard(const PixelStoreGuard&) = delete;
    PixelStoreGuard& operator=(const PixelStoreGuard&) = delete;

private:
    struct Names {
        GLenum objectBinding;
        GLenum bufferBinding;
        GLenum bufferTarget;
        GLenum alignment;
        GLenum rowLength;
        GLenum skipRows;
        GLenum skipPixels;
    };

    static Names namesFor(PixelDirection direction) {
        if (direction == PixelDirection::pack)
            return {GL_READ_FRAMEBUFFER_BINDING, GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER,
                    GL_PACK_ALIGNMENT,           GL_PACK_ROW_LENGTH,           GL_PACK_SKIP_ROWS,
                    GL_PACK_SKIP_PIXELS};
        return {GL_TEXTURE_BINDING_2D, GL_PIXEL_UNPACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER,
                GL_UNPACK_ALIGNMENT,   GL_UNPACK_ROW_LENGTH,           GL_UNPACK_SKIP_ROWS,
                GL_UNPACK_SKIP_PIXELS};
    }

    PixelDirection direction_;
    Names names_;
    GLint object_ = 0;
    GLint buffer_ = 0;
    GLint alignment_ = 4;
    GLint rowLength_ = 0;
    GLint skipRows_ = 0;
    GLint skipPixels_ = 0;
};

} // namespace ostraline
