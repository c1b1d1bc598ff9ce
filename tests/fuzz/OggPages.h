#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

// Sets the checksum of every whole Ogg page in the bytes, so that a change inside a page
// reaches the decoders instead of failing the page's check. Bytes between pages and a page
// cut short stay as they are.
inline void SetOggChecksums(std::vector<uint8_t>& bytes)
{
    constexpr size_t HeaderSize = 27;
    size_t at = 0;
    while (bytes.size() - at >= HeaderSize) {
        if (std::memcmp(&bytes[at], "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t header = HeaderSize + bytes[at + 26];
        if (bytes.size() - at < header)
            break;
        size_t body = 0;
        for (size_t i = HeaderSize; i < header; ++i)
            body += bytes[at + i];
        if (bytes.size() - at - header < body)
            break;
        ogg_page page{&bytes[at], static_cast<long>(header), &bytes[at + header], static_cast<long>(body)};
        ogg_page_checksum_set(&page);
        at += header + body;
    }
}

} // namespace fuzz
