#pragma once

#include "ParticleFixture.h"

// An entity placed by a matrix the test sets.
class PlacedEntity : public LoggingEntity {
public:
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_world;
        return out;
    }
    Matrix m_world = Matrix::Identity;
};

// The particle fixture with the camera and render-list views the drawing tests share.
class EffectFixture : public ParticleFixture {
protected:
    void TearDown() override
    {
        EffectList::ResetForTests();
        m_placed.clear();
        ParticleFixture::TearDown();
    }

    // A registered entity of that name at the identity.
    PlacedEntity* Placed(const char* name)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        auto entity = std::make_unique<PlacedEntity>();
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        m_placed.push_back(std::move(entity));
        return m_placed.back().get();
    }

    // Makes the main view the current one, seen through the camera.
    static void Look(const Matrix& camera)
    {
        Renderer& renderer = Renderer::Instance();
        renderer.GetMainView().SetCameraMatrix(camera);
        renderer.SetCurrentView(&renderer.GetMainView());
    }

    // The list the instance was entered in, -1 for none.
    static int32_t ListOf(const RenderInstance* instance)
    {
        for (int32_t list = 0; list < Renderer::ListCount; ++list) {
            const RenderList& items = Renderer::Instance().GetList(list);
            for (int32_t i = 0; i < items.GetCount(); ++i)
                if (items.GetItem(i).m_object == instance)
                    return list;
        }
        return -1;
    }

    // The key the instance was entered with in the list, as a float distance.
    static float KeyOf(const RenderInstance* instance, int32_t list)
    {
        const RenderList& items = Renderer::Instance().GetList(list);
        for (int32_t i = 0; i < items.GetCount(); ++i) {
            if (items.GetItem(i).m_object == instance) {
                float key;
                std::memcpy(&key, &items.GetItem(i).m_key, 4);
                return key;
            }
        }
        return -1.0f;
    }

    // Uses up this frame's dynamic vertex buffer.
    static void FillDynamicBuffer()
    {
        void* memory = nullptr;
        Renderer& renderer = Renderer::Instance();
        ASSERT_GE(
            renderer.AllocateDynamicVertices(Renderer::DynamicBufferSize - renderer.GetDynamicBytesUsed(), &memory), 0);
        renderer.GetDynamicVertexBuffer()->Unlock();
    }

    static void ExpectNear(const Vector& actual, const Vector& expected, const std::string& what)
    {
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(actual, expected, 1e-4f))
            << what << ": " << actual.x << " " << actual.y << " " << actual.z << " expected " << expected.x << " "
            << expected.y << " " << expected.z;
    }

    std::vector<std::unique_ptr<PlacedEntity>> m_placed;
};
