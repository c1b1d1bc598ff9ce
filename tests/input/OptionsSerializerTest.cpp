/*
 * Tests the conversion between the option registry and the binary settings stream, and the
 * fixed-size buffers around it. The fixture puts the global registry at its defaults; a test then
 * changes options or builds a stream of a chosen version, runs the serializer and checks registry
 * values or raw bytes. A stream is a version word, then four-byte setting words, then
 * zero-terminated binding texts whose layout depends on the version. Because the registry outlives
 * a single test, the defaults have to be bound again before a test relies on them. The last tests
 * check the buffer sizes and the parsing of a save header without the fixture.
 */
#include "input/OptionsSerializer.h"
#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "engine/entity/StaticConfig.h"
#include "engine/services/InputServices.h"
#include "input/ByteBuffer.h"
#include "input/ControlActions.h"
#include "support/ControlOptionDefaults.h"
#include "support/OptionsStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* OptionsSerializerOptionsKey = "Shared_Game_Data\\Options";

// Looks the option up in the global registry at the time of the call. The callers dereference the
// result unchecked, so the name must belong to an option that is already registered.
RegistryValue* Option(const std::string& name)
{
    return GetRegistry().FindValue(OptionsSerializerOptionsKey, name.c_str());
}

const char* Text(const std::string& name)
{
    return Option(name)->GetString();
}

// Every option at the value its static handle starts with.
class OptionsSerializerTest : public ::testing::Test {
protected:
    // Runs before each test, and some tests call it again halfway to return the options to their
    // defaults. It must therefore stay repeatable within one process.
    void SetUp() override
    {
        StaticConfig::BindAll();
        StaticConfig::BindDefaults();
        RegisterControlActions();
        BindControlOptionDefaults();
    }

    // Copies the bytes out instead of casting the pointer, so an offset needs no alignment. The
    // word comes back in the byte order of the host.
    static uint32_t WordAt(const uint8_t* data, size_t offset)
    {
        uint32_t word;
        std::memcpy(&word, data + offset, sizeof(word));
        return word;
    }

    // Gives the bit pattern of a float, so that float settings can sit in the same integer tables
    // as the others and be compared exactly, NaN included.
    static uint32_t Bits(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return word;
    }

    // The 13 settings of version 2 with values other than the defaults.
    static OptionsStreamWriter& ChangedSettings(OptionsStreamWriter& w)
    {
        // The order is the stream order: InvertYAxis, the three volumes, Brightness, Gamma,
        // ControllerConfig, width, height, refresh rate, AntiAliasing, AnisotropicFiltering,
        // ShadowQuality. With the version word in front this makes 14 words, or 56 bytes; later
        // versions add PointerSensitivity, which moves the first text to byte 60.
        return w.Int(1)
            .Float(0.1f)
            .Float(0.2f)
            .Float(0.3f)
            .Float(0.5f)
            .Float(0.6f)
            .Int(3)
            .Int(1024)
            .Int(768)
            .Int(75)
            .Int(2)
            .Int(4)
            .Int(0);
    }

    OptionsSerializer m_serializer;
};

// Pins the exact bytes of the current format. A change in the order of settings, in a default or
// in the binding table shows up here, and would also make streams already written read back
// differently.
TEST_F(OptionsSerializerTest, DefaultsWriteTheVersionSixStream)
{
    SettingsBuffer buffer;
    ASSERT_EQ(m_serializer.Write(buffer), 1314);
    const uint8_t* data = buffer.GetData();
    // Fifteen words: the version, the 13 settings known since version 2, and PointerSensitivity.
    // They fill bytes 0 to 59.
    const uint32_t expected[] = {6,   0,   Bits(0.8f), Bits(0.8f), Bits(0.8f), Bits(0.4f), Bits(0.2f), 1,
                                 640, 480, 60,         0,          1,          2,          Bits(0.5f)};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(WordAt(data, i * 4), expected[i]) << "word " << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 60), "!lalt|tab");
    // The first text has nine characters, so its terminator is at 69. The empty second text is the
    // single zero at 70, and the third starts at 71, takes eight characters and a zero, and leaves
    // 80 for the next group.
    EXPECT_EQ(data[60 + 9], 0);
    EXPECT_EQ(data[70], 0); // "VavuzovControl2" is empty
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 71), "joy|pad8");
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 80), "up"); // "Attack_PitchUpControl1"
    // The last text has nine characters and a terminator, so it starts ten bytes before the end of
    // the stream.
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 1314 - 10), "joy|pad10");
    // The length does not count the rest of the buffer, which has to stay zero.
    for (size_t i = 1314; i < SettingsBuffer::Size; ++i)
        ASSERT_EQ(data[i], 0) << i;
}

