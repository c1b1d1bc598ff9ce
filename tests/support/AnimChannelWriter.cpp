/*
 * Appends track channels to one growing buffer: a header, the key times, then the values, with
 * numbers copied in the host's byte order. Each Add method goes through PutHeader, which also
 * counts the channel, so the count and the bytes grow together.
 */
#include "support/AnimChannelWriter.h"

#include <cstring>

void AnimChannelWriter::PutFloat(float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
}

void AnimChannelWriter::PutHeader(int32_t kind, int32_t keyCount, const std::string& name)
{
    // Starts zeroed, so a short name is padded with zeros. A name of 32 bytes or more is cut at 32
    // and has no terminating zero.
    uint8_t header[40] = {};
    std::memcpy(header, &kind, 4);
    std::memcpy(header + 4, &keyCount, 4);
    std::memcpy(header + 8, name.data(), name.size() < 32 ? name.size() : 32);
    m_bytes.insert(m_bytes.end(), header, header + 40);
    ++m_count;
}

void AnimChannelWriter::PutTimes(const std::vector<float>& times)
{
    for (float t : times)
        PutFloat(t);
    // Fills up to a multiple of four: five times get three zeros, while four or none get nothing.
    for (size_t i = times.size(); i % 4 != 0; ++i)
        PutFloat(0.0f);
}

void AnimChannelWriter::AddFloat(const std::string& name, const std::vector<std::pair<float, float>>& keys)
{
    PutHeader(0, static_cast<int32_t>(keys.size()), name);
    std::vector<float> times;
    std::vector<float> values;
    for (const auto& [time, value] : keys) {
        times.push_back(time);
        values.push_back(value);
    }
    PutTimes(times);
    // Single-float values take the same padding as times, so two keys give four floats of each.
    // Vector values need none, being four floats already.
    PutTimes(values);
}

void AnimChannelWriter::AddVector(const std::string& name, const std::vector<std::pair<float, Vector4>>& keys,
                                  int32_t kind)
{
    PutHeader(kind, static_cast<int32_t>(keys.size()), name);
    std::vector<float> times;
    for (const auto& key : keys)
        times.push_back(key.first);
    PutTimes(times);
    for (const auto& key : keys)
        for (float f : key.second)
            PutFloat(f);
}

void AnimChannelWriter::AddTransform(const std::string& name, const std::vector<std::pair<float, TransformKey>>& keys)
{
    PutHeader(3, static_cast<int32_t>(keys.size()), name);
    std::vector<float> times;
    for (const auto& key : keys)
        times.push_back(key.first);
    PutTimes(times);
    // Values are interleaved by key: four rotation floats, then four translation floats, before
    // the next key.
    for (const auto& key : keys) {
        for (float f : key.second.m_rotation)
            PutFloat(f);
        for (float f : key.second.m_translation)
            PutFloat(f);
    }
}

void AnimChannelWriter::AddHeaderOnly(int32_t kind, int32_t keyCount, const std::string& name)
{
    PutHeader(kind, keyCount, name);
}
