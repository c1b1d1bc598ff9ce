/*
 * Checks how a post-processing record gets from a document into the shared pipeline, and how an
 * entity is made from such a record. Reading a record writes its flags, settings and lens values
 * straight into the pipeline, with defaults for fields the document leaves out, so the record read
 * last replaces the one before it. Initializing an entity copies the record's values into the
 * entity and leaves the pipeline alone. The pipeline is a singleton, so the fixture resets it
 * before and after each test.
 */
#include "render/PostProcessingEntity.h"
#include "core/DynamicEntityID.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/EventSystem.h"
#include "render/PostProcessingEntityData.h"
#include "render/PostProcessingPipeline.h"
#include "render/RenderEntityTypes.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using PostProcessingEntityPipeline = PostProcessingPipeline;

// Compares with a tolerance of 1e-6, as the colours pass through a power function and need not
// match to the last bit.
void PostProcessingEntityExpectVector(const Vector& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
    EXPECT_NEAR(v.w, w, 1e-6f);
}

class PostProcessingEntityTest : public ::testing::Test {
protected:
    void SetUp() override { PostProcessingEntityPipeline::ResetForTests(); }
    void TearDown() override { PostProcessingEntityPipeline::ResetForTests(); }

    // Reads a record whose own part gets the fields the test adds.
    void Read(const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& fields,
              PostProcessingEntityData& data)
    {
        DocumentWriter doc("Scene");
        // One class name is given, so parts[0] is the part that belongs to the post-processing
        // data itself. The common entity fields come from a default EntityDataBlock.
        auto parts = AddEntityRecord(doc, doc.Root(), "Look", {PostProcessingEntityData::TypeName}, EntityDataBlock{});
        fields(doc, parts[0]);
        LoadedRecord loaded(doc);
        // A failed ASSERT returns from this helper only; the calling test carries on with data
        // unread.
        ASSERT_TRUE(loaded.Select("Look"));
        // This call also changes the pipeline, which is why tests look there after Read without a
        // further step.
        data.Read(loaded.doc);
    }
};

// Colour channels are raised to the power 0.45454544, that is 1 / 2.2: 0.5 becomes 0.7297401,
// while 0 and 1 map to themselves. The flag decides about w, which takes no gamma: true keeps it,
// false stores 0, so 0.6 is lost in the second case.
TEST_F(PostProcessingEntityTest, ColoursAreStoredWithTheInverseGamma)
{
    PostProcessingEntityExpectVector(PostProcessingEntityData::ConvertColor(Vector(1.0f, 0.5f, 0.0f, 1.0f), true), 1.0f,
                                     0.7297401f, 0.0f, 1.0f);
    PostProcessingEntityExpectVector(PostProcessingEntityData::ConvertColor(Vector(0.25f, 1.0f, 0.5f, 0.6f), false),
                                     std::pow(0.25f, 0.45454544f), 1.0f, 0.7297401f, 0.0f);
}

