// JPEG frames (MJPEG streams) through libjpeg. Errors longjmp back here
// instead of the library's default exit().
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "sources/v4l2pixels.h"

namespace nj::sources {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Most warnings (stray bytes before a marker) are harmless in webcam
// streams; a frame that ends early would come out half grey, so it is
// remembered and the frame refused.
void onMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(info->err)->truncated = true;
}

// Kept apart from the setjmp frame so no object with a destructor lives there.
bool decode(jpeg_decompress_struct& info, ErrorManager& errors, std::span<const std::uint8_t> data,
            int width, int height, std::uint8_t* dst, std::uint8_t* rowBuffer) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
#ifdef JCS_EXTENSIONS
    info.out_color_space = JCS_EXT_BGR;
#else
    info.out_color_space = JCS_RGB;
#endif
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) != width ||
        static_cast<int>(info.output_height) != height || info.output_components != 3) {
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = dst + static_cast<std::size_t>(info.output_scanline) *
                                      static_cast<std::size_t>(width) * 3;
        JSAMPROW rows[1] = {rowBuffer ? rowBuffer : row};
        jpeg_read_scanlines(&info, rows, 1);
        if (rowBuffer) {
            for (int x = 0; x < width; ++x) {
                row[3 * x] = rowBuffer[3 * x + 2];
                row[3 * x + 1] = rowBuffer[3 * x + 1];
                row[3 * x + 2] = rowBuffer[3 * x];
            }
        }
    }
    jpeg_finish_decompress(&info);
    return !errors.truncated;
}

}  // namespace

bool decodeJpegToBgr(std::span<const std::uint8_t> data, int width, int height, std::uint8_t* dst,
                     std::string* error) {
    if (data.size() < 4 || width <= 0 || height <= 0) {
        if (error) *error = "no JPEG data";
        return false;
    }
#ifdef JCS_EXTENSIONS
    std::uint8_t* rowBuffer = nullptr;
#else
    std::vector<std::uint8_t> rgbRow(static_cast<std::size_t>(width) * 3);
    std::uint8_t* rowBuffer = rgbRow.data();
#endif
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    errors.message[0] = '\0';
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    jpeg_create_decompress(&info);
    const bool ok = decode(info, errors, data, width, height, dst, rowBuffer);
    jpeg_destroy_decompress(&info);
    if (!ok && error) {
        *error = errors.truncated    ? "JPEG frame ends early"
                 : errors.message[0] ? errors.message
                                     : "JPEG frame of another size";
    }
    return ok;
}

}  // namespace nj::sources
