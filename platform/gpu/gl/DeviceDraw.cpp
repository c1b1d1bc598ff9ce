/*
 * Readies a context for one draw from the device's recorded state: it finds or links the program
 * for the current shader pair, then sends what that program, the context's bindings or the sampler
 * objects lack. PrepareDraw drives this and its order matters: uniforms go to the program made
 * current just before, and the draw state is noted after the textures, whose sampler parameters it
 * reads. Uniform progress is kept per program as stamps, bindings per context, and sampler
 * parameters per device. PrepareShaderPair links ahead of drawing through the same program cache,
 * and a rehearsed draw goes through the same steps with an empty scissor.
 */
#include "platform/gpu/gl/Gpu.h"

#include "platform/gpu/Rules.h"
#include "platform/gpu/gl/Formats.h"
#include "platform/gpu/gl/Resources.h"

#include <algorithm>

namespace platform {

namespace {

// The active size of a uniform array (elements up to the last one the program reads), and
// whether its elements have consecutive locations from the first.
uint32_t ActiveArraySize(const GlApi& gl, GLuint program, const char* name, GLint first, uint32_t declared,
                         bool& consecutive)
{
    // Set first, so a uniform the program lacks (a negative location) returns size 0 with
    // consecutive false.
    consecutive = false;
    if (first < 0)
        return 0;
    char element[32];
    auto locationOf = [&](uint32_t index) {
        std::snprintf(element, sizeof(element), "%s[%u]", name, index);
        return gl.glGetUniformLocation(program, element);
    };
    // A binary search that relies on the active elements forming a prefix. Elements below low are
    // known active, so the result is the index of the first inactive one. With 256 declared and
    // element 9 the last active, high falls to 128, 64, 32 and 16, then low and high close in on
    // 10, which is returned.
    uint32_t low = 1;
    uint32_t high = declared;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (locationOf(middle) >= 0)
            low = middle + 1;
        else
            high = middle;
    }
    // The last active element's location decides for the whole array: with first at 4 and size 10,
    // element 9 must be at 13. A size of 1 needs no query.
    consecutive = low == 1 || locationOf(low - 1) == first + static_cast<GLint>(low - 1);
    return low;
}

} // namespace