// A record with only "DistanceToObject" 10 focuses at 10000 mm, switches bloom on and
// everything else off, and puts every other setting back to its default.
TEST_F(PostProcessingEntityTest, ARecordWithOneFieldResetsEveryOtherSetting)
{
    // The pipeline is first filled with values that differ from the defaults, since otherwise a
    // setting that Read left alone would look the same as one it reset.
    PostProcessingEntityPipeline& pipeline = PostProcessingEntityPipeline::Instance();
    pipeline.SetFlag(PostProcessingEntityPipeline::FlagFog | PostProcessingEntityPipeline::FlagDepthOfField |
                         PostProcessingEntityPipeline::FlagToneMapping |
                         PostProcessingEntityPipeline::FlagHighDynamicRange,
                     true);
    pipeline.GetSettings().m_fogEnd = 7.0f;
    pipeline.GetSettings().m_exposure = 9.0f;
    pipeline.GetSettings().m_ambientOcclusion = 1;
    pipeline.GetLens().m_fStop = 2.0f;

    PostProcessingEntityData data;
    Read([](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddSingle(part, "DistanceToObject", 10.0f); },
         data);
    // Compares the whole flag word, so it also proves that the four flags set above were cleared.
    // Bloom was not among them and comes on by default.
    EXPECT_EQ(pipeline.GetFlags(), static_cast<uint32_t>(PostProcessingEntityPipeline::FlagBloom));
    const PostProcessingLens& lens = pipeline.GetLens();
    EXPECT_EQ(lens.m_focusDistance, 10000.0f);
    EXPECT_EQ(lens.m_fStop, 8.0f);
    EXPECT_EQ(lens.m_focalLength, 50.0f);
    EXPECT_EQ(lens.m_maxCircleOfConfusion, 4.0f);
    EXPECT_EQ(lens.m_filmSpeed, 100.0f);
    const PostProcessingSettings& s = pipeline.GetSettings();
    // The two lists match by position, so a setting added to one needs its default at the same
    // place in the other.
    EXPECT_EQ(
        (std::vector<float>{s.m_brightness, s.m_contrast, s.m_noise, s.m_exposure, s.m_maxExposure, s.m_whitePoint,
                            s.m_lightAdaptationRate, s.m_bloom, s.m_brightPassThreshold, s.m_fogParticleIntensity,
                            s.m_fogStart, s.m_fogEnd, s.m_blueShiftStart, s.m_blueShiftEnd}),
        (std::vector<float>{0, 0, 0, 1, 20, 1, 1, 1, 1, 0, 0, 100, 0, 100}));
    EXPECT_EQ(s.m_ambientOcclusion, 0);
    PostProcessingEntityExpectVector(s.m_fogStartColor, 0, 0, 0, 0);
    PostProcessingEntityExpectVector(s.m_colorFilter, 0, 0, 0, 0);
    // The record keeps the distance as written, 10; only the lens receives it multiplied by 1000.
    EXPECT_EQ(data.m_distanceToObject, 10.0f);
    EXPECT_EQ(data.m_filmWidth, 36.0f);
}

