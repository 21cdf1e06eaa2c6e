/*
 * Draws batches of coloured or textured triangles through OpenGL ES 2, with scissor clipping and
 * nested stencil masks. create needs a current context and builds four shader programs and two
 * buffers; beginFrame then sets the GL state and bindings that the draws of a frame rely on, so it
 * comes before them. drawTriangles uploads a picture on first use, picks a program and splits the
 * indices into 16-bit runs for drawRange. The stencil calls keep a stack with one stencil bit per
 * level, and applyStencil derives the GL state from that stack after each change. current_ and
 * boundTexture_ mirror GL's state to skip repeated binds.
 */
#include "engine/render/gles/GlesDevice.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Texture.h"

namespace kf {

namespace {

// Positions arrive in output pixels (y down) and leave in clip space.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform vec2 u_pixelToClip;
varying vec4 v_color;
varying vec2 v_texCoord;
void main()
{
    gl_Position = vec4(a_position.x * u_pixelToClip.x - 1.0, 1.0 - a_position.y * u_pixelToClip.y, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// TEXTURED: the texel times the vertex colour, else the vertex colour alone.
// ALPHA_CUT: the stencil pass, where a pixel at or below the threshold is no
// pixel at all.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_alphaCut;
void main()
{
#ifdef TEXTURED
    vec4 c = texture2D(u_texture, v_texCoord) * v_color;
#else
    vec4 c = v_color;
#endif
#ifdef ALPHA_CUT
    if (c.a <= u_alphaCut) discard;
#endif
    gl_FragColor = c;
}
)";

// Returns 0 on failure with the shader already deleted, so callers have nothing to free for it.
GLuint compile(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    if (!shader) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char info[1024] = {};
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        kf::log("OpenGL ES shader failed: %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Fixed attribute locations, the same in every program.
constexpr GLuint kPosition = 0, kColor = 1, kTexCoord = 2;

const char* glText(GLenum name)
{
    // glGetString may give null, and a std::string must not be built from that.
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

}  // namespace

std::unique_ptr<GlesDevice> GlesDevice::create(int width, int height)
{
    // Without a current context GL calls do nothing and glGetString gives null.
    if (!glGetString(GL_VERSION)) {
        kf::log("no OpenGL ES context is current: nothing can be drawn");
        return nullptr;
    }
    std::unique_ptr<GlesDevice> d(new GlesDevice());
    d->description_ = std::string(glText(GL_VERSION)) + " / " + glText(GL_RENDERER);
    d->setOutputSize(width, height);
    if (!d->build()) {
        kf::log("OpenGL ES drawing cannot start on %s", d->description_.c_str());
        return nullptr;
    }
    return d;
}

bool GlesDevice::build()
{
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits_);
    // Each nesting level takes one bit, and eight is as many as the 0xFF stencil mask in
    // beginFrame covers.
    stencilBits_ = std::clamp(stencilBits_, 0, 8);
    for (int textured = 0; textured < 2; ++textured)
        for (int cut = 0; cut < 2; ++cut)
            if (!buildProgram(programs_[textured * 2 + cut], textured, cut)) return false;
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    return vertexBuffer_ && indexBuffer_;
}

bool GlesDevice::buildProgram(Program& p, bool textured, bool alphaCut)
{
    std::string defines =
        std::string(textured ? "#define TEXTURED\n" : "") + (alphaCut ? "#define ALPHA_CUT\n" : "");
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    // The defines go in front of the source so that its #ifdef lines see them; one text yields all
    // the variants.
    GLuint fs = compile(GL_FRAGMENT_SHADER, defines + kFragmentShader);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    // Attribute locations take effect only at the next link, so they are bound before
    // glLinkProgram.
    glBindAttribLocation(p.id, kPosition, "a_position");
    glBindAttribLocation(p.id, kColor, "a_color");
    glBindAttribLocation(p.id, kTexCoord, "a_texCoord");
    glLinkProgram(p.id);
    glDeleteShader(vs);  // kept by the program until it goes
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    // p.id is already set at this point, so a program that fails to link is still deleted by the
    // destructor.
    if (ok != GL_TRUE) {
        char info[1024] = {};
        glGetProgramInfoLog(p.id, sizeof info, nullptr, info);
        kf::log("OpenGL ES program failed: %s", info);
        return false;
    }
    p.textured = textured;
    p.pixelToClip = glGetUniformLocation(p.id, "u_pixelToClip");
    p.texture = glGetUniformLocation(p.id, "u_texture");
    p.alphaCut = glGetUniformLocation(p.id, "u_alphaCut");
    // glUniform1i writes to the program in use. The sampler stays on unit 0 for good, the unit
    // beginFrame makes active. Variants without a texture have no such uniform and report -1.
    glUseProgram(p.id);
    if (p.texture >= 0) glUniform1i(p.texture, 0);
    return true;
}

GlesDevice::~GlesDevice()
{
    // An abandoned device makes no GL calls at all; otherwise its context has to be current here.
    if (abandoned_) return;
    for (GLuint name : textures_) glDeleteTextures(1, &name);
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    for (const Program& p : programs_)
        if (p.id) glDeleteProgram(p.id);
}

void GlesDevice::setOutputSize(int width, int height)
{
    // At least 1, because drawTriangles divides by both sides.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

void GlesDevice::getOutputSize(int& width, int& height) const
{
    width = width_;
    height = height_;
}

void GlesDevice::beginFrame(RenderContext& ctx)
{
    // Comes before boundTexture_ is reset below: GL may hand out a deleted name again, and a stale
    // match would skip a bind that is needed.
    deleteReleased(ctx);
    // The host may have touched any state since the last frame.
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    // glClear obeys the scissor and the write masks, so the scissor goes off and the masks open
    // fully before the clear.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | (stencilBits_ ? GL_STENCIL_BUFFER_BIT : 0));
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: drawing alpha 0.5 over 1
    // gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Both buffers stay bound for the frame; drawRange fills and reads whatever is bound.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kColor);
    glDisableVertexAttribArray(kTexCoord);
    // Null forces the first draw to select its program and, with it, to switch the texture
    // coordinate array on or off.
    current_ = nullptr;
    boundTexture_ = 0;
    stencil_.clear();
}

void GlesDevice::deleteReleased(RenderContext& ctx)
{
    // Only names found in textures_ are deleted, so a name this device did not create, or has
    // already deleted, is left alone.
    for (GLuint name : ctx.takeReleasedDeviceTextures())
        if (textures_.erase(name)) glDeleteTextures(1, &name);
}

void GlesDevice::setClip(const SDL_Rect* clip)
{
    if (!clip) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom.
    glScissor(clip->x, height_ - clip->y - clip->h, std::max(clip->w, 0), std::max(clip->h, 0));
}

// Returns 0 when the picture cannot be drawn. Nothing is stored on the picture in that case, so
// the next draw tries again, while failed_ keeps the log to one line per picture name.
uint32_t GlesDevice::textureFor(RenderContext& ctx, Texture* texture)
{
    if (GLuint name = texture->deviceTexture(ctx)) return name;
    const SDL_Surface* s = texture->getSurface();
    const std::string& label = texture->getName();
    if (!s || s->w <= 0 || s->h <= 0 || s->w > maxTextureSize_ || s->h > maxTextureSize_) {
        if (failed_.insert(label).second)
            kf::log("picture \"%s\" (%dx%d) is larger than OpenGL ES textures here (%d): not drawn",
                    label.c_str(), s ? s->w : 0, s ? s->h : 0, maxTextureSize_);
        return 0;
    }
    // Clears errors left by earlier calls, so that the check after glTexImage2D reports on this
    // upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    boundTexture_ = name;
    const GLint filter = smooth_ ? GL_LINEAR : GL_NEAREST;
    // There are no mipmaps, and GL's default minifying filter would want them. Without mipmaps and
    // with clamped edges, GLES 2 also accepts sides that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The pixels are RGBA32 (bytes R, G, B, A); GLES 2 has no row length, so
    // padded rows are packed first.
    const int row = s->w * 4;
    std::vector<uint8_t> packed;
    const void* pixels = s->pixels;
    // A picture 3 pixels wide has rows of 12 bytes; with a pitch of 16, the 4 padding bytes would
    // otherwise be read as the next row's pixels.
    if (s->pitch != row) {
        packed.resize(size_t(row) * size_t(s->h));
        for (int y = 0; y < s->h; ++y)
            std::memcpy(packed.data() + size_t(y) * size_t(row),
                        static_cast<const uint8_t*>(s->pixels) + y * s->pitch, size_t(row));
        pixels = packed.data();
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        boundTexture_ = 0;
        if (failed_.insert(label).second)
            kf::log("OpenGL ES texture upload failed for \"%s\" (error 0x%x)", label.c_str(), error);
        return 0;
    }
    textures_.insert(name);
    // From now on deviceTexture finds this name for the context, and the picture hands it back
    // through RenderContext when it goes or gets another copy.
    texture->setDeviceTexture(ctx, name);
    return name;
}

void GlesDevice::drawTriangles(RenderContext& ctx, Texture* texture, const SDL_Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount)
{
    if (vertexCount <= 0 || indexCount < 3) return;
    GLuint name = texture ? textureFor(ctx, texture) : 0;
    // A picture that failed to upload drops the whole batch instead of showing as plain coloured
    // triangles.
    if (texture && !name) return;
    const bool marking = !stencil_.empty() && stencil_.back().marking;
    const Program& p = programs_[(texture ? 2 : 0) + (marking ? 1 : 0)];
    if (current_ != &p) {
        glUseProgram(p.id);
        if (p.textured)
            glEnableVertexAttribArray(kTexCoord);
        else
            glDisableVertexAttribArray(kTexCoord);
        current_ = &p;
    }
    // Uniforms belong to a program, so the scale is set for each batch. At a width of 800 the
    // factor is 0.0025: x 0 lands on -1, 400 on 0 and 800 on 1.
    glUniform2f(p.pixelToClip, 2.0f / float(width_), 2.0f / float(height_));
    if (marking) glUniform1f(p.alphaCut, stencil_.back().alphaCut);
    if (name && name != boundTexture_) {
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture_ = name;
    }

    // GLES 2 indexes with 16 bits: runs of triangles whose vertices lie
    // within 65536 of each other go in one call each (a batch of quads is
    // one run up to 16384 quads). A triangle with an index out of range is
    // skipped.
    const int end = indexCount - indexCount % 3;
    int t = 0;
    while (t < end) {
        // hi below lo marks an empty run, so the first triangle sets both ends. The run grows
        // until a triangle is out of range or would stretch it beyond 65536 vertices.
        int lo = 0, hi = -1, stop = t;
        for (; stop < end; stop += 3) {
            const int a = indices[stop], b = indices[stop + 1], c = indices[stop + 2];
            const int tlo = std::min({a, b, c}), thi = std::max({a, b, c});
            if (tlo < 0 || thi >= vertexCount) break;
            const int nlo = hi < lo ? tlo : std::min(lo, tlo), nhi = hi < lo ? thi : std::max(hi, thi);
            if (nhi - nlo > 0xFFFF) break;
            lo = nlo;
            hi = nhi;
        }
        // Not even the first triangle fitted: an index is out of range, or its own corners lie too
        // far apart for 16 bits. Stepping over it keeps the loop moving.
        if (stop == t) {
            t += 3;
            continue;
        }
        shortIndices_.resize(size_t(stop - t));
        // Indices are rebased to the run's lowest vertex: with lo at 65536, the triangle 65536,
        // 65537, 65538 becomes 0, 1, 2. The span check keeps each result within 16 bits.
        for (int i = t; i < stop; ++i) shortIndices_[size_t(i - t)] = uint16_t(indices[i] - lo);
        drawRange(vertices, lo, hi - lo + 1, shortIndices_.data(), stop - t);
        t = stop;
    }
}

// Uploads only the vertices from first on, so the indices must already be relative to first.
// Relies on the buffers bound in beginFrame and on current_ being the program in use.
void GlesDevice::drawRange(const SDL_Vertex* vertices, int first, int count, const uint16_t* indices,
                           int indexCount)
{
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * sizeof(SDL_Vertex)), vertices + first,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(indexCount) * sizeof(uint16_t)), indices,
                 GL_STREAM_DRAW);
    const auto stride = GLsizei(sizeof(SDL_Vertex));
    auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(SDL_Vertex, position)));
    // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset(offsetof(SDL_Vertex, color)));
    if (current_->textured)
        glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                              offset(offsetof(SDL_Vertex, tex_coord)));
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
}

