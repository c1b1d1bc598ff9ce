#pragma once

#include "core/ZlibCodec.h"

// Codec for raw deflate data: no zlib header, no checksum.
class ZlibCodecB final : public ZlibCodec {
public:
    ZlibCodecB() : ZlibCodec(-15) { }
};