TEST_F(PostProcessingEntityTest, EveryFieldReachesThePipelineAndTheLastRecordWins)
{
    PostProcessingEntityData first;
    Read(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            // The values differ from the defaults checked in the test above, bloom being off where
            // the default is on, so a field that is not carried over shows up.
            doc.AddBoolean(part, "BloomEnable", false);
            doc.AddBoolean(part, "FogEnable", true);
            doc.AddBoolean(part, "DOFEnable", true);
            doc.AddBoolean(part, "ToneMappingEnable", true);
            doc.AddBoolean(part, "HDREnable", true);
            doc.AddSingle(part, "Brightness", 0.1f);
            doc.AddSingle(part, "Contrast", 0.2f);
            doc.AddSingle(part, "Noise", 0.3f);
            doc.AddSingle(part, "Exposure", 2.0f);
            doc.AddSingle(part, "MaxExposure", 8.0f);
            doc.AddSingle(part, "WhitePoint", 3.0f);
            doc.AddSingle(part, "LightAdaptationRate", 0.5f);
            doc.AddSingle(part, "Bloom", 1.5f);
            doc.AddSingle(part, "BrightPassThreshold", 0.7f);
            doc.AddSingle(part, "FocalLength", 35.0f);
            doc.AddSingle(part, "FStop", 2.8f);
            doc.AddSingle(part, "CircleOfConfusionMax", 6.0f);
            doc.AddSingle(part, "FogParticleIntensity", 0.4f);
            doc.AddVector3(part, "FogWindDirection", 1.0f, 0.0f, -1.0f);
            doc.AddSingle(part, "FogStart", 20.0f);
            doc.AddSingle(part, "FogEnd", 400.0f);
            // Packed as alpha, red, green, blue from the top byte down: full alpha, full red,
            // green 0x80 and no blue.
            doc.AddColor(part, "FogStartColor", 0xFFFF8000u);
            doc.AddColor(part, "FogEndColor", 0x80FFFFFFu);
            doc.AddBoolean(part, "SSAO", true);
            doc.AddSingle(part, "BlueShiftStart", 5.0f);
            doc.AddSingle(part, "BlueShiftEnd", 50.0f);
            doc.AddColor(part, "BlueShiftColor", 0xFF0000FFu);
            doc.AddColor(part, "ColorFilter", 0xFFFFFFFFu);
            doc.AddSingle(part, "FilmWidth", 24.0f);
            doc.AddSingle(part, "FilmHeight", 16.0f);
            doc.AddSingle(part, "FilmSpeed", 400.0f);
        },
        first);
    PostProcessingEntityPipeline& pipeline = PostProcessingEntityPipeline::Instance();
    // Bloom is missing from the expected flags because the record switches it off.
    EXPECT_EQ(pipeline.GetFlags(),
              static_cast<uint32_t>(
                  PostProcessingEntityPipeline::FlagFog | PostProcessingEntityPipeline::FlagDepthOfField |
                  PostProcessingEntityPipeline::FlagToneMapping | PostProcessingEntityPipeline::FlagHighDynamicRange));
    const PostProcessingSettings& s = pipeline.GetSettings();
    EXPECT_EQ(
        (std::vector<float>{s.m_brightness, s.m_contrast, s.m_noise, s.m_exposure, s.m_maxExposure, s.m_whitePoint,
                            s.m_lightAdaptationRate, s.m_bloom, s.m_brightPassThreshold, s.m_fogParticleIntensity,
                            s.m_fogStart, s.m_fogEnd, s.m_blueShiftStart, s.m_blueShiftEnd}),
        (std::vector<float>{0.1f, 0.2f, 0.3f, 2, 8, 3, 0.5f, 1.5f, 0.7f, 0.4f, 20, 400, 5, 50}));
    EXPECT_EQ(s.m_ambientOcclusion, 1);
    PostProcessingEntityExpectVector(s.m_fogWindDirection, 1, 0, -1, 0);
    // The stored form of a 0x80 channel: 128 / 255 is about 0.502, and the inverse gamma lifts it
    // to about 0.731.
    const float half = std::pow(128.0f / 255.0f, 0.45454544f);
    PostProcessingEntityExpectVector(s.m_fogStartColor, 1, half, 0, 1);
    // The fog colours keep their alpha, and it stays linear: 0x80 arrives as 128 / 255 and not as
    // half.
    PostProcessingEntityExpectVector(s.m_fogEndColor, 1, 1, 1, 128.0f / 255.0f);
    // The blue shift colour and the colour filter are stored with w 0, although both were written
    // with an alpha of FF.
    PostProcessingEntityExpectVector(s.m_blueShiftColor, 0, 0, 1, 0);
    PostProcessingEntityExpectVector(s.m_colorFilter, 1, 1, 1, 0);
    // The record holds the converted colour as well, not the one in the document.
    PostProcessingEntityExpectVector(first.m_fogStartColor, 1, half, 0, 1);
    const PostProcessingLens& lens = pipeline.GetLens();
    // The document has no "DistanceToObject", so the focus distance comes from the record's
    // default. At the factor of 1000 seen above, 6000 stands for a distance of 6.
    EXPECT_EQ((std::vector<float>{lens.m_focalLength, lens.m_fStop, lens.m_focusDistance, lens.m_maxCircleOfConfusion,
                                  lens.m_filmSpeed}),
              (std::vector<float>{35, 2.8f, 6000, 6, 400}));
    EXPECT_EQ(lens.m_filmHeight, 24.0f) << "the film size stays in the record";
    EXPECT_EQ(first.m_filmHeight, 16.0f);

    // Writes just two fields, so whatever else the first record set has to fall back to its
    // default.
    PostProcessingEntityData second;
    Read(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddSingle(part, "Exposure", 4.0f);
            doc.AddBoolean(part, "HDREnable", true);
        },
        second);
    // s still refers to the singleton's settings, so it shows the second record's values without
    // being fetched again.
    EXPECT_EQ(s.m_exposure, 4.0f);
    EXPECT_EQ(s.m_brightness, 0.0f);
    // Bloom is on again by default, and fog, depth of field and tone mapping from the first record
    // are off; only HDR was asked for.
    EXPECT_EQ(pipeline.GetFlags(),
              static_cast<uint32_t>(PostProcessingEntityPipeline::FlagBloom |
                                    PostProcessingEntityPipeline::FlagHighDynamicRange));
    EXPECT_EQ(s.m_ambientOcclusion, 0);
}

