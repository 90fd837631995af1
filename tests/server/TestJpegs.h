#pragma once
// JPEGs written with libjpeg to a chosen scan script, for the tests of what a picture may
// cost the server: one sequential scan, libjpeg's usual progression, or a progression of one
// scan per AC coefficient for the first `bandedComponents` components (1 + 63 * n + (3 - n)
// scans), every component at full resolution (4:4:4). The pixels are a soft gradient with a
// fine pattern, so every block has data. Any thread.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <string>
#include <vector>

namespace servertest {

enum class JpegScans { one, usual, perCoefficient };

inline std::string testJpeg(int width, int height, JpegScans scans, int bandedComponents = 1) {
  struct Errors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
  } errors{};
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> script;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (scans == JpegScans::usual) jpeg_simple_progression(&cinfo);
  if (scans == JpegScans::perCoefficient) {
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c) {
      if (c < bandedComponents) {
        for (int k = 1; k <= 63; ++k) script.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
      } else {
        script.push_back({1, {c, 0, 0, 0}, 1, 63, 0, 0});
      }
    }
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const int pattern = ((x ^ y) & 3) * 6;
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>((x * 160 / width + pattern) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>((y * 160 / height + pattern) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(((x + y) * 80 / (width + height) + 40) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// The scan headers (SOS markers) of a JPEG, counted by walking its markers.
inline int scanCount(const std::string& jpeg) {
  int scans = 0;
  for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && static_cast<unsigned char>(jpeg[at + 1]) == 0xDA) ++scans;
  }
  return scans;
}

}  // namespace servertest
