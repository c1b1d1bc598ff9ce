/*
 * Splits an Ogg file into Theora packets held in memory, then decodes them all and copies out the
 * cropped pictures. BareOpen parses the headers and keeps the data packets, BareStart makes the
 * decoder, and BareDecodeAll feeds it each packet in order. Since decoding advances the decoder's
 * state, call BareStart again before each further run. BareClose frees everything.
 */
#include "movies/BareTheora.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstring>

struct BareTheora
{
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> granules;
};

BareTheora* BareOpen(const std::vector<uint8_t>& file)
{
    auto* movie = new BareTheora();
    th_info_init(&movie->info);
    th_comment_init(&movie->comment);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into one buffer, so the page loop never has to ask for more data.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_stream_state stream;
    bool started = false;
    bool headers = true;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            // The first page's serial number selects the stream; pages with another serial are
            // refused by ogg_stream_pagein and skipped.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            // A positive result means a header was consumed. The first packet that gives anything
            // else is already picture data, so it falls through and is stored with the rest.
            if (headers && th_decode_headerin(&movie->info, &movie->comment, &movie->setup, &packet) > 0)
                continue;
            headers = false;
            // The bytes are copied because the packet points into memory the stream reuses.
            movie->packets.emplace_back(packet.packet, packet.packet + packet.bytes);
            movie->granules.push_back(packet.granulepos);
        }
    }
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    if (movie->setup == nullptr || movie->packets.empty()) {
        BareClose(movie);
        return nullptr;
    }
    return movie;
}

bool BareStart(BareTheora* movie)
{
    if (movie->decoder != nullptr)
        th_decode_free(movie->decoder);
    movie->decoder = th_decode_alloc(&movie->info, movie->setup);
    return movie->decoder != nullptr;
}

uint32_t BareDecodeAll(BareTheora* movie, uint8_t* y, uint8_t* cr, uint8_t* cb)
{
    th_dec_ctx* decoder = movie->decoder;
    if (decoder == nullptr)
        return 0;
    const th_info& info = movie->info;
    uint32_t frames = 0;
    for (size_t i = 0; i < movie->packets.size(); ++i) {
        ogg_packet packet{};
        packet.packet = movie->packets[i].data();
        packet.bytes = static_cast<long>(movie->packets[i].size());
        packet.granulepos = movie->granules[i];
        // Numbering starts at 3 because three header packets come before the data.
        packet.packetno = static_cast<ogg_int64_t>(i + 3);
        const int result = th_decode_packetin(decoder, &packet, nullptr);
        // A duplicate frame still counts and its picture is copied again; packets with other
        // nonzero results are skipped.
        if (result != 0 && result != TH_DUPFRAME)
            continue;
        th_ycbcr_buffer planes;
        th_decode_ycbcr_out(decoder, planes);
        const uint32_t w = info.pic_width;
        const uint32_t h = info.pic_height;
        // Rows are copied one by one because the decoder's stride may exceed the picture width,
        // and the picture may start inside the frame.
        for (uint32_t row = 0; row < h; ++row)
            std::memcpy(y + row * w, planes[0].data + (info.pic_y + row) * planes[0].stride + info.pic_x, w);
        for (uint32_t row = 0; row < (h + 1) / 2; ++row) {
            // Chroma sizes round up, so a width of 321 gives 161 bytes a row. Plane 1 is Cb and
            // plane 2 is Cr.
            const ptrdiff_t at = (info.pic_y / 2 + row) * planes[1].stride + info.pic_x / 2;
            std::memcpy(cr + row * ((w + 1) / 2), planes[2].data + at, (w + 1) / 2);
            std::memcpy(cb + row * ((w + 1) / 2), planes[1].data + at, (w + 1) / 2);
        }
        ++frames;
    }
    return frames;
}

void BareClose(BareTheora* movie)
{
    // BareOpen also calls this on a movie it gives up on, when the decoder and perhaps the setup
    // are still null.
    if (movie->decoder != nullptr)
        th_decode_free(movie->decoder);
    if (movie->setup)
        th_setup_free(movie->setup);
    th_comment_clear(&movie->comment);
    th_info_clear(&movie->info);
    delete movie;
}