TEST_F(PostProcessingEntityTest, TheEntityKeepsTheRecordsValuesAndIsCreatableByItsKey)
{
    // Events and entity class channels are shared by the whole process, so both are cleared before
    // the types are catalogued.
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    EXPECT_EQ(RenderEntityTypes::Catalogue(), 6);
    const EntityTypeFactory* type = PostProcessingEntity::TypeDescriptor();
    // The type goes by the full name of its data class, not that of the entity class.
    EXPECT_STREQ(type->GetTypeName(), "JX.Data.Level.PostProcessingEntityData");
    EXPECT_EQ(type->GetStage(), EntityTypeFactory::Stage::Engine);

    // The factory returns plain pointers that the caller owns, so both go straight into a
    // unique_ptr.
    std::unique_ptr<Entity> entity(type->CreateEntity());
    std::unique_ptr<EntityData> record(type->CreateEntityData());
    ASSERT_NE(entity, nullptr);
    // Confirms the record's real class before the static_cast below relies on it. ASSERT stops the
    // test here, because later lines would use the pointers.
    ASSERT_NE(dynamic_cast<PostProcessingEntityData*>(record.get()), nullptr);
    EXPECT_EQ(entity->GetType(), type);
    EXPECT_TRUE(entity->IsA(type));
    EXPECT_TRUE(entity->IsA(Entity::TypeDescriptor()));

    auto& data = static_cast<PostProcessingEntityData&>(*record);
    // No document supplies an id in this test, so the record is given a dynamic one before the
    // entity is initialized from it.
    DynamicEntityID::MakeDynamic(data.m_id);
    data.m_contrast = 0.5f;
    data.m_fogEnd = 300.0f;
    data.m_fogEndColor = Vector(0.1f, 0.2f, 0.3f, 0.4f);
    data.m_filmSpeed = 200.0f;
    entity->Initialize(data);
    auto& settings = static_cast<PostProcessingEntity&>(*entity);
    EXPECT_EQ(settings.m_contrast, 0.5f);
    EXPECT_EQ(settings.m_fogEnd, 300.0f);
    PostProcessingEntityExpectVector(settings.m_fogEndColor, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(settings.m_filmSpeed, 200.0f);
    // The mask leaves other flags out of the comparison; both tick flags have to be set after
    // Initialize.
    EXPECT_EQ(entity->GetFlags() & (Entity::FlagTicks | Entity::FlagTickAllowed),
              Entity::FlagTicks | Entity::FlagTickAllowed);
    EXPECT_EQ(PostProcessingEntityPipeline::Instance().GetSettings().m_contrast, 0.0f)
        << "only reading a record sets the pipeline";
    // Ends what Initialize began while the entity is still alive; the unique_ptr only destroys the
    // object.
    entity->Uninitialize();

    // Raw storage with the size and alignment of the data class, as the entity constructs a data
    // object directly in it.
    alignas(PostProcessingEntityData) unsigned char buffer[sizeof(PostProcessingEntityData)];
    entity->ConstructDataInPlace(buffer);
    auto* inPlace = reinterpret_cast<PostProcessingEntityData*>(buffer);
    // 100 is the default, not the 300 held by the entity, so the new data object starts fresh and
    // takes nothing from the entity.
    EXPECT_EQ(inPlace->m_fogEnd, 100.0f);
    // The object lives in a local array, so its destructor is called by hand; nothing was
    // allocated that delete could free.
    inPlace->~PostProcessingEntityData();
}

} // namespace
