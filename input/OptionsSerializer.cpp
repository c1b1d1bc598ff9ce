/*
 * Stores the game options held in the registry as one flat byte stream and loads such streams
 * back. A stream is a version word, then the settings as 4-byte words, then the control bindings
 * as zero-terminated texts; nothing in it names a value, so the order alone tells what is what.
 * Write and ReadStream must therefore agree on that order. Read puts the values into the registry
 * and gives refused settings their defaults, while IsWellFormed walks the same path without
 * touching the registry. The small reader and writer classes stop at their first failure, so their
 * callers check once at the end.
 */
#include "input/OptionsSerializer.h"

#include "core/Matrix.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/Vector.h"
#include "engine/entity/StaticConfig.h"
#include "input/ByteBuffer.h"
#include "input/ControlActions.h"

#include "core/Log.h"
#include "core/TestReset.h"
#include "engine/services/InputServices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "the stream is little-endian and copied as is");

namespace {

constexpr const char* OptionsSerializerOptionsKey = "Shared_Game_Data\\Options";
// The binding slot whose texts are rewritten when a version 5 stream is read.
constexpr int32_t PadSlot = 3;

// One entry of the stream's settings. The type decides how the 4-byte word is read, and the limits
// are floats for whole numbers too, which is exact for limits as small as these.
struct Setting
{
    const char* m_name;
    int32_t m_type;
    // The values the setting can mean (inclusive; a bool is 0 or 1).
    float m_min;
    float m_max;
};

// The 13 settings of every version from 2 on, then "PointerSensitivity" (from 3). Volumes,
// brightness, gamma and the pointer's sensitivity are fractions; the controller configurations
// are 1 to 3; the multisample types and anisotropy levels are the device's.
constexpr Setting Settings[] = {
    {"InvertYAxis", RegistryValue::TypeBool, 0, 1},     {"SoundVolume", RegistryValue::TypeFloat, 0, 1},
    {"UIVolume", RegistryValue::TypeFloat, 0, 1},       {"MusicVolume", RegistryValue::TypeFloat, 0, 1},
    {"Brightness", RegistryValue::TypeFloat, 0, 1},     {"Gamma", RegistryValue::TypeFloat, 0, 1},
    {"ControllerConfig", RegistryValue::TypeInt, 1, 3}, {"ScreenWidth", RegistryValue::TypeInt, 1, 16384},
    {"ScreenHeight", RegistryValue::TypeInt, 1, 16384}, {"RefreshRate", RegistryValue::TypeInt, -1, 1000},
    {"AntiAliasing", RegistryValue::TypeInt, 0, 16},    {"AnisotropicFiltering", RegistryValue::TypeInt, 1, 16},
    {"ShadowQuality", RegistryValue::TypeInt, 0, 3},    {"PointerSensitivity", RegistryValue::TypeFloat, 0, 1},
};
// Version 2 streams stop after these 13 words, so a new setting can only go at the end of the
// table and needs a version test in ReadStream.
constexpr int32_t BaseSettingCount = 13;
constexpr int32_t SettingCount = 14;
// Indexes into Settings, counted from 0. They must move with the table if it is ever reordered.
constexpr int32_t ScreenWidthSetting = 7;
constexpr int32_t ScreenHeightSetting = 8;
constexpr int32_t RefreshRateSetting = 9;
// IsWellFormed accepts these versions alone, while Read takes whatever is above 1.
constexpr int32_t KnownVersions[] = {2, 3, 4, 5, 6};

// The setting's word as the value it stands for, or false when it means nothing.
bool InRange(const Setting& setting, uint32_t word, std::string& text)
{
    char shown[32];
    bool ok = false;
    if (setting.m_type == RegistryValue::TypeFloat) {
        float f;
        std::memcpy(&f, &word, sizeof(f));
        // The finite test turns away NaN and infinities, which a damaged word can easily spell.
        ok = std::isfinite(f) && f >= setting.m_min && f <= setting.m_max;
        std::snprintf(shown, sizeof(shown), "%g", static_cast<double>(f));
    } else {
        const auto i = static_cast<int32_t>(word);
        // The word is read as signed, so 0xFFFFFFFF is -1: allowed for RefreshRate, refused for
        // ScreenWidth. A bool word of 2 is refused as well, since its limit is 1.
        ok = static_cast<float>(i) >= setting.m_min && static_cast<float>(i) <= setting.m_max;
        std::snprintf(shown, sizeof(shown), "%d", i);
    }
    // The text is filled in whether or not the value is accepted; the caller uses it to name a
    // refused one.
    text = shown;
    return ok;
}

// The refused list of the last Read, kept so that the same list is not logged again on each load.
std::string g_lastRefused;

// The option's start-up default from the static settings.
void SetDefault(RegistryValue* value, const char* name)
{
    if (value == nullptr)
        return;
    for (int32_t i = 0; i < StaticConfig::ValueCount; ++i) {
        const StaticConfig::Definition& d = StaticConfig::GetDefinition(i);
        // Both the key path and the name must match, so a value of the same name under another key
        // is not mistaken for the option. If nothing matches, the value stays as it is.
        if (std::strcmp(d.m_keyPath, StaticConfig::OptionsKey) != 0 || std::strcmp(d.m_valueName, name) != 0)
            continue;
        if (d.m_type == StaticConfig::TypeBool)
            value->SetBool(d.m_default.m_bool);
        else if (d.m_type == StaticConfig::TypeFloat)
            value->SetFloat(d.m_default.m_float);
        else if (d.m_type == StaticConfig::TypeInt)
            value->SetInt(d.m_default.m_int);
        return;
    }
}

// The binding layout of versions 3 and 4.
constexpr const char* OldBindingActions[] = {"Attack_PitchUp",
                                             "Attack_PitchDown",
                                             "Attack_RollLeft",
                                             "Attack_RollRight",
                                             "Attack_TurnLeft",
                                             "Attack_TurnRight",
                                             "Assault_StrafeUp",
                                             "Assault_StrafeDown",
                                             "Assault_StrafeLeft",
                                             "Assault_StrafeRight",
                                             "Attack_FireWeapon1",
                                             "Attack_FireWeapon2",
                                             "Attack_FireCountermeasures",
                                             "Attack_FireEMP",
                                             "Assault_TransformAttack",
                                             "Attack_TransformAssault",
                                             "Attack_TransformTurret",
                                             "Attack_ChangeTarget",
                                             "Attack_Thrust",
                                             "Attack_Boost",
                                             "Assault_StrafeLock",
                                             "Attack_Brake",
                                             "Attack_RearView"};

struct PadNameRewrite
{
    const char* m_from;
    const char* m_to;
};

// The order matters because ReplaceAll matches beginnings: "|back" has to be replaced before "|b",
// or it would turn into "|pad2ack". No search text is the beginning of "|pad" or "|!pad", so a
// finished replacement is not changed by a later row.
constexpr PadNameRewrite PadNameRewrites[] = {
    {"|dp_up", "|pad13"},   {"|!dp_up", "|!pad13"},   {"|dp_down", "|pad15"},  {"|!dp_down", "|!pad15"},
    {"|dp_left", "|pad16"}, {"|!dp_left", "|!pad16"}, {"|dp_right", "|pad14"}, {"|!dp_right", "|!pad14"},
    {"|back", "|pad8"},     {"|!back", "|!pad8"},     {"|start", "|pad7"},     {"|!start", "|!pad7"},
    {"|ls_click", "|pad9"}, {"|!ls_click", "|!pad9"}, {"|rs_click", "|pad10"}, {"|!rs_click", "|!pad10"},
    {"|lb", "|pad6"},       {"|!lb", "|!pad6"},       {"|lt", "|pad11"},       {"|!lt", "|!pad11"},
    {"|rb", "|pad5"},       {"|!rb", "|!pad5"},       {"|rt", "|pad12"},       {"|!rt", "|!pad12"},
    {"|y", "|pad4"},        {"|!y", "|!pad4"},        {"|a", "|pad1"},         {"|!a", "|!pad1"},
    {"|x", "|pad3"},        {"|!x", "|!pad3"},        {"|b", "|pad2"},         {"|!b", "|!pad2"},
};

constexpr size_t RewriteTextSize = 64;

// Every occurrence, left to right without overlaps; the result is cut at 63 characters.
void ReplaceAll(char (&text)[RewriteTextSize], const char* from, const char* to)
{
    char result[RewriteTextSize];
    const size_t fromLength = std::strlen(from);
    size_t out = 0;
    // The bound keeps one byte free for the terminator. The loop moves along the source, so text
    // just inserted is not searched again in the same pass.
    for (const char* p = text; *p != '\0' && out + 1 < RewriteTextSize;) {
        if (std::strncmp(p, from, fromLength) == 0) {
            for (const char* t = to; *t != '\0' && out + 1 < RewriteTextSize; ++t)
                result[out++] = *t;
            p += fromLength;
        } else {
            result[out++] = *p++;
        }
    }
    result[out] = '\0';
    // The count includes the terminator, and out is at most 63, so the copy fits.
    std::memcpy(text, result, out + 1);
}

RegistryValue* FindOption(const char* name)
{
    return GetRegistry().FindValue(OptionsSerializerOptionsKey, name);
}

RegistryValue* FindBindingOption(const char* action, int32_t slot)
{
    char name[128];
    // Builds the registry name of one slot: "Attack_Boost" with slot 3 gives
    // "Attack_BoostControl3".
    std::snprintf(name, sizeof(name), "%sControl%d", action, slot);
    return FindOption(name);
}

// The option groups after "Vavuzov", in stream order.
constexpr int32_t FirstStreamGroup = 1;

// Appends values to a buffer of fixed size. After the first value that does not fit, m_ok stays
// false and later calls do nothing, so a smaller value cannot slip in behind a gap.
class StreamWriter {
public:
    StreamWriter(uint8_t* data, size_t size) { m_cursor = {data, size, 0}; }

