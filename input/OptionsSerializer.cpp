#include "input/OptionsSerializer.h"

#include "core/Matrix.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/Vector.h"
#include "engine/entity/StaticConfig.h"
#include "input/ByteBuffer.h"
#include "input/ControlActions.h"

#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the stream is little-endian and copied as is");

namespace {

constexpr const char* OptionsSerializerOptionsKey = "Shared_Game_Data\\Options";
constexpr int32_t PadSlot = 3;

struct Setting
{
    const char* m_name;
    int32_t m_type;
};

// The 13 settings of every version from 2 on, then "PointerSensitivity" (from 3).
constexpr Setting Settings[] = {
    {"InvertYAxis", RegistryValue::TypeBool},     {"SoundVolume", RegistryValue::TypeFloat},
    {"UIVolume", RegistryValue::TypeFloat},       {"MusicVolume", RegistryValue::TypeFloat},
    {"Brightness", RegistryValue::TypeFloat},     {"Gamma", RegistryValue::TypeFloat},
    {"ControllerConfig", RegistryValue::TypeInt}, {"ScreenWidth", RegistryValue::TypeInt},
    {"ScreenHeight", RegistryValue::TypeInt},     {"RefreshRate", RegistryValue::TypeInt},
    {"AntiAliasing", RegistryValue::TypeInt},     {"AnisotropicFiltering", RegistryValue::TypeInt},
    {"ShadowQuality", RegistryValue::TypeInt},    {"PointerSensitivity", RegistryValue::TypeFloat},
};
constexpr int32_t BaseSettingCount = 13;
constexpr int32_t SettingCount = 14;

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
    std::memcpy(text, result, out + 1);
}

RegistryValue* FindOption(const char* name)
{
    return GetRegistry().FindValue(OptionsSerializerOptionsKey, name);
}

RegistryValue* FindBindingOption(const char* action, int32_t slot)
{
    char name[128];
    std::snprintf(name, sizeof(name), "%sControl%d", action, slot);
    return FindOption(name);
}

// The option groups after "Vavuzov", in stream order.
constexpr int32_t FirstStreamGroup = 1;

class StreamWriter {
public:
    StreamWriter(uint8_t* data, size_t size) { m_cursor = {data, size, 0}; }

    void PutWord(uint32_t word)
    {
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

    int32_t Result() const { return m_ok ? static_cast<int32_t>(m_cursor.m_offset) : -1; }

private:
    OptionWriteCursor m_cursor;
    bool m_ok = true;
};

class StreamReader {
public:
    StreamReader(const uint8_t* data, size_t size) { m_cursor = {data, size, 0}; }

    // Stops for good at the first value the stream does not hold.
    void Get(RegistryValue* value, int32_t type)
    {
        if (m_ok)
            m_ok = ReadOptionValue(m_cursor, value, type);
    }

    bool GetVersion(int32_t& version)
    {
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
    uint8_t bytes[RegistryValue::MatrixBlockSize];
    const void* source = bytes;
    size_t length = 4;
    uint32_t word = 0;
    switch (type) {
    case RegistryValue::TypeBool:
        word = value != nullptr && value->GetBool() ? 1u : 0u;
        break;
    case RegistryValue::TypeFloat: {
        const float f = value != nullptr ? value->GetFloat() : 0.0f;
        std::memcpy(&word, &f, sizeof(word));
        break;
    }
    case RegistryValue::TypeInt:
    case RegistryValue::TypeUInt:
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
        length = std::strlen(static_cast<const char*>(source)) + 1;
        break;
    }
    default:
        return false;
    }
    if (length <= 4 && source == bytes)
        std::memcpy(bytes, &word, sizeof(word));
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
        const void* end = std::memchr(at, 0, left);
        if (end == nullptr)
            return false;
        if (value != nullptr)
            value->SetString(reinterpret_cast<const char*>(at));
        cursor.m_offset += static_cast<size_t>(static_cast<const uint8_t*>(end) - at) + 1;
        return true;
    }
    size_t length = 4;
    if (type == RegistryValue::TypeMatrix)
        length = RegistryValue::MatrixBlockSize;
    else if (type == RegistryValue::TypeVector)
        length = RegistryValue::VectorBlockSize;
    else if (type < RegistryValue::TypeBool || type > RegistryValue::TypeVector)
        return false;
    if (length > left)
        return false;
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
    if (value == nullptr || value->GetType() != RegistryValue::TypeString)
        return;
    char text[RewriteTextSize];
    const char* current = value->GetString();
    std::snprintf(text, sizeof(text), "%s", current != nullptr ? current : "");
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
    EnsureOptions();
    StreamWriter writer(data, size);
    writer.PutWord(static_cast<uint32_t>(Version));
    for (const Setting& setting : Settings)
        writer.Put(FindOption(setting.m_name), setting.m_type);
    for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
        writer.Put(FindBindingOption("Vavuzov", slot), RegistryValue::TypeString);
    for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
        for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
            writer.Put(FindBindingOption(GetControlBindingOption(group).m_action, slot), RegistryValue::TypeString);
    return writer.Result();
}

void OptionsSerializer::Read(const SettingsBuffer& buffer)
{
    Read(buffer.GetData(), buffer.GetSize());
}

void OptionsSerializer::Read(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return;
    StreamReader reader(data, size);
    int32_t version = 0;
    if (!reader.GetVersion(version) || version <= 1)
        return;
    EnsureOptions();
    for (int32_t i = 0; i < BaseSettingCount; ++i)
        reader.Get(FindOption(Settings[i].m_name), Settings[i].m_type);
    if (version > 2)
        reader.Get(FindOption(Settings[SettingCount - 1].m_name), Settings[SettingCount - 1].m_type);
    if (version == 3 || version == 4)
        for (const char* action : OldBindingActions)
            for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
                reader.Get(FindBindingOption(action, slot), RegistryValue::TypeString);
    if (version > 3)
        for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
            reader.Get(FindBindingOption("Vavuzov", slot), RegistryValue::TypeString);
    if (version > 4)
        for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
            for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot)
                reader.Get(FindBindingOption(GetControlBindingOption(group).m_action, slot), RegistryValue::TypeString);
    if (version == 5) {
        RewritePadBindingNames(FindBindingOption("Vavuzov", PadSlot));
        for (int32_t group = FirstStreamGroup; group < ControlBindingOptionCount; ++group)
            RewritePadBindingNames(FindBindingOption(GetControlBindingOption(group).m_action, PadSlot));
    }
}
