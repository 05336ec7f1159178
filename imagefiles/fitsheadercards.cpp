/*
 * Builds FITS header text in memory, card after card, for the 32-bit and 16-bit files. Both
 * builders begin with the size and time cards, add what their format carries, and finish with END
 * and padding to whole records, which writeFitsFile requires of its header. SIMPLE has to stay the
 * first card and END the last. Much of this text is read back by the FITS reader, so keywords,
 * units and columns here must stay in step with what that code scans for.
 */
#include "imagefiles/fitsheadercards.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imagefiles/fitscard.h"
#include "imagefiles/fitsusercards.h"

namespace nj::imagefiles {

namespace {

void add(std::string& header, const FitsCard& card) {
    appendFitsCard(header, card);
}

// Whole units of a non-negative value; out-of-range values are clamped so a
// damaged angle cannot make the conversion undefined.
unsigned wholeUnits(double value) {
    // Written as a negated test so that NaN gives 0 as well; a test for value <= 0 would let NaN
    // through to the cast.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned>(value);
}

// Takes off the whole part and multiplies the rest by 60, twice: 5.5125 leaves 0.5125, which is
// 30.75 minutes, and that leaves 0.75, which is 45 seconds, giving "05:30:45.000". The value must
// not be negative, because wholeUnits would make its whole part 0; both callers remove the sign
// first.
std::string sexagesimal(double value) {
    const unsigned whole = wholeUnits(value);
    const double m = (value - whole) * 60;
    const unsigned minutes = wholeUnits(m);
    // Adding 0.0 turns a negative zero into "0.000" rather than "-0.000".
    const double seconds = (m - minutes) * 60 + 0.0;
    return printfText("%02u:%02u:%6.3lf", whole, minutes, seconds);
}

// The values are right-aligned to end in column 30, where the reader's checks look for the T of
// SIMPLE and the 2 of NAXIS. A width of 640, padded to four places, fills columns 27 to 30; a
// BITPIX of 16 or 32 fills columns 29 and 30.
void addSizeCards(std::string& header, int bitpix, int width, int height) {
    add(header, FitsCard("SIMPLE  =                    T"));
    add(header, FitsCard(printfText("BITPIX  =                   %d", bitpix)));
    add(header, FitsCard("NAXIS   =                    2"));
    add(header, FitsCard(printfText("NAXIS1  =                 %4d", width)));
    add(header, FitsCard(printfText("NAXIS2  =                 %4d", height)));
}

void addDateTimeCards(std::string& header, const imagefiles::ImageMetadata& meta) {
    std::tm local{};
    const std::time_t t = meta.imageTime;
    localtime_r(&t, &local);
    char date[32];
    char time[32];
    // The year has two digits, so 5 March 2024 becomes "05/03/24". readDate turns it back into
    // 2024, since it moves years below 70 into the 2000s.
    std::strftime(date, sizeof date, "%d/%m/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    add(header, FitsCard(printfText("DATE-OBS= '%s'", date)));
    // The zero padding matters: 45 ms must be written as ".045", because ".45" would be read back
    // as 450 ms.
    add(header, FitsCard(printfText("TIME-OBS= '%s.%03d'", time, meta.imageMillis % 1000)));
}

void addSkyCards(std::string& header, const FitsHeaderInfo& info) {
    const imagefiles::SkyCoordinates& sky = info.meta.skyCoordinates;
    // The metadata hold the angle in radians, but the CROTA cards carry degrees. Both axes get the
    // same angle, and the reader takes it back from CROTA1.
    const double rotationDegrees = sky.rotationRadians * 180 / fitsPi;
    add(header, FitsCard("RA      =                      / Right ascension at center [hh:mm:ss]",
                         sexagesimalRa(sky.raRadians)));
    add(header, FitsCard("DEC     =                      / Declination at center [dd:mm:ss]",
                         sexagesimalDec(sky.decRadians)));
    add(header,
        FitsCard("COMMENT CROTA1 AND CROTA2 ROTATE THE NATURAL (COLUMN,ROW) SYSTEM CLOCKWISE"));
    add(header, FitsCard("COMMENT ONTO AN EQUATORIAL COORDINATE SYSTEM AT THE SPECIFIED EPOCH."));
    add(header, FitsCard("COMMENT CRVALN, AND CRDELTN ARE IN RADIANS. CROTAN IS IN DEGREES."));
    add(header,
        FitsCard("COMMENT PIXEL 1.0 IS ON THE BOUNDARY BETWEEN THE FIRST AND SECOND PIXEL."));
    add(header, FitsCard("CRTYPE  = 'Equatorial'         / Physical coord. system type"));
    add(header, FitsCard("CRTYPE1 = 'Right Ascension'    / AXIS1 physical coordinate system"));
    add(header, FitsCard("CRPIX1  =                      / AXIS1 Ref. pixel number",
                         printfText("%20d", info.imageWidth / 2)));
    add(header, FitsCard("CRVAL1  =                      / AXIS1 physical coord. of ref. pixel",
                         printfText("%20lf", sky.raRadians)));
    // Exponent form keeps the digits of a small scale: 0.000004848 would shrink to 0.000005 with
    // the six decimals of %lf.
    add(header, FitsCard("CRDELT1 =                      / AXIS1 coordinate scale",
                         printfText("%20E", sky.scaleX)));
    add(header, FitsCard("CROTA1  =                      / AXIS1 rotation angle (degrees)",
                         printfText("%20lf", rotationDegrees)));
    add(header, FitsCard("CRTYPE2 = 'Declination'        / AXIS2 physical coordinate system"));
    add(header, FitsCard("CRPIX2  =                      / AXIS2 Ref. pixel number",
                         printfText("%20d", info.imageHeight / 2)));
    add(header, FitsCard("CRVAL2  =                      / AXIS2 physical coord. of ref. pixel",
                         printfText("%20lf", sky.decRadians)));
    add(header, FitsCard("CRDELT2 =                      / AXIS2 coordinate scale",
                         printfText("%20E", sky.scaleY)));
    add(header, FitsCard("CROTA2  =                      / AXIS2 rotation angle (degrees)",
                         printfText("%20lf", rotationDegrees)));
    add(header, FitsCard("EPOCH   =               2000.0 / Epoch of coordinate system"));
}

}  // namespace

std::string sexagesimalRa(double raRadians) {
    double hours = raRadians * 12 / fitsPi;
    // A right ascension outside 0..24 h is folded back instead of printing a
    // wrapped-around unsigned number.
    if (!std::isfinite(hours)) hours = 0;
    // fmod keeps the sign of its first argument, so -30 hours leaves -6, and the next line turns
    // that into 18.
    hours = std::fmod(hours, 24.0);
    if (hours < 0) hours += 24.0;
    return "'" + sexagesimal(hours) + "'";
}

std::string sexagesimalDec(double decRadians) {
    double degrees = decRadians * 180 / fitsPi;
    char sign = '+';
    // The sign is split off here because sexagesimal works on unsigned parts. It also keeps the
    // minus of an angle such as -0.5 degrees, whose whole part is 0 and could not show it.
    if (!(degrees > 0)) {
        sign = '-';
        degrees = -degrees;
    }
    return printfText("'%c", sign) + sexagesimal(degrees) + "'";
}

std::string fits32Header(int width, int height, const FitsHeaderInfo& info) {
    const imagefiles::ImageMetadata& meta = info.meta;
    std::string header;
    addSizeCards(header, 32, width, height);
    addDateTimeCards(header, meta);
    add(header, FitsCard("EXPTIME =                      / exposure time in secs",
                         printfText("%20.3lf", meta.exposureSeconds)));
    add(header, FitsCard(printfText("COMMENT FramesPerImage %d", info.framesPerImage)));
    // Quoted as FITS strings are, so a quote in the name or a long name
    // still makes a card that every reader can parse.
    add(header, FitsCard("OBJECT  = " + quotedFitsValue(meta.objectName)).replaceSpaces(12, '_'));
    // The reader marks a position as present when it meets CRVAL1, so leaving out the whole group
    // makes the image read back as one without a position.
    if (meta.skyCoordinates.present) addSkyCards(header, info);
    if (info.writeTwainTimes) {
        for (int i = 0; i < 3; ++i) {
            add(header, FitsCard(printfText("COMMENT          ExpTime%d %20.3lf", i + 1,
                                            meta.twainExposureTimes[i])));
        }
    }
    for (const imagefiles::FitsUserCard& user : meta.fitsUserCards) {
        // A keyword no reader accepts, or one of the file's own (a settings
        // file edited by hand), is left out.
        if (user.value.empty() || !validFitsKeyword(user.keyword) ||
            reservedFitsKeyword(user.keyword))
            continue;
        // Columns count from 1: the keyword has columns 1 to 8, "= " goes into 9 and 10, and the
        // value starts at 11.
        FitsCard card(user.keyword + "          ");
        card.put(9, "= " + quotedFitsValue(user.value));
        add(header, card);
    }
    for (const imagefiles::CameraCard& camera : meta.cameraCards) {
        if (!validFitsKeyword(camera.keyword)) continue;
        // A card the user gave keeps its place; the camera's is left out.
        if (std::any_of(meta.fitsUserCards.begin(), meta.fitsUserCards.end(),
                        [&camera](const imagefiles::FitsUserCard& user) {
                            // A user entry with an empty value wrote no card in the loop above, so
                            // it does not hold back the camera's card of the same keyword.
                            return !user.value.empty() && user.keyword == camera.keyword;
                        }))
            continue;
        FitsCard card(camera.keyword);
        card.put(9, "= ");
        // Whole numbers are printed without decimals, so 100 appears as "100" but 0.5 as "0.500".
        // The finite test and the limit of 1e9 keep the cast to int within range.
        const bool whole = !camera.isText && std::isfinite(camera.number) &&
                           camera.number == std::trunc(camera.number) &&
                           std::fabs(camera.number) < 1e9;
        const std::string value = camera.isText ? quotedFitsValue(camera.text)
                                  : whole ? printfText("%20d", static_cast<int>(camera.number))
                                          : printfText("%20.3f", camera.number);
        card.put(11, value);
        // The comment starts in column 32, or one blank after a longer value. A 20-character
        // number ends in column 30 and gives 11 + 20 + 1 = 32; a 30-character text ends in column
        // 40 and moves the slash to 42.
        if (!camera.comment.empty())
            card.put(static_cast<int>(std::max<std::size_t>(32, 11 + value.size() + 1)),
                     "/ " + camera.comment);
        add(header, card);
    }
    add(header, FitsCard("BYTESWAP=                    F / not the INTEL way round"));
    add(header, FitsCard("END"));
    padFitsHeader(header);
    return header;
}

// Eight cards of 80 bytes make 640 bytes, which padding brings to one 2880-byte record. A record
// holds 36 cards, so the header stays at one record up to that number.
std::string fits16Header(int width, int height, const imagefiles::ImageMetadata& meta) {
    std::string header;
    addSizeCards(header, 16, width, height);
    addDateTimeCards(header, meta);
    add(header, FitsCard("END"));
    padFitsHeader(header);
    return header;
}

}  // namespace nj::imagefiles