    void PutWord(uint32_t word)
    {
        // The offset moves only after this check and so never passes the size, which keeps the
        // subtraction from wrapping around.
        if (m_ok && m_cursor.m_size - m_cursor.m_offset >= sizeof(word)) {
            std::memcpy(m_cursor.m_data + m_cursor.m_offset, &word, sizeof(word));
            m_cursor.m_offset += sizeof(word);
        } else {
            m_ok = false;
        }
    }

    void Put(RegistryValue* value, int32_t type)
    {
        if (m_ok)
            m_ok = WriteOptionValue(m_cursor, value, type);
    }

    // The number of bytes written, or -1 if anything failed; the buffer may then hold the first
    // part of a stream.
    int32_t Result() const { return m_ok ? static_cast<int32_t>(m_cursor.m_offset) : -1; }

private:
    OptionWriteCursor m_cursor;
    bool m_ok = true;
};

// The counterpart of StreamWriter. GetVersion comes first, as it places the cursor behind the
// version word; the values must then be fetched in stream order.
class StreamReader {
public:
    StreamReader(const uint8_t* data, size_t size) { m_cursor = {data, size, 0}; }

    // Stops for good at the first value the stream does not hold.
    void Get(RegistryValue* value, int32_t type)
    {
        if (m_ok)
            m_ok = ReadOptionValue(m_cursor, value, type);
    }

