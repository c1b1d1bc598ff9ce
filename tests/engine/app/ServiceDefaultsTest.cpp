#include "engine/app/Engine.h"
#include "engine/database/AssetDatabase.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnGroups.h"
#include "engine/scene/SpawnPools.h"
#include "engine/services/ServiceTable.h"

#include <gtest/gtest.h>

namespace {

// An engine service whose test reset destroys its default: the accessor must not answer the
// destroyed one from the table afterwards.
struct RebuiltDefault
{
    const char* m_name;
    const void* (*m_read)();
    // Reads through the accessor (a freed default fails here under the sanitizer).
    int64_t (*m_use)();
    void (*m_reset)();
};

const RebuiltDefault RebuiltDefaults[] = {
    {"SceneManager", [] { return static_cast<const void*>(&SceneManager::Instance()); },
     [] { return int64_t{SceneManager::Instance().IsPaused()}; }, &SceneManager::ResetForTests},
    {"Engine", [] { return static_cast<const void*>(&Engine::Instance()); },
     [] { return int64_t{Engine::Instance().GetExitCode()}; }, &Engine::ResetForTests},
    {"AssetDatabase", [] { return static_cast<const void*>(&AssetDatabase::Instance()); },
     [] { return int64_t{AssetDatabase::Instance().GetDatabaseCount()}; }, &AssetDatabase::ResetForTests},
    {"SpawnPools", [] { return static_cast<const void*>(&SpawnPools::Instance()); },
     [] { return int64_t{SpawnPools::Instance().GetPoolCount()}; }, &SpawnPools::ResetForTests},
    {"SpawnGroups", [] { return static_cast<const void*>(&SpawnGroups::Instance()); },
     [] { return int64_t{SpawnGroups::Instance().GetCount()}; }, &SpawnGroups::ResetForTests},
};

class ServiceDefaultsTest : public ::testing::TestWithParam<RebuiltDefault> { };

TEST_P(ServiceDefaultsTest, TheTableResetAnswersTheSameDefault)
{
    const RebuiltDefault& service = GetParam();
    const void* first = service.m_read();
    // The slots without a default (what a fixture put in) come back after the test.
    const ServiceTable saved = ServicesOf<ServiceTable>();
    ResetServiceTableForTests<ServiceTable>();
    EXPECT_EQ(service.m_read(), first);
    ServicesOf<ServiceTable>() = saved;
}

TEST_P(ServiceDefaultsTest, AfterTheRoomsResetTheAccessorAnswersALiveDefault)
{
    const RebuiltDefault& service = GetParam();
    service.m_read();
    service.m_reset();
    EXPECT_EQ(service.m_use(), service.m_use());
    service.m_reset();
}

INSTANTIATE_TEST_SUITE_P(EngineRooms, ServiceDefaultsTest, ::testing::ValuesIn(RebuiltDefaults),
                         [](const ::testing::TestParamInfo<RebuiltDefault>& info) { return info.param.m_name; });

} // namespace
