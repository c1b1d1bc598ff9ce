/*
 * Runs the kit's memory system on an allocator that counts blocks and bytes, and its base system
 * on a callback that keeps the last message. The first test brackets a small simulation between
 * Start and Stop and then expects the counts to balance. The second expects messages to arrive
 * between InitBaseSystem and QuitBaseSystem and not after.
 */
#include "KitRef.h"

#include "platform/physics/Body.h"
#include "platform/physics/Memory.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace platform::kit;

class CountingAllocator final : public MemoryAllocator {
public:
    void* BlockAlloc(int32_t size) override
    {
        ++m_allocations;
        m_bytes += size;
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to 16: 24 + 15 = 39 becomes 32. The counters keep the size as asked, which BlockFree
        // must be given again.
        return std::aligned_alloc(16, (static_cast<size_t>(size) + 15) & ~size_t{15});
    }
    void BlockFree(void* block, int32_t size) override
    {
        ++m_frees;
        m_bytes -= size;
        std::free(block);
    }
    void GetMemoryStatistics(MemoryStatistics& out) override { out.m_inUse = m_bytes; }
    int32_t GetAllocatedSize(const void*, int32_t size) override { return size; }
    void ResetPeakMemoryStatistics() override { }

    int64_t m_allocations = 0;
    int64_t m_frees = 0;
    int64_t m_bytes = 0;
};

TEST(KitMemoryTest, EveryBlockOfTheKitGoesToTheAllocatorAndComesBack)
{
    // A block made before the system starts still finds its way back after.
    void* early = Allocate(24);
    CountingAllocator allocator;
    ASSERT_TRUE(FreeListMemorySystem::Start(allocator, 500000));
    EXPECT_FALSE(FreeListMemorySystem::Start(allocator, 1)) << "one system at a time";
    EXPECT_EQ(FreeListMemorySystem::GetSolverBufferSize(), 500000);
    Free(early);
    {
        KitRef<BoxShape> box(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.05f));
        KitRef<World> world(World::Create(WorldCinfo{}));
        for (int i = 0; i < 8; ++i) {
            RigidBodyCinfo info;
            info.m_shape = box.Get();
            // Boxes of height 1 stand 0.9 apart, so neighbours overlap by 0.1 and the steps have
            // contacts to work on.
            info.m_position = {0.0f, static_cast<float>(i) * 0.9f, 0.0f, 0.0f};
            KitRef<RigidBody> body(RigidBody::Create(info));
            world->AddEntity(body.Get());
        }
        for (int i = 0; i < 10; ++i)
            world->StepDeltaTime(1.0f / 30.0f);
        EXPECT_GT(allocator.m_allocations, 0);
        EXPECT_GT(FreeListMemorySystem::GetLiveBlockCount(), 0);
    }
    EXPECT_EQ(FreeListMemorySystem::GetLiveBlockCount(), 0);
    FreeListMemorySystem::Stop();
    EXPECT_FALSE(FreeListMemorySystem::IsRunning());
    EXPECT_EQ(allocator.m_allocations, allocator.m_frees);
    EXPECT_EQ(allocator.m_bytes, 0);
}

std::string* g_message = nullptr;

void KeepMessage(const char* format, va_list arguments)
{
    char buffer[64];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    *g_message = buffer;
}

TEST(KitMemoryTest, MessagesGoToTheBaseSystemsCallbackOnly)
{
    std::string message;
    g_message = &message;
    ReportMessage("dropped %d", 1);
    ASSERT_TRUE(InitBaseSystem(&KeepMessage));
    EXPECT_FALSE(InitBaseSystem(&KeepMessage));
    ReportMessage("body %d left", 7);
    EXPECT_EQ(message, "body 7 left");
    QuitBaseSystem();
    EXPECT_FALSE(IsBaseSystemInitialized());
    ReportMessage("after %d", 2);
    EXPECT_EQ(message, "body 7 left");
    // The string is a local, so the global pointer must not outlive it.
    g_message = nullptr;
}

} // namespace