// Changes one option of each kind after writing, including a text near each end of the binding
// table, so that a read which stops early or loses its place is noticed.
TEST_F(OptionsSerializerTest, ReadingAWrittenStreamRestoresEveryValue)
{
    SettingsBuffer buffer;
    ASSERT_GT(m_serializer.Write(buffer), 0);
    Option("ScreenWidth")->SetInt(1920);
    Option("Gamma")->SetFloat(0.9f);
    Option("InvertYAxis")->SetBool(true);
    Option("Attack_FireWeapon1Control2")->SetString("mouse|b3");
    Option("Turret_StrafeLockControl3")->SetString("joy|pad9");

    m_serializer.Read(buffer);
    EXPECT_EQ(Option("ScreenWidth")->GetInt(), 640);
    EXPECT_FLOAT_EQ(Option("Gamma")->GetFloat(), 0.2f);
    EXPECT_FALSE(Option("InvertYAxis")->GetBool());
    EXPECT_STREQ(Text("Attack_FireWeapon1Control2"), "mouse|!lshft|b1");
    EXPECT_STREQ(Text("Turret_StrafeLockControl3"), "joy|pad3");
}

TEST_F(OptionsSerializerTest, VersionsZeroAndOneChangeNothing)
{
    // The block holds usable settings after the version word, so unchanged options show that the
    // version alone makes the read do nothing.
    for (int32_t version : {0, 1}) {
        OptionsStreamWriter w(version);
        ChangedSettings(w);
        const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
        m_serializer.Read(block.data(), block.size());
        EXPECT_EQ(Option("ScreenWidth")->GetInt(), 640) << version;
        EXPECT_FALSE(Option("InvertYAxis")->GetBool()) << version;
    }
}

TEST_F(OptionsSerializerTest, VersionTwoSetsOnlyTheFirstSettings)
{
    OptionsStreamWriter w(2);
    // The sensitivity and the five texts lie beyond what version 2 defines. They are there to
    // prove that the reader stops after 13 settings: PointerSensitivity stays 0.5 and the bindings
    // keep their defaults.
    ChangedSettings(w).Float(0.9f).Texts("joy|pad1", 5);
    const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
    m_serializer.Read(block.data(), block.size());

    EXPECT_TRUE(Option("InvertYAxis")->GetBool());
    EXPECT_FLOAT_EQ(Option("SoundVolume")->GetFloat(), 0.1f);
    EXPECT_EQ(Option("ControllerConfig")->GetInt(), 3);
    EXPECT_EQ(Option("ScreenHeight")->GetInt(), 768);
    EXPECT_EQ(Option("ShadowQuality")->GetInt(), 0);
    EXPECT_FLOAT_EQ(Option("PointerSensitivity")->GetFloat(), 0.5f);
    EXPECT_STREQ(Text("VavuzovControl1"), "!lalt|tab");
    EXPECT_STREQ(Text("Attack_PitchUpControl1"), "up");
}

// Version 3 has 23 binding groups of three slots in an order of its own, with no Vavuzov group.
// Each text names its group and slot, so a wrong mapping shows which entry was read: g18s2, for
// example, must land in Attack_ChangeTargetControl2.
TEST_F(OptionsSerializerTest, VersionThreeReadsTheOldBindingLayout)
{
    OptionsStreamWriter w(3);
    ChangedSettings(w).Float(0.7f);
    for (int group = 1; group <= 23; ++group)
        for (int slot = 1; slot <= 3; ++slot) {
            char text[16];
            std::snprintf(text, sizeof(text), "g%ds%d", group, slot);
            w.Text(text);
        }
    // These three follow the 69 texts that version 3 knows. VavuzovControl1 keeping its default
    // shows they are not taken.
    w.Texts("vavuzov", 3);
    const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
    m_serializer.Read(block.data(), block.size());

    EXPECT_FLOAT_EQ(Option("PointerSensitivity")->GetFloat(), 0.7f);
    EXPECT_STREQ(Text("Attack_PitchUpControl1"), "g1s1");
    EXPECT_STREQ(Text("Assault_StrafeUpControl2"), "g7s2");
    EXPECT_STREQ(Text("Attack_ChangeTargetControl1"), "g18s1");
    EXPECT_STREQ(Text("Attack_ChangeTargetControl2"), "g18s2");
    EXPECT_STREQ(Text("Attack_ChangeTargetControl3"), "g18s3");
    EXPECT_STREQ(Text("Attack_RearViewControl3"), "g23s3");
    EXPECT_STREQ(Text("VavuzovControl1"), "!lalt|tab");
    EXPECT_STREQ(Text("Turret_PitchUpControl1"), "up");
}

