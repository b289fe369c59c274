// Ogg Vorbis encoding through libvorbisenc, one packet stream written page by page into memory.
#include "tests/kit/kit_ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace drovik::kit {

namespace {

// The page only points into the stream's own buffers, which the next call on that stream may
// overwrite, so header and body are copied out at once. The header has to come first, as a reader
// finds the page by it.
void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, int channels, int rate, float quality,
                               uint32_t serial) {
    std::vector<uint8_t> out;
    // Must come before the division by channels below; nothing is initialised yet, so there is
    // nothing to clear.
    if (channels < 1) return out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Fails for a channel count, rate or quality that has no encoder setup. The info struct still
    // has to be cleared then.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "drovik test kit");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(serial));  // a fixed serial number: the same input, the same bytes
    ogg_packet header, commentHeader, codeHeader;
    // A Vorbis stream opens with these three packets in this order: identification, comments,
    // codebooks. No audio packet may go in before them.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing forces out a partly filled page, which pageout would hold back. The audio packets
    // thereby start on a page of their own, as Vorbis in Ogg demands.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    // Rounds down, so an incomplete last frame is dropped: 7 samples in 2 channels make 3 frames.
    const size_t frames = samples.size() / size_t(channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // For 10000 frames the passes take 4096, 4096 and 1808, then 0. That last pass, the first
        // one for empty input, only ends the stream.
        const size_t n = std::min<size_t>(4096, frames - done);
        if (n == 0) {
            // Zero frames tells the encoder that the input is over, so it releases what it still
            // holds and marks the last packet as the end.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            // The encoder wants one array per channel, so the interleaved frames are split up
            // here.
            for (size_t f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c) buffer[c][f] = samples[(done + f) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here because the bitrate manager takes the block and hands
            // its packets out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // After the end signal no more input can come. If the end page has not been seen, the rest
        // is flushed and the loop is ended by hand, as it would otherwise never stop.
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
            ended = true;
        }
    }
    // The info struct goes last, since the encoder state set up from it refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Returns nothing when the encoder refuses the format or when no long-block packet turns up.
std::vector<uint8_t> repeatedSilenceOgg(int64_t frames, int channels, int rate) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, -0.1f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x53494c4e);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    // A second of silence; its last long block's packet is the one repeated.
    std::vector<uint8_t> longPacket;
    const long longBlock = vorbis_info_blocksize(&info, 1);
    float** buffer = vorbis_analysis_buffer(&dsp, rate);
    for (int c = 0; c < channels; ++c) std::fill(buffer[c], buffer[c] + rate, 0.0f);
    // The end of input is never signalled, and these packets do not enter the stream; the second
    // of silence serves only to yield one to copy.
    vorbis_analysis_wrote(&dsp, rate);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        // Each long packet replaces the one before, so the last remains. Its bytes are copied
        // because the encoder reuses their memory.
        while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            if (vorbis_packet_blocksize(&info, &packet) == longBlock) longPacket.assign(packet.packet, packet.packet + packet.bytes);
    }
    if (!longPacket.empty()) {
        // Every block long: each packet after the first adds half a long block.
        const int64_t step = longBlock / 2;
        // With a long block of 2048 the step is 1024, so 10000 frames give 9 + 1 = 10 packets. The
        // last position is 9 * 1024 = 9216, which is why the length is only approximate.
        const int64_t packets = frames / step + 1;
        for (int64_t i = 0; i < packets; ++i) {
            ogg_packet packet{};
            packet.packet = longPacket.data();
            packet.bytes = long(longPacket.size());
            // The first packet decodes to no samples, as it only gives the second one something to
            // overlap with, so its position is 0.
            packet.granulepos = i * step;
            // The three header packets took the numbers 0 to 2.
            packet.packetno = 3 + i;
            packet.e_o_s = i + 1 == packets ? 1 : 0;
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0) appendPage(out, page);
        }
        while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
    } else {
        // Drops the headers already written, so the caller gets an empty result instead of a file
        // without audio.
        out.clear();
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// At 441 hz and a rate of 44100, a cycle of channel 0 lasts 100 frames: at frame 25 it is at its
// peak, while channel 1, twice as fast, is back at zero. Neither count may be negative, as both
// are cast to unsigned.
std::vector<float> toneSamples(int frames, int channels, int rate, double hz, float amplitude) {
    std::vector<float> s(size_t(frames) * size_t(channels));
    const double pi = 3.14159265358979323846;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[size_t(f) * size_t(channels) + size_t(c)] =
                amplitude * float(std::sin(2.0 * pi * hz * double(c + 1) * double(f) / double(rate)));
    return s;
}

std::vector<uint8_t> toneOgg(int frames, int channels, int rate, double hz, float amplitude, uint32_t serial) {
    return encodeOgg(toneSamples(frames, channels, rate, hz, amplitude), channels, rate, 0.5f, serial);
}

}  // namespace drovik::kit
