#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes a seed file of the fuzz corpora whole; false when it cannot.
inline bool WriteSeedFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