TEST_F(OptionsSerializerTest, VersionFourReadsVavuzovAfterTheOldBindings)
{
    OptionsStreamWriter w(4);
    // The 69 old texts are 23 groups of three. The three Vavuzov texts come next in version 4,
    // whereas versions 5 and 6 put them before the other groups. The 177 texts after them are not
    // read, which is why Turret_RearViewControl1 keeps "r".
    ChangedSettings(w).Float(0.7f).Texts("old", 69).Text("v1").Text("v2").Text("v3").Texts("new", 177);
    const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
    m_serializer.Read(block.data(), block.size());

    EXPECT_STREQ(Text("Attack_RearViewControl1"), "old");
    EXPECT_STREQ(Text("VavuzovControl1"), "v1");
    EXPECT_STREQ(Text("VavuzovControl3"), "v3");
    EXPECT_STREQ(Text("Turret_RearViewControl1"), "r");
}

TEST_F(OptionsSerializerTest, VersionFiveRewritesOnlyThePadTexts)
{
    OptionsStreamWriter w(5);
    ChangedSettings(w).Float(0.7f).Text("!lalt|tab").Text("").Text("joy|start");
    // Starts at 1 because the three texts written just above are group 0. From here the texts
    // follow the binding table, so each action gets its own three slots.
    for (int32_t group = 1; group < ControlBindingOptionCount; ++group) {
        const std::string action = GetControlBindingOption(group).m_action;
        if (action == "Attack_FireWeapon1")
            w.Text("").Text("mouse|b1").Text("joy|rt");
        else if (action == "Attack_FireWeapon2")
            w.Text("").Text("mouse|back").Text("joy|!back");
        else
            w.Text("k").Text("").Text("joy|a");
    }
    const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
    m_serializer.Read(block.data(), block.size());

    EXPECT_STREQ(Text("VavuzovControl3"), "joy|pad7");
    EXPECT_STREQ(Text("Attack_FireWeapon1Control3"), "joy|pad12");
    EXPECT_STREQ(Text("Attack_FireWeapon1Control2"), "mouse|b1");
    EXPECT_STREQ(Text("Attack_FireWeapon2Control3"), "joy|!pad8");
    EXPECT_STREQ(Text("Attack_FireWeapon2Control2"), "mouse|back");
    EXPECT_STREQ(Text("Turret_StrafeLockControl3"), "joy|pad1");
    EXPECT_STREQ(Text("Turret_RearViewControl1"), "k");
}

// Covers the name rewriting by itself on a scratch registry value, which is released at the end so
// that it does not stay behind for other tests.
TEST_F(OptionsSerializerTest, PadNamesRewriteInOrderAndStayShort)
{
    RegistryValue* value = GetRegistry().FindOrCreateValue("Test", "Rewrite");
    // The names change one by one in their places and keep a leading "!". Names outside the table,
    // such as "up" and "ls", stay as they are, and the match is case-sensitive, so "JOY|RT" is
    // left alone.
    const struct
    {
        const char* m_before;
        const char* m_after;
    } cases[] = {
        {"joy|dp_up", "joy|pad13"},          {"joy|!dp_down|dp_left", "joy|!pad15|pad16"},
        {"joy|!lb|a", "joy|!pad6|pad1"},     {"joy|ls_click|rs_click", "joy|pad9|pad10"},
        {"joy|up|ls", "joy|up|ls"},          {"JOY|RT", "JOY|RT"},
        {"joy|y|x|b", "joy|pad4|pad3|pad2"},
    };
    for (const auto& c : cases) {
        value->SetString(c.m_before);
        RewritePadBindingNames(value);
        EXPECT_STREQ(value->GetString(), c.m_after) << c.m_before;
    }

    // The input has 3 + 20 * 2 = 43 characters, but each "|a" grows to "|pad1", which would give 3
    // + 20 * 5 = 103. The result is held to 63 characters.
    std::string many = "joy";
    for (int i = 0; i < 20; ++i)
        many += "|a";
    value->SetString(many.c_str());
    RewritePadBindingNames(value);
    EXPECT_EQ(std::strlen(value->GetString()), 63u);

    // A value that is not a string must pass through with both its type and its content unchanged.
    value->SetInt(7);
    RewritePadBindingNames(value);
    EXPECT_EQ(value->GetType(), RegistryValue::TypeInt);
    EXPECT_EQ(value->GetInt(), 7);
    GetRegistry().ReleaseValue(value);
}

