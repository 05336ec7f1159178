/*
 * Turns the working image into a JPEG through libjpeg, one scan line at a time. saveAsJpegCommand
 * asks for a path and calls writeJpeg, which opens an atomic file, settles the levels and lets
 * encode do the libjpeg work, with fillRow mapping the sums to bytes. Errors inside libjpeg jump
 * back into encode and come out as false with a text, so the target is replaced only after a
 * complete encode.
 */
#include "imagefiles/jpegexport.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "common/atomicfile.h"
#include "common/textformat.h"

namespace nj::imagefiles {

namespace {

// libjpeg's own handler calls exit(); ours jumps back to the encoder.
struct JpegErrors {
    // Must stay the first member: libjpeg keeps a pointer to it, and jpegErrorExit casts that
    // pointer back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler never returns. The text is formatted before the jump, while
// the error details are still in info, and encode picks it up afterwards.
extern "C" void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

// Warnings would go to stderr; the export has nothing to say about them.
extern "C" void jpegQuietMessage(j_common_ptr) {}

// row must already hold one sample per pixel for monochrome or three for colour; nothing is
// resized here. In colour, pixel x = 2 fills row[6] to row[8]. Monochrome reads the red plane.
void fillRow(const imagefiles::WorkingImage& image, int y, int blackLevel, int whiteLevel,
             std::vector<JSAMPLE>& row) {
    const auto width = static_cast<std::size_t>(image.imageWidth);
    const std::size_t start = static_cast<std::size_t>(y) * width;
    const std::int32_t* red = image.planeRed.data() + start;
    if (!image.colourImages) {
        for (std::size_t x = 0; x < width; ++x) row[x] = levelByte(red[x], blackLevel, whiteLevel);
        return;
    }
    const std::int32_t* green = image.planeGreen.data() + start;
    const std::int32_t* blue = image.planeBlue.data() + start;
    for (std::size_t x = 0; x < width; ++x) {
        row[3 * x] = levelByte(red[x], blackLevel, whiteLevel);
        row[3 * x + 1] = levelByte(green[x], blackLevel, whiteLevel);
        row[3 * x + 2] = levelByte(blue[x], blackLevel, whiteLevel);
    }
}

// Only plain data lives between setjmp and the jump back, so nothing is
// skipped that would need a destructor.
bool encode(std::FILE* out, const imagefiles::WorkingImage& image, int blackLevel, int whiteLevel,
            std::vector<JSAMPLE>& row, std::string& error) {
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress finds null pointers, not garbage, if creation itself
    // fails.
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite these.
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegQuietMessage;
    // Gives 0 on the direct call and 1 after a longjmp. It has to come before the first libjpeg
    // call that can fail, as the jump needs a filled buffer and a running encode.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        error = errors.text;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.imageWidth);
    info.image_height = static_cast<JDIMENSION>(image.imageHeight);
    info.input_components = image.colourImages ? 3 : 1;
    info.in_color_space = image.colourImages ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < image.imageHeight; ++y) {
        fillRow(image, y, blackLevel, whiteLevel, row);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool writeJpeg(const imagefiles::WorkingImage& image, const std::string& path, int& blackLevel,
               int& whiteLevel, host::Host& host) {
    if (!exportableImage(image)) return false;
    host.pushWaitCursor();
    common::AtomicFile out(path);
    if (!out.stream()) {
        host.popWaitCursor();
        host.message(common::format(exportOpenFailedText, path.c_str()));
        return false;
    }
    // Done once the file is open, so a failed open leaves the caller's levels as they were.
    resetInvertedLevels(blackLevel, whiteLevel);
    // Allocated outside encode, so a jump there cannot skip its destructor. A colour image 1392
    // wide needs 4176 samples.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.imageWidth) *
                             (image.colourImages ? 3 : 1));
    std::string error;
    bool ok = encode(out.stream(), image, blackLevel, whiteLevel, row, error);
    ok = ok && out.commit();  // a failed file is dropped, the target kept
    host.popWaitCursor();
    if (!ok) {
        // error stays empty when encoding went well but the commit failed; the user then gets just
        // the message.
        if (!error.empty()) host.statusLog(jpegErrorPrefix + error);
        host.message(exportWriteFailedText);
    }
    return ok;
}

host::FileDialogRequest saveAsJpegRequest(const std::string& objectName) {
    host::FileDialogRequest request;
    request.title = "JPG file name to write";
    request.defaultExtension = "JPG";
    request.filter = "*.JPG|*.JPG||";
    request.initialName = proposedExportName(objectName, ".JPG");
    request.promptOverwrite = true;
    return request;
}

bool saveAsJpegCommand(const imagefiles::WorkingImage& image, int& blackLevel, int& whiteLevel,
                       host::Host& host) {
    const std::optional<std::string> path =
        host.saveFileDialog(saveAsJpegRequest(image.meta.objectName));
    if (!path) return false;
    if (!writeJpeg(image, *path, blackLevel, whiteLevel, host)) return false;
    host.statusLog(savedToPrefix + *path);
    return true;
}

}  // namespace nj::imagefiles
