#pragma once

#include "platform/GpuSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the headless devices share with their system: the call log, the live counts and
// the numbers given to resources ("#1", "#2", ... in the log, in creation order).
struct HeadlessGpuState
{
    std::vector<std::string> calls;
    int liveDevices = 0;
    int liveDeclarations = 0;
    int liveTextures = 0;
    int liveBuffers = 0;
    int liveShaders = 0;
    uint32_t nextId = 1;
};

// A declaration of the headless device: keeps its elements.
class HeadlessVertexDeclaration : public GpuVertexDeclaration {
public:
    HeadlessVertexDeclaration(std::shared_ptr<HeadlessGpuState> state, std::vector<VertexElement> elements);

    const std::vector<VertexElement>& GetElements() const override { return m_elements; }
    void Release() override;
    uint32_t GetId() const { return m_id; }

private:
    ~HeadlessVertexDeclaration() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    std::vector<VertexElement> m_elements;
    uint32_t m_id;
};

// A texture of the headless device. Its bytes (faces one after another, each with its
// levels from the largest, rows packed at the format's pitch) are made on the first lock,
// so a texture never written holds no memory.
class HeadlessTexture : public GpuTexture {
public:
    HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    void SetUserFlags(uint32_t flags) override { m_userFlags = flags; }
    uint32_t GetUserFlags() const override { return m_userFlags; }
    void Release() override;
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetLevelCount() const override { return m_levels; }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult LockRect(uint32_t face, uint32_t level, GpuLockedRect& out) override;
    GpuResult UnlockRect(uint32_t face, uint32_t level) override;

    uint32_t GetId() const { return m_id; }
    uint32_t GetFaceCount() const { return m_type == GpuResourceType::CubeTexture ? 6u : 1u; }
    // Everything written so far; empty while the texture was never locked.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    ~HeadlessTexture() override;
    // Byte offset of a level of a face inside the storage.
    uint64_t OffsetOf(uint32_t face, uint32_t level) const;

    std::shared_ptr<HeadlessGpuState> m_state;
    GpuResourceType m_type;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_levels;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    uint32_t m_userFlags = 0;
    uint32_t m_id;
    int64_t m_lockedSlot = -1;
    std::vector<uint8_t> m_bytes;
};

// A vertex or index buffer of the headless device, holding its bytes (zero at creation).
class HeadlessBuffer : public GpuBuffer {
public:
    HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length, uint32_t usage,
                   uint32_t format, uint32_t pool);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    void SetUserFlags(uint32_t flags) override { m_userFlags = flags; }
    uint32_t GetUserFlags() const override { return m_userFlags; }
    void Release() override;
    uint32_t GetLength() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data) override;
    GpuResult Unlock() override;

    uint32_t GetId() const { return m_id; }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    ~HeadlessBuffer() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    GpuResourceType m_type;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    uint32_t m_userFlags = 0;
    uint32_t m_id;
    bool m_locked = false;
    std::vector<uint8_t> m_bytes;
};

// A shader of the headless device, holding a copy of its bytecode.
class HeadlessShader : public GpuShader {
public:
    HeadlessShader(std::shared_ptr<HeadlessGpuState> state, bool pixel, const void* bytecode, uint32_t size);

    bool IsPixelShader() const override { return m_pixel; }
    void Release() override;

    uint32_t GetId() const { return m_id; }
    const std::vector<uint8_t>& GetBytecode() const { return m_bytecode; }

private:
    ~HeadlessShader() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    bool m_pixel;
    uint32_t m_id;
    std::vector<uint8_t> m_bytecode;
};

// "#<id>" of a headless object, "null" for none, "?" for an object of another device.
std::string DescribeGpuObject(const GpuVertexDeclaration* declaration);
std::string DescribeGpuObject(const GpuResource* resource);
std::string DescribeGpuObject(const GpuShader* shader);

} // namespace platform