    // The next word as it stands, the cursor past it; false once the stream has ended.
    bool GetWord(uint32_t& word)
    {
        if (m_ok && m_cursor.m_size - m_cursor.m_offset >= sizeof(word)) {
            std::memcpy(&word, m_cursor.m_data + m_cursor.m_offset, sizeof(word));
            m_cursor.m_offset += sizeof(word);
            return true;
        }
        m_ok = false;
        return false;
    }

    bool Ok() const { return m_ok; }

    bool GetVersion(int32_t& version)
    {
        // Too few bytes are reported by the return value alone and leave m_ok as it was, so the
        // caller has to check it.
        if (m_cursor.m_size < sizeof(version))
            return false;
        std::memcpy(&version, m_cursor.m_data, sizeof(version));
        m_cursor.m_offset = sizeof(version);
        return true;
    }

private:
    OptionReadCursor m_cursor;
    bool m_ok = true;
};

// The options must exist before they are stored or loaded.
void EnsureOptions()
{
    StaticConfig::BindAll();
    RegisterControlActions();
}

} // namespace

bool WriteOptionValue(OptionWriteCursor& cursor, const RegistryValue* value, int32_t type)
{
    // Room for the matrix block, the largest one built here. Strings are not copied into it but
    // written straight from their own text.
    uint8_t bytes[RegistryValue::MatrixBlockSize];
    const void* source = bytes;
    size_t length = 4;
    uint32_t word = 0;
    switch (type) {
    case RegistryValue::TypeBool:
        // A missing value is still written, as 0, an identity matrix, a zero vector or an empty
        // text, so the values behind it keep their places. A bool takes a full 4-byte word.
        word = value != nullptr && value->GetBool() ? 1u : 0u;
        break;
    case RegistryValue::TypeFloat: {
        const float f = value != nullptr ? value->GetFloat() : 0.0f;
        std::memcpy(&word, &f, sizeof(word));
        break;
    }
    case RegistryValue::TypeInt:
    case RegistryValue::TypeUInt:
        // Signed values go through GetUInt as well, since only their 32 bits are stored.
        word = value != nullptr ? value->GetUInt() : 0u;
        break;
    case RegistryValue::TypeMatrix: {
        const Matrix m = value != nullptr ? value->GetMatrix() : Matrix::Identity;
        std::memcpy(bytes, &m, RegistryValue::MatrixBlockSize);
        length = RegistryValue::MatrixBlockSize;
        break;
    }
    case RegistryValue::TypeVector: {
        const Vector v = value != nullptr ? value->GetVector() : Vector::ZeroVector;
        std::memcpy(bytes, &v, RegistryValue::VectorBlockSize);
        length = RegistryValue::VectorBlockSize;
        break;
    }
    case RegistryValue::TypeString: {
        const char* text = value != nullptr ? value->GetString() : nullptr;
        source = text != nullptr ? text : "";
        // The terminator is part of the stored text and marks its end for the reader: "ab" takes 3
        // bytes.
        length = std::strlen(static_cast<const char*>(source)) + 1;
        break;
    }
    default:
        return false;
    }
    // Only the one-word types need this copy. A short text such as "ab" also has a length below 4,
    // but its source is not the local buffer, so it is left out.
    if (length <= 4 && source == bytes)
        std::memcpy(bytes, &word, sizeof(word));
    // The length is compared with the room left instead of being added to the offset, so nothing
    // can overflow. On failure neither the buffer nor the cursor changes.
    if (cursor.m_offset > cursor.m_size || length > cursor.m_size - cursor.m_offset)
        return false;
    std::memcpy(cursor.m_data + cursor.m_offset, source, length);
    cursor.m_offset += length;
    return true;
}