// Returns the cached program for the pair, linking it on first use, or null if the link failed.
// PrepareDraw keeps the returned pointer in m_program between draws, so entries of m_programs must
// stay where they are while it is held. The shaders' addresses are the key, so the same two shader
// objects are what makes a hit.
GlGpuDevice::Program* GlGpuDevice::ProgramFor(GlShader* vertex, GlShader* pixel)
{
    const auto key = std::make_pair(static_cast<const GlShader*>(vertex), static_cast<const GlShader*>(pixel));
    const auto found = m_programs.find(key);
    // An entry named 0 marks a pair that failed to link.
    if (found != m_programs.end())
        return found->second.name != 0 ? &found->second : nullptr;
    const GlApi& gl = m_shared->gl;
    Program program;
    program.name = gl.glCreateProgram();
    gl.glAttachShader(program.name, vertex->GetName());
    gl.glAttachShader(program.name, pixel->GetName());
    gl.glLinkProgram(program.name);
    // Counted before the status is known, so failed links are in the total as well.
    ++m_linkedPrograms;
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        gl.glGetProgramInfoLog(program.name, sizeof(log), nullptr, log);
        std::fprintf(stderr, "GLSL link: %s\n", log);
        gl.glDeleteProgram(program.name);
        // Remembered as failed, so it is not linked again at every draw.
        m_programs[key] = Program{};
        return nullptr;
    }
    program.vertexConstants = gl.glGetUniformLocation(program.name, "vc");
    program.pixelConstants = gl.glGetUniformLocation(program.name, "pc");
    program.pixelBools = gl.glGetUniformLocation(program.name, "pb");
    program.alphaFunction = gl.glGetUniformLocation(program.name, "vr_alphaFunc");
    program.alphaReference = gl.glGetUniformLocation(program.name, "vr_alphaRef");
    // Where an array's elements are not at consecutive locations, all of it is sent at once.
    bool consecutive = false;
    program.vertexCount =
        ActiveArraySize(gl, program.name, "vc", program.vertexConstants, VertexFloatRegisters, consecutive);
    // The count is also how many stamps ApplyConstants scans. An array sent whole must be resent
    // when any of its registers changes, hence the full register count here.
    if (!consecutive)
        program.vertexCount = VertexFloatRegisters;
    program.vertexRanges = consecutive;
    program.pixelCount =
        ActiveArraySize(gl, program.name, "pc", program.pixelConstants, PixelFloatRegisters, consecutive);
    if (!consecutive)
        program.pixelCount = PixelFloatRegisters;
    program.pixelRanges = consecutive;
    // glUniform1i writes to the program in use, so this one has to be current before the samplers
    // are assigned.
    gl.glUseProgram(program.name);
    // Sampler "s3" reads texture unit 3 for the program's whole life, so this is set once here and
    // not at draws. The bits gathered in samplerStages tell NoteDrawState which stages matter.
    for (uint32_t stage = 0; stage < SamplerCount; ++stage) {
        char name[8];
        std::snprintf(name, sizeof(name), "s%u", stage);
        const GLint location = gl.glGetUniformLocation(program.name, name);
        if (location >= 0) {
            gl.glUniform1i(location, static_cast<GLint>(stage));
            program.samplerStages |= 1u << stage;
        }
    }
    // The glUseProgram above went round the per-context record. Without this update PrepareDraw
    // could find the old name in context.program, skip its own glUseProgram and draw with the
    // wrong program.
    for (Context& context : m_contexts)
        if (context.taken && context.owner == std::this_thread::get_id())
            context.program = program.name;
    return &(m_programs[key] = program);
}

// Links a pair before it is drawn, so the first draw with it finds the program in the cache. A
// pair already known costs a lookup, and one that failed before gives InvalidCall again without
// another link.
GpuResult GlGpuDevice::PrepareShaderPair(GpuShader* vertex, GpuShader* pixel)
{
    GlLock lock(m_shared);
    if (!ShaderPairUsable(vertex, pixel) || !lock.IsCurrent())
        return GpuResult::InvalidCall;
    const bool linked = ProgramFor(static_cast<GlShader*>(vertex), static_cast<GlShader*>(pixel)) != nullptr;
    // The program and its sampler uniforms reach the other contexts as a creation does.
    FlushShared();
    return linked ? GpuResult::Ok : GpuResult::InvalidCall;
}

// Counts link attempts, failures included; cache hits add nothing.
uint32_t GlGpuDevice::GetLinkedProgramCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    return m_linkedPrograms;
}

// Takes effect from the next PrepareDraw, which then leaves an empty scissor behind so that the
// draw touches no pixels.
bool GlGpuDevice::SetRehearsal(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    m_rehearsing = on;
    return true;
}

// The number of hashes kept by NoteDrawState. Two states whose hashes collide would count as one.
uint32_t GlGpuDevice::GetDrawStateCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    return static_cast<uint32_t>(m_drawStates.size());
}

