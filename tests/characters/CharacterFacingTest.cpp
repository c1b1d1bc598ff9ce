#include "CharacterTestSupport.h"

#include "core/Matrix.h"

#include <cmath>

namespace {

const char* const WalkerId = "00000022-0000-0000-0000-000000000d01";
const char* const OtherId = "00000022-0000-0000-0000-000000000d02";

Matrix Placed(float yaw, const Vector& at)
{
    Matrix m = Matrix::MakeRotationY(yaw);
    m.SetTranslationFromVector(at);
    return m;
}

class CharacterFacingTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        const auto human = [](DocumentWriter& doc, const Parts& parts) {
            doc.AddEnum(parts[0], "PlayerType", "Human");
        };
        m_walker = AddCharacter("Walker", WalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), human);
        m_other = AddCharacter("Other", OtherId, Vector(0.0f, 0.0f, 0.0f, 1.0f), human);
        ASSERT_NE(m_walker, nullptr);
        ASSERT_NE(m_other, nullptr);
    }

    Vector ProposedLook() const
    {
        Matrix m;
        m_walker->GetProposedWorldMatrix(m);
        return m.GetLook();
    }

    CharacterEntity* m_walker = nullptr;
    CharacterEntity* m_other = nullptr;
};

TEST_F(CharacterFacingTest, AlignmentTurnsAboutTheOwnUpAxisOnly)
{
    struct Case
    {
        const char* name;
        bool byLook;
        Matrix other;
        Vector look;
    };
    const Case cases[] = {
        {"toward a point to the side", false, Placed(0.0f, Vector(5.0f, 0.0f, 0.0f, 1.0f)),
         Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"toward a point behind", false, Placed(0.0f, Vector(0.0f, 0.0f, -5.0f, 1.0f)),
         Vector(0.0f, 0.0f, -1.0f, 0.0f)},
        {"a point above keeps the level look", false, Placed(0.0f, Vector(3.0f, 4.0f, 0.0f, 1.0f)),
         Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"straight above: unchanged", false, Placed(0.0f, Vector(0.0f, 5.0f, 0.0f, 1.0f)),
         Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"coinciding: unchanged", false, Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"the other's heading", true, Placed(1.0f, Vector(9.0f, 0.0f, 9.0f, 1.0f)),
         Matrix::MakeRotationY(1.0f).GetLook()},
        {"the nearer opposite of a heading away", true, Placed(2.5f, Vector(9.0f, 0.0f, 9.0f, 1.0f)),
         Vector::Negate(Matrix::MakeRotationY(2.5f).GetLook())},
    };
    for (const Case& c : cases) {
        m_walker->Reset(Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), false);
        m_other->Reset(c.other, false);
        if (c.byLook)
            m_walker->AlignToEntityLook(HandleOf(m_other));
        else
            m_walker->AlignToEntity(HandleOf(m_other));
        const Vector look = ProposedLook();
        EXPECT_NEAR(look.x, c.look.x, 1e-5f) << c.name;
        EXPECT_NEAR(look.y, c.look.y, 1e-5f) << c.name;
        EXPECT_NEAR(look.z, c.look.z, 1e-5f) << c.name;
    }
    m_walker->AlignToEntity(nullptr);
}

TEST_F(CharacterFacingTest, PointsLevelOrBehindAreBehind)
{
    m_walker->Reset(Placed(0.0f, Vector(2.0f, 0.0f, 2.0f, 1.0f)), false);
    struct Case
    {
        Vector point;
        bool behind;
    };
    const Case cases[] = {
        {Vector(2.0f, 0.0f, 3.0f, 1.0f), false},
        {Vector(2.0f, 0.0f, 1.0f, 1.0f), true},
        {Vector(5.0f, 0.0f, 2.0f, 1.0f), true},
        {Vector(2.0f, 7.0f, 2.5f, 1.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_walker->IsPointBehindMe(c.point), c.behind) << c.point.x << " " << c.point.z;
}

} // namespace