void GlesDevice::beginStencil(float alphaThreshold)
{
    // A level is pushed even when no stencil bit is left for it, so that endStencil always pops
    // the level its beginStencil opened.
    stencil_.push_back({alphaThreshold, true, false});
    const size_t level = stencil_.size() - 1;
    if (level >= size_t(stencilBits_) && !saidStencilDepth_) {
        saidStencilDepth_ = true;
        if (stencilBits_ == 0)
            kf::log("no stencil buffer: clipping nodes show their content unmasked");
        else
            kf::log("clipping nodes nested deeper than %d: the inner ones are not masked", stencilBits_);
    }
    if (level < size_t(stencilBits_)) {
        // This level's bit starts clear (within the clip: nothing is drawn
        // outside it until the level ends).
        const GLuint bit = 1u << level;
        // glClear writes only the bits the mask allows, so the marks of the outer levels survive.
        // The third nested level, for example, clears just bit 4.
        glStencilMask(bit);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    applyStencil();
}

// Ends the marking of the innermost level and begins its content, shown where the mask was drawn
// or, when inverted, where it was not.
void GlesDevice::useStencil(bool inverted)
{
    if (stencil_.empty()) return;
    stencil_.back().marking = false;
    stencil_.back().inverted = inverted;
    applyStencil();
}

void GlesDevice::endStencil()
{
    if (stencil_.empty()) return;
    stencil_.pop_back();
    // The level now on top decides the state again, whether it is still marking or already showing
    // content.
    applyStencil();
}

void GlesDevice::applyStencil()
{
    const size_t usable = std::min(stencil_.size(), size_t(stencilBits_));
    if (!stencil_.empty() && stencil_.back().marking) {
        // The stencil's draws set this level's bit and show nothing.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        const size_t level = stencil_.size() - 1;
        if (level < usable) {
            const GLuint bit = 1u << level;
            glEnable(GL_STENCIL_TEST);
            glStencilMask(bit);
            // The test always passes and GL_REPLACE writes the reference through the mask, so each
            // pixel the alpha cut does not discard sets this bit. Outer levels are not tested
            // here; the content pass checks them all together.
            glStencilFunc(GL_ALWAYS, GLint(bit), bit);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        } else {
            // No bit is left for this level: its marking draws change neither colour nor stencil,
            // and the content pass below leaves the level out.
            glStencilMask(0);
        }
        return;
    }
    // Content: every level's bit set (clear where inverted).
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0);
    GLuint ref = 0, mask = 0;
    for (size_t level = 0; level < usable; ++level) {
        mask |= 1u << level;
        // With level 0 plain and level 1 inverted, mask is 3 and ref is 1: a pixel shows where the
        // first bit is set and the second is clear.
        if (!stencil_[level].inverted) ref |= 1u << level;
    }
    if (!mask) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, GLint(ref), mask);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

bool GlesDevice::readPixels(const SDL_Rect& rect, void* rgba, int pitch)
{
    if (rect.w <= 0 || rect.h <= 0 || rect.x < 0 || rect.y < 0 || rect.x + rect.w > width_ ||
        rect.y + rect.h > height_ || pitch < rect.w * 4)
        return false;
    const size_t row = size_t(rect.w) * 4;
    std::vector<uint8_t> rows(row * size_t(rect.h));
    // Rows of four-byte pixels always meet this alignment, so GL packs them without gaps, as the
    // size of rows assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(rect.x, height_ - rect.y - rect.h, rect.w, rect.h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL's rows run bottom up.
    auto* out = static_cast<uint8_t*>(rgba);
    for (int y = 0; y < rect.h; ++y)
        std::memcpy(out + size_t(y) * size_t(pitch), rows.data() + size_t(rect.h - 1 - y) * row, row);
    return true;
}

}  // namespace kf