bool ReadOptionValue(OptionReadCursor& cursor, RegistryValue* value, int32_t type)
{
    if (cursor.m_offset > cursor.m_size)
        return false;
    const uint8_t* at = cursor.m_data + cursor.m_offset;
    const size_t left = cursor.m_size - cursor.m_offset;
    if (type == RegistryValue::TypeString) {
        // The terminator must lie inside the stream; otherwise SetString would read on past its
        // end.
        const void* end = std::memchr(at, 0, left);
        if (end == nullptr)
            return false;
        if (value != nullptr)
            value->SetString(reinterpret_cast<const char*>(at));
        // Moves past the text and its terminator, also when there is no value to receive it.
        cursor.m_offset += static_cast<size_t>(static_cast<const uint8_t*>(end) - at) + 1;
        return true;
    }
    // Bool, float and both integer types take 4 bytes; an unknown type fails without moving the
    // cursor.
    size_t length = 4;
    if (type == RegistryValue::TypeMatrix)
        length = RegistryValue::MatrixBlockSize;
    else if (type == RegistryValue::TypeVector)
        length = RegistryValue::VectorBlockSize;
    else if (type < RegistryValue::TypeBool || type > RegistryValue::TypeVector)
        return false;
    if (length > left)
        return false;
    // A null value only skips the bytes. ReadStream relies on this when it walks a stream without
    // loading it, and for options that the registry does not have.
    if (value != nullptr) {
        uint32_t word = 0;
        std::memcpy(&word, at, sizeof(word));
        switch (type) {
        case RegistryValue::TypeBool:
            value->SetBool(word != 0);
            break;
        case RegistryValue::TypeFloat: {
            float f;
            std::memcpy(&f, &word, sizeof(f));
            value->SetFloat(f);
            break;
        }
        case RegistryValue::TypeInt:
            value->SetInt(static_cast<int32_t>(word));
            break;
        case RegistryValue::TypeUInt:
            value->SetUInt(word);
            break;
        case RegistryValue::TypeMatrix: {
            Matrix m;
            std::memcpy(&m, at, RegistryValue::MatrixBlockSize);
            value->SetMatrix(m);
            break;
        }
        // Strings and unknown types have returned by now, so only the vector is left for this
        // case.
        default: {
            Vector v;
            std::memcpy(&v, at, RegistryValue::VectorBlockSize);
            value->SetVector(v);
            break;
        }
        }
    }
    cursor.m_offset += length;
    return true;
}

void RewritePadBindingNames(RegistryValue* value)
{
    // Other types are left alone, as storing a text would change what the option holds.
    if (value == nullptr || value->GetType() != RegistryValue::TypeString)
        return;
    char text[RewriteTextSize];
    const char* current = value->GetString();
    std::snprintf(text, sizeof(text), "%s", current != nullptr ? current : "");
    // Each row works on the result of the rows before it: "|back|b" first becomes "|pad8|b" and
    // later "|pad8|pad2".
    for (const PadNameRewrite& rewrite : PadNameRewrites)
        ReplaceAll(text, rewrite.m_from, rewrite.m_to);
    value->SetString(text);
}

