/*
 * Hands out 16-byte-aligned pieces of its blocks by moving an offset forward. Reset only rewinds
 * to the first block, so later frames reuse the same memory, and the destructor frees it.
 */
#include "render/FrameMemory.h"

#include <new>

FrameMemory::~FrameMemory()
{
    for (const Block& block : m_blocks)
        ::operator delete[](block.m_data, std::align_val_t(Alignment));
}

void* FrameMemory::Allocate(size_t size)
{
    // 20 bytes take 32, so the next offset stays aligned. A size within 14 of the largest size_t
    // wraps to 0, which the test below refuses.
    const size_t rounded = (size + Alignment - 1) & ~(Alignment - 1);
    if (rounded < size)
        return nullptr;
    // The blocks after the current one are free; one too small for the request is skipped.
    while (m_current < m_blocks.size()) {
        Block& block = m_blocks[m_current];
        if (block.m_size - m_offset >= rounded) {
            void* out = block.m_data + m_offset;
            m_offset += rounded;
            m_bytesUsed += rounded;
            return out;
        }
        ++m_current;
        m_offset = 0;
    }
    // A request above 64 KiB gets a block of exactly its rounded size.
    const size_t blockSize = rounded > BlockSize ? rounded : BlockSize;
    auto* data = static_cast<uint8_t*>(::operator new[](blockSize, std::align_val_t(Alignment), std::nothrow));
    if (data == nullptr)
        return nullptr;
    m_blocks.push_back(Block{data, blockSize});
    m_current = m_blocks.size() - 1;
    m_offset = rounded;
    m_bytesUsed += rounded;
    return data;
}

void FrameMemory::Reset()
{
    m_current = 0;
    m_offset = 0;
    m_bytesUsed = 0;
}
