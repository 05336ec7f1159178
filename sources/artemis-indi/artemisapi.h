#pragma once
// The entry points of the cooled-camera library, as Nightjar looks them up
// by name, and the properties record they fill.
#include <cstddef>
#include <cstdint>

extern "C" {

// Byte offsets are part of the interface: width at 4, height at 8, and the
// camera flags at 21 (non-zero: the camera wants FIFO mode).
struct ArtemisPropertiesRecord {
    std::int32_t protocol;
    std::int32_t pixelsX;
    std::int32_t pixelsY;
    float micronsX;
    float micronsY;
    std::uint8_t ccdFlags;
    std::uint8_t cameraFlags;
    char description[40];
    char manufacturer[40];
};
static_assert(offsetof(ArtemisPropertiesRecord, pixelsX) == 4);
static_assert(offsetof(ArtemisPropertiesRecord, pixelsY) == 8);
static_assert(offsetof(ArtemisPropertiesRecord, cameraFlags) == 21);

// The camera's controls, by number, as far as the camera has them.
enum ArtemisControlId {
    artemisGain = 1,
    artemisOffset = 2,
    artemisBinning = 3,  // both axes
    artemisFrameX = 4,
    artemisFrameY = 5,
    artemisFrameWidth = 6,  // in sensor pixels
    artemisFrameHeight = 7,
    artemisCooler = 8,        // 0 off, 1 on
    artemisSetPoint = 9,      // degrees Celsius
    artemisTemperature = 10,  // degrees Celsius, read only
    artemisCoolerPower = 11,  // percent, read only
    artemisControlCount = 11,
};

struct ArtemisControlRecord {
    char name[48];
    int onOff;  // a switch: value 0 or 1
    int readOnly;
    double minimum;
    double maximum;
    double step;
    double value;
};

// What the camera said about itself when an image came, for its FITS
// header; each has* is non-zero when the camera gave that value.
struct ArtemisImageCardsRecord {
    char device[64];
    int hasTemperature, hasSetPoint, hasGain, hasOffset, hasBinning, hasPixelSize;
    double temperature;  // degrees Celsius
    double setPoint;
    double gain;
    double offset;
    int xBinning, yBinning;
    double pixelWidth, pixelHeight;  // microns, of a binned pixel
    double exposureSeconds;          // the exposure the image was asked for
};

// connect 1 connects the camera (device -1: the first found), 0 disconnects.
int ArtemisConnect(int connect, int device);
int ArtemisProperties(ArtemisPropertiesRecord* properties);
int ArtemisSetAmplifierSwitched(int on);
int ArtemisFIFO(int on);
int ArtemisIsConnected();
int ArtemisStartExposure(float seconds);
// Stops the exposure under way; its image is not delivered.
int ArtemisAbortExposure();
// Non-zero once the image of the last exposure has been read out.
int ArtemisImageReady();
// pixelsX * pixelsY unsigned 16-bit values, row after row; null before an image.
// Nightjar's own library keeps the buffer until the next exposure starts or
// the camera is disconnected.
void* ArtemisImageBuffer();

// Beyond the maker's entry points: Nightjar uses them when a library has them.

// The INDI server ("host:port") and the camera device the next connect uses;
// empty texts keep the defaults (localhost:7624, the first CCD). The
// environment variables NIGHTJAR_INDI_SERVER and NIGHTJAR_INDI_DEVICE
// override both. Also clears a cancel left from an earlier connect.
int ArtemisUseServer(const char* server, const char* device);
// Makes a connect under way on another thread give up soon, returning 0.
int ArtemisCancelConnect();
// The size of the image the next exposure gives (the camera's frame and
// binning now); 0 when not connected.
int ArtemisFrameSize(int* width, int* height);
// Copies the image of the last exposure into `into` (room for `capacity`
// values) and gives its size. 0 with the size given when it does not fit,
// 0 with a size of 0 when there is no image.
int ArtemisCopyImage(std::uint16_t* into, int capacity, int* width, int* height);
// The names of the server's CCD devices, one per line, into `names` (at
// most size bytes with its terminating 0); the number of devices, or -1
// when the server does not answer. Blocks for up to a few seconds.
int ArtemisListCameras(const char* server, char* names, int size);
// One of the camera's controls; 0 when the camera does not have it.
int ArtemisGetControl(int id, ArtemisControlRecord* control);
// Sets a control; 0 when the camera does not have it or it is read only.
int ArtemisSetControl(int id, double value);
// The cards of the last image; 0 when there is no image.
int ArtemisImageCards(ArtemisImageCardsRecord* cards);
}