int32_t OptionsSerializer::Write(SettingsBuffer& buffer)
{
    return Write(buffer.GetData(), buffer.GetSize());
}

int32_t OptionsSerializer::Write(uint8_t* data, size_t size)
{
    if (data == nullptr)
        return -1;
    // Without this, options not registered yet would be missing from the registry and be stored as
    // zeros and empty texts.
    EnsureOptions();
    StreamWriter writer(data, size);
    // The version is 4 bytes and the 14 settings take 4 each, so the bindings start at offset 60.
    writer.PutWord(static_cast<uint32_t>(Version));
    for (const Setting& setting : Settings)
        writer.Put(FindOption(setting.m_name), setting.m_type);
    // The slots of "Vavuzov" stand before the other groups, and ReadStream expects them there.
    // That is why the loop over the groups starts at 1.
    for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
        writer.Put(FindBindingOption("Vavuzov", slot), RegistryValue::TypeString);
    for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
        for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
            writer.Put(FindBindingOption(GetControlBindingOption(group).m_action, slot), RegistryValue::TypeString);
    return writer.Result();
}

OptionsReadResult OptionsSerializer::Read(const SettingsBuffer& buffer)
{
    return Read(buffer.GetData(), buffer.GetSize());
}

namespace {

// Reads every value of the version's stream; with values false it only walks over them.
// Settings outside their range are named in refused and not taken.
void ReadStream(StreamReader& reader, int32_t version, bool values, const platform::DisplayMode* modes,
                int32_t modeCount, std::string& refused, OptionsReadResult& result)
{
    // With values false these hand out null, so each read below just moves the cursor and the
    // registry stays untouched.
    const auto option = [values](const char* name) { return values ? FindOption(name) : nullptr; };
    const auto binding = [values](const char* action, int32_t slot) {
        return values ? FindBindingOption(action, slot) : nullptr;
    };
    const int32_t settingCount = version > 2 ? SettingCount : BaseSettingCount;
    uint32_t words[SettingCount] = {};
    bool taken[SettingCount] = {};
    int32_t wordsRead = 0;
    // wordsRead counts complete words only: a stream with 22 bytes after its version gives 5, and
    // the last 2 bytes are not used.
    for (int32_t i = 0; i < settingCount && reader.GetWord(words[i]); ++i, ++wordsRead) {
        std::string shown;
        taken[i] = InRange(Settings[i], words[i], shown);
        // Refusals are gathered only on a real load, so a mere walk leaves the list and the count
        // alone.
        if (!taken[i] && values) {
            refused += refused.empty() ? "" : ", ";
            refused += std::string(Settings[i].m_name) + " " + shown;
            ++result.m_refusedCount;
        }
    }
    // The display mode is taken whole or not at all: one the adapter lists, when it lists any.
    const auto width = static_cast<int32_t>(words[ScreenWidthSetting]);
    const auto height = static_cast<int32_t>(words[ScreenHeightSetting]);
    const auto refresh = static_cast<int32_t>(words[RefreshRateSetting]);
    // Words that were not read are 0 and not marked as taken, so a stream that ends early cannot
    // pass this test.
    bool modeTaken = taken[ScreenWidthSetting] && taken[ScreenHeightSetting] && taken[RefreshRateSetting];
    // Without a list of modes the range checks alone decide.
    if (modeTaken && modes != nullptr && modeCount > 0)
        modeTaken = std::any_of(modes, modes + modeCount, [&](const platform::DisplayMode& mode) {
            // A rate of 0 or below leaves the choice open: 1920 x 1080 at -1 fits a listed 1920 x
            // 1080 at 60 Hz.
            return static_cast<int32_t>(mode.width) == width && static_cast<int32_t>(mode.height) == height &&
                (refresh <= 0 || static_cast<int32_t>(mode.refreshRate) == refresh);
        });
    // The rate has index 9, so with 9 words or fewer the mode is incomplete. It is then not taken,
    // but it is not reported as refused either.
    if (wordsRead <= RefreshRateSetting)
        modeTaken = false;
    else if (!modeTaken && values) {
        // If one of the three was out of range it has already been named and counted above. The
        // mode itself is named only when each number was fine and the combination was not listed.
        if (taken[ScreenWidthSetting] && taken[ScreenHeightSetting] && taken[RefreshRateSetting]) {
            refused += refused.empty() ? "" : ", ";
            refused += "display mode " + std::to_string(width) + " x " + std::to_string(height) + " at " +
                std::to_string(refresh) + " Hz";
            ++result.m_refusedCount;
        }
        result.m_displayModeRefused = true;
    }
    // What the stream holds is taken even when it ends early; a value refused takes its default.
    for (int32_t i = 0; i < wordsRead && values; ++i) {
        const bool display = i == ScreenWidthSetting || i == ScreenHeightSetting || i == RefreshRateSetting;
        // Width, height and rate share one verdict. If the rate alone is refused, all three go
        // back to their defaults, so a mixed mode cannot arise.
        if (!(display ? modeTaken : taken[i])) {
            SetDefault(option(Settings[i].m_name), Settings[i].m_name);
            continue;
        }
        // The checked word serves as a tiny stream of its own, so that ReadOptionValue does the
        // conversion to the setting's type.
        OptionReadCursor cursor{reinterpret_cast<const uint8_t*>(&words[i]), sizeof(words[i]), 0};
        ReadOptionValue(cursor, option(Settings[i].m_name), Settings[i].m_type);
    }
    // Versions 3 and 4 hold a fixed list of actions, each with all its slots. The list must keep
    // its order, as old streams depend on it.
    if (version == 3 || version == 4)
        for (const char* action : OldBindingActions)
            for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
                reader.Get(binding(action, slot), RegistryValue::TypeString);
    // Version 3 has no "Vavuzov" slots; in version 4 they follow the old actions, and from 5 on
    // they come directly after the settings.
    if (version > 3)
        for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
            reader.Get(binding("Vavuzov", slot), RegistryValue::TypeString);
    // From version 5 on the groups come from the binding table, so its order and size are part of
    // the stream format.
    if (version > 4)
        for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
            for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
                reader.Get(binding(GetControlBindingOption(group).m_action, slot), RegistryValue::TypeString);
    // Version 5 texts use the older pad names. The rewrite works on registry values, so it has to
    // wait until the bindings are read and must not run on a mere walk.
    if (version == 5 && values) {
        RewritePadBindingNames(FindBindingOption("Vavuzov", PadSlot));
        for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
            RewritePadBindingNames(FindBindingOption(GetControlBindingOption(group).m_action, PadSlot));
    }
}

} // namespace

