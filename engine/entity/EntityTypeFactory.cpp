/*
 * Links catalogued type descriptors into one list as they are constructed and unlinks them as they
 * are destroyed. RegisterStage walks that list to enter one stage's descriptors in the type
 * registry and run their channel set-ups, so a descriptor has to exist before its stage is
 * registered.
 */
#include "engine/entity/EntityTypeFactory.h"

#include "engine/entity/EntityTypeRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Constant-initialised, so descriptors may join and leave before and after main.
EntityTypeFactory* g_catalogue = nullptr;
int32_t g_catalogueCount = 0;

} // namespace

EntityTypeFactory::EntityTypeFactory(const char* typeName, const char* className, Stage stage,
                                     ChannelSetup channelSetup)
    : m_typeName(typeName), m_className(className), m_stage(stage), m_channelSetup(channelSetup),
      m_nextCatalogued(g_catalogue), m_catalogued(true)
{
    // The initialiser list has already stored the old head in m_nextCatalogued, so the newest
    // descriptor becomes the head without losing the rest.
    g_catalogue = this;
    ++g_catalogueCount;
}

EntityTypeFactory::~EntityTypeFactory()
{
    if (!m_catalogued)
        return;
    for (EntityTypeFactory** link = &g_catalogue; *link != nullptr; link = &(*link)->m_nextCatalogued) {
        if (*link == this) {
            *link = m_nextCatalogued;
            --g_catalogueCount;
            break;
        }
    }
}

void EntityTypeFactory::SetUpClassChannel() const
{
    if (m_channelSetup != nullptr)
        m_channelSetup();
}

int32_t EntityTypeFactory::RegisterStage(Stage stage)
{
    std::vector<EntityTypeFactory*> entries;
    for (EntityTypeFactory* f = g_catalogue; f != nullptr; f = f->m_nextCatalogued)
        if (f->m_stage == stage && stage != Stage::IdentityOnly)
            entries.push_back(f);
    // List order follows static construction, which C++ does not fix between source files; sorting
    // by class name makes registration and channel set-up run in a repeatable order.
    std::sort(entries.begin(), entries.end(), [](const EntityTypeFactory* a, const EntityTypeFactory* b) {
        return std::strcmp(a->m_className, b->m_className) < 0;
    });
    for (EntityTypeFactory* f : entries) {
        EntityTypeRegistry::Register(f);
        f->SetUpClassChannel();
    }
    return static_cast<int32_t>(entries.size());
}

int32_t EntityTypeFactory::GetCatalogueCount()
{
    return g_catalogueCount;
}

const EntityTypeFactory* EntityTypeFactory::GetCatalogued(int32_t index)
{
    const EntityTypeFactory* f = g_catalogue;
    for (int32_t i = 0; f != nullptr && i < index; ++i)
        f = f->m_nextCatalogued;
    // A negative index skips the loop and leaves f at the head, so it is turned into null here; an
    // index past the end has already run f to null.
    return index >= 0 ? f : nullptr;
}

const EntityTypeFactory* EntityTypeFactory::FindCatalogued(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    for (const EntityTypeFactory* f = g_catalogue; f != nullptr; f = f->m_nextCatalogued)
        if (std::strcmp(f->m_typeName, typeName) == 0)
            return f;
    return nullptr;
}
