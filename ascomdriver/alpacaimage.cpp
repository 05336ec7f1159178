/*
 * Reads a FITS file into an image answer and writes such an answer out as JSON or as bytes. The
 * pixels are held row by row, at y * width + x, while both output forms go column by column, so
 * each writer loops over x outside and y inside. A file that cannot be read ends as an error
 * answer and carries no pixels.
 */
#include "ascomdriver/alpacaimage.h"

#include <sstream>

#include "app/console/consolehost.h"
#include "imagefiles/fitsreader.h"

namespace nj::ascom {

namespace {

constexpr std::int32_t int32Element = 2;

// Appends the low byte first whatever the machine's own byte order: 44 becomes the bytes 44, 0, 0,
// 0.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

AlpacaAnswer imageAnswer(const std::string& fitsPath) {
    // The reader's message (a missing or damaged file) becomes the error text.
    std::ostringstream ignored;
    app::ConsoleHost host(ignored);
    imagefiles::WorkingImage image;
    // The host collects the reader's messages, and the last one is used. A read that succeeds but
    // leaves planeRed empty is refused too, with the path as the text if there was no message.
    if (!imagefiles::readFitsFile(image, fitsPath, host, host) || image.planeRed.empty()) {
        return AlpacaAnswer::error(invalidOperation, host.messages.empty()
                                                         ? "Cannot read " + fitsPath
                                                         : host.messages.back());
    }
    AlpacaAnswer answer;
    // Only planeRed goes into the answer, hence the rank of 2. It is moved, not copied, which is
    // fine as the working image ends here.
    answer.image =
        AlpacaAnswer::Image{image.imageWidth, image.imageHeight, std::move(image.planeRed)};
    return answer;
}

// An image 2 wide and 3 high with the pixels 1 2 3 4 5 6 gives Value [[1,3,5],[2,4,6]].
nlohmann::json imageJson(const AlpacaAnswer::Image& image) {
    nlohmann::json columns = nlohmann::json::array();
    for (int x = 0; x < image.width; ++x) {
        nlohmann::json column = nlohmann::json::array();
        for (int y = 0; y < image.height; ++y)
            column.push_back(image.pixels[static_cast<std::size_t>(y) * image.width + x]);
        columns.push_back(std::move(column));
    }
    return {{"Type", int32Element}, {"Rank", 2}, {"Value", std::move(columns)}};
}

std::vector<std::uint8_t> imageBytesOf(const AlpacaAnswer::Image& image,
                                       std::uint32_t clientTransactionId,
                                       std::uint32_t serverTransactionId) {
    std::vector<std::uint8_t> out;
    // The header is 11 words of 4 bytes, so the same 2 x 3 image takes 44 + 24 = 68 bytes. A
    // change to the number of header words must also change this and the data start.
    out.reserve(44 + image.pixels.size() * 4);
    const std::uint32_t header[] = {1,  // metadata version
                                    0,  // error number
                                    clientTransactionId,
                                    serverTransactionId,
                                    44,  // data start
                                    int32Element,
                                    int32Element,
                                    2,  // rank
                                    static_cast<std::uint32_t>(image.width),
                                    static_cast<std::uint32_t>(image.height),
                                    0};
    for (const std::uint32_t v : header) put32(out, v);
    for (int x = 0; x < image.width; ++x)
        for (int y = 0; y < image.height; ++y)
            put32(out, static_cast<std::uint32_t>(
                           image.pixels[static_cast<std::size_t>(y) * image.width + x]));
    return out;
}

}  // namespace nj::ascom