namespace {

// A hash of the words of a draw state, a word at a time: it runs on every draw.
struct StateHash
{
    uint64_t value = 14695981039346656037ull;
    void Add(uint64_t word)
    {
        value = (value ^ word) * 0x9E3779B97F4A7C15ull;
        // The multiplication carries changes only towards the higher bits; the shift folds them
        // back into the lower ones for the next word.
        value ^= value >> 29;
    }
};

bool PowerOfTwo(uint32_t n)
{
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, while 6 & 5 leaves 4.
    // Zero is excluded by hand because it would pass the mask test.
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

void GlGpuDevice::NoteDrawState(const Program& program, uint32_t type)
{
    // What a driver may compile code for: the program, its vertex layout, the kind of
    // primitive, blending, depth, stencil, culling, the targets' formats and, for each stage
    // the program samples, the texture's format and shape and the sampler's filters and
    // addressing. What it takes as a value (constants, the viewport, the scissor, strides,
    // the alpha test's uniforms) is left out, and so are the settings of a test that is off.
    StateHash hash;
    hash.Add(program.name);
    // Fields are shifted apart so that they stay distinct within one word: stream from bit 48,
    // offset from 32, type from 16, usage from 8, and the usage index lowest.
    for (const VertexElement& element : m_declaration->GetElements())
        hash.Add(uint64_t{element.stream} << 48 | uint64_t{element.offset} << 32 | uint64_t{element.type} << 16 |
                 uint64_t{element.usage} << 8 | element.usageIndex);
    // Points, lines and triangles become 1, 2 and 3, so a list and a strip of the same kind count
    // as one state.
    hash.Add(type == GPU_PT_POINTLIST ? 1 : type <= GPU_PT_LINESTRIP ? 2 : 3);
    const auto state = [this](uint32_t which) { return CurrentRenderState(which); };
    hash.Add(state(GPU_RS_ZENABLE));
    if (state(GPU_RS_ZENABLE) != 0)
        hash.Add(uint64_t{state(GPU_RS_ZFUNC)} << 32 | state(GPU_RS_ZWRITEENABLE));
    hash.Add(state(GPU_RS_ALPHABLENDENABLE));
    if (state(GPU_RS_ALPHABLENDENABLE) != 0)
        hash.Add(uint64_t{state(GPU_RS_SRCBLEND)} << 32 | uint64_t{state(GPU_RS_DESTBLEND)} << 16 |
                 state(GPU_RS_BLENDOP));
    hash.Add(uint64_t{state(GPU_RS_COLORWRITEENABLE)} << 32 | uint64_t{state(GPU_RS_CULLMODE)} << 16 |
             state(GPU_RS_FILLMODE));
    hash.Add(uint64_t{state(GPU_RS_SRGBWRITEENABLE)} << 32 | state(GPU_RS_MULTISAMPLEANTIALIAS));
    hash.Add(state(GPU_RS_STENCILENABLE));
    if (state(GPU_RS_STENCILENABLE) != 0) {
        hash.Add(uint64_t{state(GPU_RS_STENCILFUNC)} << 32 | state(GPU_RS_STENCILPASS));
        hash.Add(uint64_t{state(StencilFailState)} << 32 | state(StencilDepthFailState));
        hash.Add(uint64_t{state(GPU_RS_STENCILMASK)} << 32 | state(GPU_RS_STENCILWRITEMASK));
    }
    for (GpuSurface* target : m_renderTargets) {
        GpuSurfaceDesc desc{};
        if (target != nullptr)
            target->GetDesc(desc);
        // An empty slot still adds a word, so the same surface in slot 0 and in slot 1 gives
        // different hashes.
        hash.Add(target != nullptr ? uint64_t{desc.format} << 8 | desc.multiSampleType : 0);
    }
    GpuSurfaceDesc depth{};
    if (m_depthStencil != nullptr)
        m_depthStencil->GetDesc(depth);
    hash.Add(m_depthStencil != nullptr ? depth.format : 0);
    // Walks the set bits from the lowest: for binary 1010 it visits stage 1, clears that bit, then
    // visits stage 3.
    for (uint32_t stages = program.samplerStages; stages != 0; stages &= stages - 1) {
        const auto stage = static_cast<uint32_t>(__builtin_ctz(stages));
        const GpuTexture* texture = m_textures[stage];
        if (texture == nullptr) {
            // The stage number alone records that the program samples a stage with no texture.
            hash.Add(stage);
            continue;
        }
        hash.Add(uint64_t{stage} << 56 | uint64_t{texture->GetFormat()} << 24 |
                 uint64_t{texture->GetType() == GpuResourceType::CubeTexture} << 3 |
                 uint64_t{texture->GetLevelCount() > 1} << 2 | uint64_t{PowerOfTwo(texture->GetWidth())} << 1 |
                 uint64_t{PowerOfTwo(texture->GetHeight())});
        // These are the values ApplyTextures last recorded for the sampler object, which is why it
        // has to run first.
        for (const GLint parameter : m_samplerParameters[stage])
            hash.Add(static_cast<uint32_t>(parameter));
    }
    m_drawStates.insert(hash.value);
}

namespace {

// The registers [low, high) of count whose stamps are past stamp; empty when none.
void ChangedSince(const uint32_t* stamps, uint32_t count, uint32_t stamp, uint32_t& low, uint32_t& high)
{
    low = count;
    high = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (stamps[i] > stamp) {
            low = std::min(low, i);
            high = i + 1;
        }
    }
}

} // namespace

// Uniform values belong to the program object, so each program carries its own stamps. One that
// was not used for a while catches up here with what was set meanwhile. The program must already
// be current.
void GlGpuDevice::ApplyConstants(Program& program)
{
    const GlApi& gl = m_shared->gl;
    // Uploads the registers of one stage set since the program last drew (all of them when
    // the program reads them whole).
    auto upload = [&gl](GLint location, const uint32_t* stamps, uint32_t count, uint32_t& programStamp,
                        uint32_t lastStamp, bool ranges, uint32_t registers, const float(*constants)[4]) {
        if (location < 0 || programStamp >= lastStamp)
            return;
        uint32_t low = 0;
        uint32_t high = 0;
        ChangedSince(stamps, count, programStamp, low, high);
        // Without consecutive locations, location + low could name some other element, so the
        // upload starts at the array's own location and covers the whole register file.
        if (!ranges)
            low = 0, high = registers;
        if (low < high)
            gl.glUniform4fv(location + static_cast<GLint>(low), static_cast<GLsizei>(high - low), &constants[low][0]);
        // Moves up even when the changed registers lie past the active size; otherwise the scan
        // would run again at the next draws for nothing.
        programStamp = lastStamp;
    };
    upload(program.vertexConstants, m_vertexStamps, program.vertexCount, program.vertexStamp, m_vertexLastStamp,
           program.vertexRanges, VertexFloatRegisters, m_vertexConstants);
    upload(program.pixelConstants, m_pixelStamps, program.pixelCount, program.pixelStamp, m_pixelLastStamp,
           program.pixelRanges, PixelFloatRegisters, m_pixelConstants);
    if (program.pixelBools >= 0 && program.boolStamp < m_boolStamp) {
        gl.glUniform1iv(program.pixelBools, PixelBoolRegisters, m_pixelBools);
        program.boolStamp = m_boolStamp;
    }
    // A program without this uniform has location -1, which glUniform calls ignore, so no test of
    // the location is needed here or below.
    if (program.alphaFunctionSent != m_alphaFunction) {
        gl.glUniform1i(program.alphaFunction, m_alphaFunction);
        program.alphaFunctionSent = m_alphaFunction;
    }
    if (program.alphaReferenceSent != m_alphaReference) {
        gl.glUniform1f(program.alphaReference, m_alphaReference);
        program.alphaReferenceSent = m_alphaReference;
    }
}

// Merges two kinds of work per stage: bindings, which are per context, and sampler parameters,
// which live in sampler objects held by the device. A stage is visited if either is pending.
void GlGpuDevice::ApplyTextures(Context& context)
{
    const GlApi& gl = m_shared->gl;
    const uint32_t rebind = context.dirtyTextures;
    uint32_t stages = rebind | m_samplersChanged;
    context.dirtyTextures = 0;
    bool activeMoved = false;
    while (stages != 0) {
        const auto stage = static_cast<uint32_t>(__builtin_ctz(stages));
        stages &= stages - 1;
        auto* texture = static_cast<GlTexture*>(m_textures[stage]);
        const uint32_t bit = 1u << stage;
        // A stage can be marked and still hold the right texture, for example when it was changed
        // and changed back between draws; the GL calls are then skipped.
        if ((rebind & bit) != 0 && context.boundTextures[stage] != texture) {
            gl.glActiveTexture(GL_TEXTURE0 + stage);
            activeMoved = true;
            const GLenum target = texture ? texture->GetTarget() : 0;
            // The context's own address stands for an unknown binding, since it can't equal a
            // texture's.
            if (context.boundTextures[stage] == &context) {
                // Unknown (what was bound went): both targets are cleared.
                gl.glBindTexture(GL_TEXTURE_2D, 0);
                gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            } else if (context.boundTargets[stage] != 0 && context.boundTargets[stage] != target) {
                // A unit has a separate binding for 2D and for cube textures. Going from one kind
                // to the other would otherwise leave the old texture bound beside the new one.
                gl.glBindTexture(context.boundTargets[stage], 0);
            }
            if (texture != nullptr)
                gl.glBindTexture(target, texture->GetName());
            context.boundTextures[stage] = texture;
            context.boundTargets[stage] = target;
            const GLuint sampler = texture ? m_samplers[stage] : 0;
            if (context.boundSamplers[stage] != sampler) {
                gl.glBindSampler(stage, sampler);
                context.boundSamplers[stage] = sampler;
            }
        }
        // With no texture the changed bit is kept, so the parameters are sent once the stage has
        // one.
        if (texture == nullptr || (m_samplersChanged & bit) == 0)
            continue;
        m_samplersChanged &= ~bit;
        const GLint decode = SamplerState(stage, GPU_SAMP_SRGBTEXTURE) != 0 ? GlDecode : GlSkipDecode;
        const GLint parameters[6] = {
            static_cast<GLint>(GlWrapMode(SamplerState(stage, GPU_SAMP_ADDRESSU))),
            static_cast<GLint>(GlWrapMode(SamplerState(stage, GPU_SAMP_ADDRESSV))),
            static_cast<GLint>(GlWrapMode(SamplerState(stage, GPU_SAMP_ADDRESSW))),
            static_cast<GLint>(GlMagFilter(SamplerState(stage, GPU_SAMP_MAGFILTER))),
            static_cast<GLint>(
                GlMinFilter(SamplerState(stage, GPU_SAMP_MINFILTER), SamplerState(stage, GPU_SAMP_MIPFILTER))),
            decode,
        };
        static const GLenum names[6] = {GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,     GL_TEXTURE_WRAP_R,
                                        GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GlTextureSrgbDecode};
        // The sRGB decode parameter is last in both arrays so that it can be dropped where
        // srgbDecode is off.
        const int count = m_shared->srgbDecode ? 6 : 5;
        for (int i = 0; i < count; ++i) {
            if (m_samplerParameters[stage][i] != parameters[i]) {
                gl.glSamplerParameteri(m_samplers[stage], names[i], parameters[i]);
                m_samplerParameters[stage][i] = parameters[i];
            }
        }
    }
    // Uploads bind their textures past the drawing stages.
    if (activeMoved)
        gl.glActiveTexture(GL_TEXTURE0 + SamplerCount);
}

// Records the vertex layout in the context's vertex array object. A nonzero userVertices replaces
// stream 0 with that buffer. The early return compares whether a user buffer is in use and its
// stride but not its name, so a change of buffer name needs DirtyVertexInput set.
void GlGpuDevice::ApplyVertexInput(Context& context, GLuint userVertices, uint32_t userStride)
{
    const bool user = userVertices != 0;
    if ((context.dirty & DirtyVertexInput) == 0 && context.userVertices == user &&
        (!user || context.userStride == userStride))
        return;
    context.dirty &= ~DirtyVertexInput;
    context.userVertices = user;
    context.userStride = userStride;
    const GlApi& gl = m_shared->gl;
    gl.glBindVertexArray(context.vertexArray);
    uint32_t enabled = 0;
    for (const VertexElement& element : m_declaration->GetElements()) {
        GlAttribute attribute;
        if (element.stream >= StreamCount || !GlAttributeOf(element, attribute))
            continue;
        StreamSource stream = m_streams[element.stream];
        GLuint name = stream.buffer ? static_cast<GlBuffer*>(stream.buffer)->GetName() : 0;
        if (user && element.stream == 0) {
            name = userVertices;
            stream = StreamSource{nullptr, 0, userStride};
        }
        // An element whose stream has no buffer gets no enabled bit, so its array is turned off
        // below.
        if (name == 0)
            continue;
        gl.glBindBuffer(GL_ARRAY_BUFFER, name);
        // With a buffer bound, GL takes the pointer argument as a byte offset: a stream offset of
        // 256 and an element offset of 12 give 268.
        const uintptr_t offset = static_cast<uintptr_t>(stream.offset) + element.offset;
        gl.glVertexAttribPointer(attribute.location, attribute.size, attribute.type, attribute.normalized,
                                 static_cast<GLsizei>(stream.stride), reinterpret_cast<const void*>(offset));
        enabled |= 1u << attribute.location;
    }
    // Toggles just the arrays that differ from what this vertex array object had enabled before.
    for (GLuint location = 0; location < GL_ATTRIB_COUNT; ++location) {
        const uint32_t bit = 1u << location;
        if ((enabled & bit) != 0 && (context.enabledAttributes & bit) == 0)
            gl.glEnableVertexAttribArray(location);
        else if ((enabled & bit) == 0 && (context.enabledAttributes & bit) != 0)
            gl.glDisableVertexAttribArray(location);
    }
    context.enabledAttributes = enabled;
    // The attribute pointers have already captured their buffers, so this unbinding leaves them
    // intact. The element buffer bound next is different: it is part of the vertex array object,
    // so that one must still be bound.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* indices = static_cast<GlBuffer*>(m_indices);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices && !user ? indices->GetName() : 0);
}

// Returns false, and the caller must not draw, when a shader or the declaration is missing, the
// targets can't be bound or the pair doesn't link.
bool GlGpuDevice::PrepareDraw(Context& context, uint32_t type, GLuint userVertices, uint32_t userStride)
{
    auto* vertex = static_cast<GlShader*>(m_vertexShader);
    auto* pixel = static_cast<GlShader*>(m_pixelShader);
    TakeChanges();
    if (vertex == nullptr || pixel == nullptr || m_declaration == nullptr || !BindTargets(context))
        return false;
    // m_programKnown is separate from the pointer because null is also an answer: a pair that
    // failed to link isn't looked up again at each draw.
    if (!m_programKnown) {
        m_program = ProgramFor(vertex, pixel);
        m_programKnown = true;
    }
    Program* program = m_program;
    if (program == nullptr)
        return false;
    const GlApi& gl = m_shared->gl;
    // Targets and vertex input are left out because BindTargets and ApplyVertexInput deal with
    // them.
    const uint32_t states = context.dirty & ~(DirtyTargets | DirtyVertexInput);
    if (states != 0) {
        ApplyRenderStates(states);
        context.dirty &= ~states;
    }
    if (context.program != program->name) {
        gl.glUseProgram(program->name);
        context.program = program->name;
    }
    ApplyConstants(*program);
    ApplyTextures(context);
    ApplyVertexInput(context, userVertices, userStride);
    NoteDrawState(*program, type);
    if (m_rehearsing) {
        // The driver readies the draw's state before it clips, and an empty scissor clips
        // everything.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, 0, 0);
        // Reported after the dirty bits were cleared above, so that the real scissor is due again
        // at a later draw.
        Disturbed(context, DirtyScissor);
    }
    return true;
}

} // namespace platform