TEST_F(OptionsSerializerTest, TheWriterStaysInsideTheBuffer)
{
    // Thirty texts of 100 characters and a terminator need 3030 bytes, more than the 2048 of the
    // settings buffer, so the write has to report failure.
    const std::string longText(100, 'k');
    for (int32_t i = 0; i < 30; ++i)
        GetControlBindingOptionHandle(i, 1).GetValue()->SetString(longText.c_str());
    SettingsBuffer buffer;
    EXPECT_EQ(m_serializer.Write(buffer), -1);

    uint8_t small[8] = {};
    EXPECT_EQ(m_serializer.Write(small, sizeof(small)), -1);
    // A failed write can leave its first words behind. Callers have to go by the -1 and not by
    // what the buffer holds.
    EXPECT_EQ(WordAt(small, 0), 6u);
}

// A text without its terminator is not taken, and neither is anything after it, but whatever was
// read before that point stays in the registry. A read is therefore not all or nothing.
TEST_F(OptionsSerializerTest, AStreamEndingInsideATextStopsTheRead)
{
    OptionsStreamWriter w(6);
    ChangedSettings(w).Float(0.7f).Text("v1");
    std::vector<uint8_t> block = w.Bytes();
    // Two characters with no zero after them: the stream ends inside VavuzovControl2.
    block.push_back('x');
    block.push_back('y');
    m_serializer.Read(block.data(), block.size());

    EXPECT_EQ(Option("ScreenWidth")->GetInt(), 1024);
    EXPECT_STREQ(Text("VavuzovControl1"), "v1");
    EXPECT_STREQ(Text("VavuzovControl2"), "");
    EXPECT_STREQ(Text("VavuzovControl3"), "joy|pad8");

    // Goes back to the defaults, because the first read has already changed SoundVolume and the
    // check below needs 0.8.
    SetUp();
    // Ten bytes hold the version, InvertYAxis and half of SoundVolume. The whole word is applied
    // and the half one is not.
    const std::vector<uint8_t> cut(block.begin(), block.begin() + 10);
    m_serializer.Read(cut.data(), cut.size());
    EXPECT_TRUE(Option("InvertYAxis")->GetBool());
    EXPECT_FLOAT_EQ(Option("SoundVolume")->GetFloat(), 0.8f);
}