OptionsReadResult OptionsSerializer::Read(const uint8_t* data, size_t size, const platform::DisplayMode* modes,
                                          int32_t modeCount)
{
    OptionsReadResult result;
    if (data == nullptr)
        return result;
    StreamReader reader(data, size);
    int32_t version = 0;
    // A stream too short for a version, or with version 1 or below, returns before any option is
    // touched.
    if (!reader.GetVersion(version) || version <= 1)
        return result;
    EnsureOptions();
    std::string refused;
    ReadStream(reader, version, true, modes, modeCount, refused, result);
    // A list is logged when it is not empty and differs from the last one.
    if (refused != g_lastRefused && !refused.empty())
        LogError("profile: values out of range not taken (their defaults serve): %s", refused.c_str());
    // Stored even when empty, so a load without refusals makes a later return of the same list
    // show up in the log again.
    g_lastRefused = refused;
    return result;
}

bool OptionsSerializer::IsWellFormed(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return false;
    StreamReader reader(data, size);
    int32_t version = 0;
    // The version is checked against the list first, because the walk below would lay out an
    // unknown one like the newest.
    if (!reader.GetVersion(version) ||
        std::find(std::begin(KnownVersions), std::end(KnownVersions), version) == std::end(KnownVersions))
        return false;
    std::string refused;
    OptionsReadResult result;
    ReadStream(reader, version, false, nullptr, 0, refused, result);
    // Only the structure counts: settings out of range do not fail the test, nor do bytes left
    // over behind the last value, but a missing value or an unterminated text does.
    return reader.Ok();
}

void OptionsSerializer::ResetReportForTests()
{
    // After this the next refused list is logged even if it equals the one before.
    g_lastRefused.clear();
}

namespace {
// The constant exists for its initializer, which registers the reset at program start; nothing
// reads it.
[[maybe_unused]] const bool g_reportTestResetRegistered =
    RegisterTestReset(TestResetRank::Registry, &OptionsSerializer::ResetReportForTests);
} // namespace
