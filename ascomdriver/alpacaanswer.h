#pragma once
// One answer of the Alpaca device API before it is put into HTTP: either a
// bad request (HTTP 400 with a text) or a JSON value with an error number.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nj::ascom {

enum AlpacaError : int {
    alpacaOk = 0,
    notImplemented = 0x400,
    invalidValue = 0x401,
    notConnected = 0x407,
    invalidOperation = 0x40B,
    actionNotImplemented = 0x40C,
    driverError = 0x500,
};

// The pixels of an image answer: Value[x][y] (mono) or Value[x][y][plane]
// (colour: red, green, blue), sent as JSON or, when the client accepts it,
// in Alpaca's binary image form.
struct AlpacaImagePixels {
    int width = 0;
    int height = 0;
    int planes = 1;
    // Plane after plane; in each, row by row from the top, width per row.
    std::vector<std::int32_t> pixels;
};

struct AlpacaAnswer {
    int httpStatus = 200;
    std::string badRequestText;  // the body of a 400 answer
    nlohmann::json value;        // null: the answer has no Value (methods, errors)
    int errorNumber = alpacaOk;
    std::string errorMessage;
    // Declared outside: clang cannot default-construct a nested class with
    // member initialisers inside std::optional of its enclosing class.
    using Image = AlpacaImagePixels;
    std::optional<Image> image;

    static AlpacaAnswer of(nlohmann::json value) {
        AlpacaAnswer a;
        a.value = std::move(value);
        return a;
    }
    static AlpacaAnswer done() { return {}; }
    static AlpacaAnswer error(int number, std::string message) {
        AlpacaAnswer a;
        a.errorNumber = number;
        a.errorMessage = std::move(message);
        return a;
    }
    static AlpacaAnswer badRequest(std::string text) {
        AlpacaAnswer a;
        a.httpStatus = 400;
        a.badRequestText = std::move(text);
        return a;
    }
};

}  // namespace nj::ascom