// Each setting word of the default stream replaced by a value it cannot mean: the option takes
// its default, one line names it (not again for the same file), and the next write holds the
// default, never the refused value.
TEST_F(OptionsSerializerTest, ValuesOutOfRangeTakeTheirDefaultsAndAreSaidOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        int32_t word; // index of the setting's word after the version
        uint32_t value;
    } cases[] = {
        {"InvertYAxis", 0, 2},
        {"SoundVolume", 1, Bits(40.0f)},
        {"UIVolume", 2, Bits(-0.5f)},
        {"MusicVolume", 3, Bits(nan)},
        {"Brightness", 4, Bits(1.5f)},
        {"Gamma", 5, Bits(inf)},
        {"ControllerConfig", 6, 9},
        {"ControllerConfig", 6, 0},
        {"ScreenWidth", 7, 0},
        {"ScreenHeight", 8, static_cast<uint32_t>(-5)},
        {"RefreshRate", 9, 5000},
        {"AntiAliasing", 10, 17},
        {"AnisotropicFiltering", 11, 0},
        {"ShadowQuality", 12, 4},
        {"PointerSensitivity", 13, Bits(-3.0f)},
    };
    // Written once while the options are at their defaults. It serves both as the base of each
    // altered stream and as the reference for the words written back at the end.
    SettingsBuffer defaults;
    ASSERT_GT(m_serializer.Write(defaults), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        SetUp();
        // The call is static, so the record of lines already printed is not tied to m_serializer.
        // Clearing it keeps one case from silencing the line of the next.
        OptionsSerializer::ResetReportForTests();
        std::vector<uint8_t> block(defaults.GetData(), defaults.GetData() + defaults.GetSize());
        // Word 0 starts right after the version, so Gamma, with index 5, lies at byte 4 + 5 * 4 =
        // 24.
        std::memcpy(block.data() + 4 + c.word * 4, &c.value, sizeof(c.value));
        // Another value of the file, taken as it is.
        const uint32_t quarter = Bits(0.25f);
        // Normally changes SoundVolume; when that is the setting under test, UIVolume is used
        // instead. It shows that one refused value does not discard its neighbours.
        std::memcpy(block.data() + 4 + (c.word == 1 ? 2 : 1) * 4, &quarter, sizeof(quarter));
        // The form check looks at the structure and not at value ranges, so a stream with a
        // refused value still passes it.
        ASSERT_TRUE(OptionsSerializer::IsWellFormed(block.data(), block.size()));
        // Not the default before the read: the refused value gives the default, not what was.
        Option(c.name)->SetUInt(WordAt(block.data(), 4 + c.word * 4) + 1);

        testing::internal::CaptureStderr();
        const OptionsReadResult result = m_serializer.Read(block.data(), block.size());
        // The second read refuses the value again and counts it again, but prints nothing. The
        // count belongs to a read, the printed line to the file.
        const OptionsReadResult again = m_serializer.Read(block.data(), block.size());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.m_refusedCount, 1);
        EXPECT_EQ(again.m_refusedCount, 1);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_FLOAT_EQ(Option(c.word == 1 ? "UIVolume" : "SoundVolume")->GetFloat(), 0.25f);

        SettingsBuffer written;
        ASSERT_GT(m_serializer.Write(written), 0);
        EXPECT_EQ(WordAt(written.GetData(), 4 + c.word * 4), WordAt(defaults.GetData(), 4 + c.word * 4));
    }
}

// A display mode the adapter does not list is refused whole: all three values take their
// defaults and the result says so; a listed one is taken.
TEST_F(OptionsSerializerTest, TheDisplayModeMustBeOneTheAdapterLists)
{
    const std::vector<platform::DisplayMode> modes = {{1280, 720, 60, 22}, {1024, 768, 75, 22}};
    // A refresh rate of -1 is accepted when the size is listed. 1280x720 at 75 is refused although
    // that size and that rate both occur, because they must occur in the same mode. The defaults
    // of 640x480 at 60 are used without being in the list.
    const struct
    {
        int32_t width, height, refresh;
        bool taken;
    } cases[] = {{1024, 768, 75, true},
                 {1280, 720, 60, true},
                 {1280, 720, -1, true},
                 {1280, 720, 75, false},
                 {1920, 1080, 60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.refresh));
        SetUp();
        OptionsStreamWriter w(2);
        w.Int(1).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.5f).Float(0.6f).Int(3);
        w.Int(c.width).Int(c.height).Int(c.refresh).Int(2).Int(4).Int(0);
        const std::vector<uint8_t> block = w.Block(SettingsBuffer::Size);
        testing::internal::CaptureStderr();
        const OptionsReadResult result =
            m_serializer.Read(block.data(), block.size(), modes.data(), static_cast<int32_t>(modes.size()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.m_displayModeRefused, !c.taken);
        EXPECT_EQ(Option("ScreenWidth")->GetInt(), c.taken ? c.width : 640);
        EXPECT_EQ(Option("ScreenHeight")->GetInt(), c.taken ? c.height : 480);
        EXPECT_EQ(Option("RefreshRate")->GetInt(), c.taken ? c.refresh : 60);
        // The refusal covers the display mode only; a setting read before it keeps the value from
        // the stream.
        EXPECT_EQ(Option("ControllerConfig")->GetInt(), 3);
        EXPECT_EQ(err.find("display mode") != std::string::npos, !c.taken) << err;
    }
}

