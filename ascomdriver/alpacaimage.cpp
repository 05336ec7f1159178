/*
 * Turns FITS files into an Alpaca image answer and writes that answer as JSON or as binary.
 * imageAnswer() reads one file, or the three of a colour set, through readPlane(), which appends
 * each plane to one pixel vector. Both writers fetch pixels through at(), so the storage order is
 * known in one place, and both walk x outermost because Alpaca indexes an image as [x][y] while
 * the planes are stored row by row.
 */
#include "ascomdriver/alpacaimage.h"

#include <sstream>

#include <optional>
#include <string_view>

#include "app/console/consolehost.h"
#include "imagefiles/colourset.h"
#include "imagefiles/fitsreader.h"

namespace nj::ascom {

namespace {

constexpr std::int32_t int32Element = 2;

// Lowest byte first, whatever the machine's own order: 44 goes out as 2C 00 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

namespace {

// One plane from one file; the error answer when it cannot be read.
std::optional<AlpacaAnswer> readPlane(const std::string& path, AlpacaAnswer::Image& into) {
    // The reader's message (a missing or damaged file) becomes the error text.
    std::ostringstream ignored;
    app::ConsoleHost host(ignored);
    imagefiles::WorkingImage image;
    if (!imagefiles::readFitsFile(image, path, host, host) || image.planeRed.empty()) {
        return AlpacaAnswer::error(
            invalidOperation, host.messages.empty() ? "Cannot read " + path : host.messages.back());
    }
    // The first plane sets the size and later ones must match it, since at() uses one width and
    // height for all planes.
    if (into.pixels.empty()) {
        into.width = image.imageWidth;
        into.height = image.imageHeight;
    } else if (image.imageWidth != into.width || image.imageHeight != into.height) {
        return AlpacaAnswer::error(invalidOperation, path + " differs in size from its set");
    }
    into.pixels.insert(into.pixels.end(), image.planeRed.begin(), image.planeRed.end());
    return std::nullopt;
}

// For a 4 x 3 image, x 1, y 2 in plane 1 is (1 * 3 + 2) * 4 + 1 = 21. The casts come first so that
// the products are formed in size_t, not int.
std::size_t at(const AlpacaAnswer::Image& image, int x, int y, int plane) {
    return (static_cast<std::size_t>(plane) * image.height + static_cast<std::size_t>(y)) *
               image.width +
           static_cast<std::size_t>(x);
}

}  // namespace

AlpacaAnswer imageAnswer(const std::string& fitsPath, bool colour) {
    AlpacaAnswer answer;
    answer.image.emplace();
    if (!colour) {
        // A failure replaces the whole answer, so a caller never gets an image with planes
        // missing.
        if (auto failed = readPlane(fitsPath, *answer.image)) return *failed;
        return answer;
    }
    answer.image->planes = 3;
    // The order of the tags is the order of the planes, and so of the three numbers of each pixel
    // in both output forms.
    for (const std::string_view tag :
         {imagefiles::redTag, imagefiles::greenTag, imagefiles::blueTag}) {
        const auto member = imagefiles::colourSetMember(fitsPath, tag);
        if (!member)
            return AlpacaAnswer::error(invalidOperation, fitsPath + " is not a colour set");
        if (auto failed = readPlane(*member, *answer.image)) return *failed;
    }
    return answer;
}

// Value[x] is a column of height entries; each entry is a number for one plane, or an array with
// one number per plane for colour.
nlohmann::json imageJson(const AlpacaAnswer::Image& image) {
    nlohmann::json columns = nlohmann::json::array();
    for (int x = 0; x < image.width; ++x) {
        nlohmann::json column = nlohmann::json::array();
        for (int y = 0; y < image.height; ++y) {
            if (image.planes == 1) {
                column.push_back(image.pixels[at(image, x, y, 0)]);
                continue;
            }
            nlohmann::json pixel = nlohmann::json::array();
            for (int p = 0; p < image.planes; ++p)
                pixel.push_back(image.pixels[at(image, x, y, p)]);
            column.push_back(std::move(pixel));
        }
        columns.push_back(std::move(column));
    }
    return {
        {"Type", int32Element}, {"Rank", image.planes == 1 ? 2 : 3}, {"Value", std::move(columns)}};
}

std::vector<std::uint8_t> imageBytesOf(const AlpacaAnswer::Image& image,
                                       std::uint32_t clientTransactionId,
                                       std::uint32_t serverTransactionId) {
    std::vector<std::uint8_t> out;
    // The header is 11 numbers of 4 bytes, 44 in all, and each pixel takes 4 more.
    out.reserve(44 + image.pixels.size() * 4);
    const bool colour = image.planes > 1;
    // Readers find these fields by position, so their order and count are fixed. The last is the
    // third dimension, 0 for a rank 2 image.
    const std::uint32_t header[] = {1,  // metadata version
                                    0,  // error number
                                    clientTransactionId,
                                    serverTransactionId,
                                    44,  // data start
                                    int32Element,
                                    int32Element,
                                    colour ? 3u : 2u,  // rank
                                    static_cast<std::uint32_t>(image.width),
                                    static_cast<std::uint32_t>(image.height),
                                    colour ? static_cast<std::uint32_t>(image.planes) : 0u};
    for (const std::uint32_t v : header) put32(out, v);
    // Columns outermost: a 2 x 2 plane stored as a b c d, row by row, goes out as a c b d.
    for (int x = 0; x < image.width; ++x)
        for (int y = 0; y < image.height; ++y)
            for (int p = 0; p < image.planes; ++p)
                put32(out, static_cast<std::uint32_t>(image.pixels[at(image, x, y, p)]));
    return out;
}

}  // namespace nj::ascom
