#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The channel tracks of a track-set "Anim" asset, byte for byte: per channel a 40-byte
// header {kind, key count, name[32]}, the times padded to four floats, then the values.
//
//     AnimChannelWriter channels;
//     channels.AddFloat("FOV", {{0.0f, 1.0f}, {2.0f, 1.2f}});
//     std::vector<uint8_t> data = channels.Write(); // channels.GetCount() channels
class AnimChannelWriter {
public:
    using Vector4 = std::array<float, 4>;
    // A rotation quaternion and a translation.
    struct TransformKey
    {
        Vector4 m_rotation{0.0f, 0.0f, 0.0f, 1.0f};
        Vector4 m_translation{0.0f, 0.0f, 0.0f, 0.0f};
    };

    // Keys as (time, value).
    void AddFloat(const std::string& name, const std::vector<std::pair<float, float>>& keys);
    // Kind 1 or 2.
    void AddVector(const std::string& name, const std::vector<std::pair<float, Vector4>>& keys, int32_t kind = 1);
    void AddTransform(const std::string& name, const std::vector<std::pair<float, TransformKey>>& keys);
    // A header with nothing after it (other kinds, or damaged channels).
    void AddHeaderOnly(int32_t kind, int32_t keyCount, const std::string& name);

    int32_t GetCount() const { return m_count; }
    std::vector<uint8_t> Write() const { return m_bytes; }

private:
    void PutHeader(int32_t kind, int32_t keyCount, const std::string& name);
    void PutFloat(float value);
    void PutTimes(const std::vector<float>& times);

    std::vector<uint8_t> m_bytes;
    int32_t m_count = 0;
};
