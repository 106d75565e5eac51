/*
 * Drives libvorbis and libogg through one whole variable-bitrate encode: header packets first,
 * then samples in chunks, whose blocks become packets, then pages appended to the result string. A
 * zero-length write ends the stream and lets the encoder release what it still holds.
 */
#include "engine/audio/vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace engine {

std::string encode_vorbis(const std::vector<float>& interleaved, int rate, float quality, int serial) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  auto put_page = [&out](const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), std::size_t(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), std::size_t(og.body_len));
  };
  ogg_packet head, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &head, &comm, &code);
  ogg_stream_packetin(&os, &head);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  // Flushing closes the page after the headers, because Ogg Vorbis wants audio to begin on a fresh
  // page.
  ogg_page og;
  while (ogg_stream_flush(&os, &og) != 0) put_page(og);

  const std::size_t frames = interleaved.size() / 2;
  constexpr std::size_t CHUNK = 1024;
  std::size_t at = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0 and signals the end. Empty
    // input does so on the first pass.
    const std::size_t n = std::min(CHUNK, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (std::size_t i = 0; i < n; ++i) {
        buf[0][i] = std::clamp(interleaved[2 * (at + i)], -1.0f, 1.0f);
        buf[1][i] = std::clamp(interleaved[2 * (at + i) + 1], -1.0f, 1.0f);
      }
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    }
    // The encoder buffers samples until a block is complete, so one chunk may yield no block or
    // several.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          put_page(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Writes out a last partial page and guarantees that the loop ends even if no page carried the
    // end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) put_page(og);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace engine
