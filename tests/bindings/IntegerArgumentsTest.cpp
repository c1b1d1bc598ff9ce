#include "BindingTestSupport.h"

#include "bindings/IntegerArguments.h"
#include "engine/events/LuaEventArgs.h"

#include <cstdint>
#include <limits>

namespace {

constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr uint32_t UnsignedMax = std::numeric_limits<uint32_t>::max();

constexpr lua_Number Infinity = std::numeric_limits<lua_Number>::infinity();

// A script's number, and what an int and an unsigned int argument take from it.
struct IntegerCase
{
    lua_Number m_number;
    int32_t m_int;
    uint32_t m_unsigned;
};

constexpr IntegerCase Cases[] = {
    {std::numeric_limits<lua_Number>::quiet_NaN(), 0, 0},
    {Infinity, IntMax, UnsignedMax},
    {-Infinity, IntMin, 0},
    {1e20f, IntMax, UnsignedMax},
    {-1e20f, IntMin, 0},
    {2147483648.0f, IntMax, 2147483648u}, // 2^31, just above the int range
    {-2147483649.0f, IntMin, 0}, // -2^31 - 1 (-2^31 as a float)
    {-2147483520.0f, -2147483520, 0}, // the float next above -2^31
    {4294967296.0f, IntMax, UnsignedMax}, // 2^32, just above the unsigned range
    {2.7f, 2, 2}, // truncated toward zero
    {-2.7f, -2, 0},
};

TEST(IntegerArgumentsTest, NumbersTruncateSaturateAndNaNGivesZero)
{
    for (const IntegerCase& c : Cases) {
        EXPECT_EQ(BindingInteger<int32_t>(c.m_number), c.m_int) << c.m_number;
        EXPECT_EQ(BindingInteger<uint32_t>(c.m_number), c.m_unsigned) << c.m_number;
    }
    EXPECT_EQ(BindingInteger<int16_t>(40000.0f), 32767);
    EXPECT_EQ(BindingInteger<int64_t>(1e20f), std::numeric_limits<int64_t>::max());
}

// The same cases through a script's argument block: an int and an unsigned int parameter.
class IntegerParametersTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        SetGlobalObject("args", &m_args, "LuaEventArgs *");
    }
    LuaEventArgs m_args;
};

TEST_F(IntegerParametersTest, WrapperParametersConvertTheSameWay)
{
    for (const IntegerCase& c : Cases) {
        m_args.Reset();
        // The number reaches the script as a value, never as a constant of its source.
        lua_pushnumber(L(), c.m_number);
        lua_setglobal(L(), "x");
        ASSERT_EQ(Error("args:AddInt(x)"), "") << c.m_number;
        // A negative number is refused by an unsigned parameter; NaN is not negative.
        const bool negative = c.m_number < 0;
        EXPECT_EQ(Error("args:AddUnsignedInt(x)"), negative ? "number must not be negative" : "") << c.m_number;
        m_args.BeginRead();
        EXPECT_EQ(m_args.GetInt(), c.m_int) << c.m_number;
        if (!negative) {
            EXPECT_EQ(m_args.GetUnsignedInt(), c.m_unsigned) << c.m_number;
        }
    }
}

} // namespace
