/*
 * Checks the attenuation vectors computed for point and spot lights, setting ordinary spans beside
 * empty and reversed ones.
 */
#include "render/LightShaderData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Lights left at their defaults (radii 0 and 0, cones 1 and 1 degree, no far attenuation)
// send 0 where the reciprocal of an empty span would be infinite.
TEST(LightShaderDataTest, EmptySpansGiveZeroReciprocals)
{
    struct Case
    {
        const char* name;
        float inner, outer;
        float expected;
    };
    // The reciprocal is 1 / (outer - inner): 10 to 30 gives 1/20 = 0.05. The last case spans -15
    // and must give 0, not a negative factor.
    const Case points[] = {
        {"10 to 30", 10.0f, 30.0f, 0.05f},
        {"equal radii", 0.0f, 0.0f, 0.0f},
        {"outer inside inner", 20.0f, 5.0f, 0.0f},
    };
    for (const Case& c : points) {
        SCOPED_TRACE(c.name);
        const Vector v = LightShaderData::PointAttenuation(c.inner, c.outer);
        EXPECT_EQ(v.x, c.inner);
        EXPECT_FLOAT_EQ(v.z, c.expected);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }

    const Vector cone = LightShaderData::SpotAttenuation(2.0f, 12.0f, 30.0f, 60.0f);
    // Cone angles are full angles, so 30 and 60 degrees enter the cosines as 15 and 30.
    const float hotspot = std::cos(15.0f * 3.1415927f / 180.0f);
    const float falloff = std::cos(30.0f * 3.1415927f / 180.0f);
    EXPECT_EQ(cone.x, 2.0f);
    EXPECT_FLOAT_EQ(cone.y, hotspot);
    EXPECT_FLOAT_EQ(cone.z, 0.1f);
    // Roughly 1 / (0.866 - 0.966) = -10.01; the small difference magnifies rounding, hence the
    // wide tolerance.
    EXPECT_NEAR(cone.w, 1.0f / (falloff - hotspot), 1e-2f);

    const Vector defaults = LightShaderData::SpotAttenuation(0.001f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(defaults.z, 0.0f) << "no far attenuation";
    EXPECT_EQ(defaults.w, 0.0f) << "hotspot equal to falloff";
    EXPECT_TRUE(std::isfinite(defaults.y));
}

} // namespace