// Checks the test a caller can make before reading: the version must be a known one and the data
// must reach the end of that version's layout. Bytes after that end are allowed.
TEST_F(OptionsSerializerTest, OnlyAWholeStreamOfAKnownVersionIsWellFormed)
{
    SettingsBuffer buffer;
    const int32_t length = m_serializer.Write(buffer);
    ASSERT_GT(length, 60);
    const uint8_t* data = buffer.GetData();
    EXPECT_TRUE(OptionsSerializer::IsWellFormed(data, static_cast<size_t>(length)));
    EXPECT_TRUE(OptionsSerializer::IsWellFormed(data, SettingsBuffer::Size));
    // Every cut short of the whole stream.
    for (int32_t cut = 0; cut < length; ++cut)
        ASSERT_FALSE(OptionsSerializer::IsWellFormed(data, static_cast<size_t>(cut))) << cut;
    // Versions 0 and 1 are refused here just as reading them changes nothing, and 7 and -1 lie
    // outside the range on either side.
    for (int32_t version : {0, 1, 7, -1}) {
        std::vector<uint8_t> other(data, data + SettingsBuffer::Size);
        std::memcpy(other.data(), &version, sizeof(version));
        EXPECT_FALSE(OptionsSerializer::IsWellFormed(other.data(), other.size())) << version;
    }
    // The shorter streams of the older versions are whole at their own lengths.
    OptionsStreamWriter two(2);
    ChangedSettings(two);
    EXPECT_TRUE(OptionsSerializer::IsWellFormed(two.Bytes().data(), two.Bytes().size()));
    EXPECT_FALSE(OptionsSerializer::IsWellFormed(two.Bytes().data(), two.Bytes().size() - 1));
}

TEST_F(OptionsSerializerTest, ValuesKeepTheirDeclaredTypes)
{
    // Gives an integer option a string. The writer must still emit one four-byte word for it,
    // otherwise the length and the start of the texts at byte 60 would shift. Reading then makes
    // the option an integer again.
    Option("ScreenWidth")->SetString("wide");
    SettingsBuffer buffer;
    EXPECT_EQ(m_serializer.Write(buffer), 1314);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetData() + 60), "!lalt|tab");

    m_serializer.Read(buffer);
    EXPECT_EQ(Option("ScreenWidth")->GetType(), RegistryValue::TypeInt);
    EXPECT_STREQ(Text("VavuzovControl1"), "!lalt|tab");
}

TEST(ByteBufferTest, BuffersAreZeroedAtTheirSizes)
{
    SettingsBuffer settings;
    SaveDataBuffer save;
    SaveHeaderBuffer header;
    EXPECT_EQ(settings.GetSize(), 2048u);
    EXPECT_EQ(save.GetSize(), 16384u);
    EXPECT_EQ(header.GetSize(), 256u);
    for (uint32_t i = 0; i < save.GetSize(); ++i)
        ASSERT_EQ(save.GetData()[i], 0) << i;
    EXPECT_STREQ(header.GetName(), "");
    EXPECT_EQ(header.GetValue(), 0u);
}

TEST(ByteBufferTest, SaveHeaderParsesNameAndValue)
{
    SaveHeaderBuffer header;
    uint8_t* data = header.GetData();
    // The nine bytes include the terminator. The name field starts at byte 8 and is 64 bytes long,
    // which puts the value at byte 72, lowest byte first.
    std::memcpy(data + 8, "Sector 7", 9);
    data[72] = 0x78;
    data[73] = 0x56;
    data[74] = 0x34;
    data[75] = 0x12;
    header.ParseHeader();
    EXPECT_STREQ(header.GetName(), "Sector 7");
    EXPECT_EQ(header.GetValue(), 0x12345678u);

    // Fills the whole field without a terminator. The parsed name has to end by itself, so it
    // keeps 63 characters and gives up the last one.
    std::memset(data + 8, 'n', 64);
    header.ParseHeader();
    EXPECT_EQ(std::strlen(header.GetName()), 63u);

    // An empty field must also clear the name left by the previous parse.
    data[8] = 0;
    header.ParseHeader();
    EXPECT_STREQ(header.GetName(), "");
}

} // namespace
