#pragma once
// A device whose stream format is asked for at connect (a GStreamer device):
// the format to ask for, the one it gives, and the reason a connect failed.
#include <string>

#include "sources/gststreamformats.h"

namespace nj::sources {

class ConnectFormat {
  public:
    virtual ~ConnectFormat() = default;

    // The format asked of the device at connect; empty: the device's choice.
    virtual void setStreamFormat(StreamFormat format) = 0;
    // While connected the format the device gives, else the one to ask for.
    virtual StreamFormat streamFormat() const = 0;
    // The next connect lets the user choose the format first.
    virtual void askStreamFormatAtConnect() = 0;
    // Why the last connect failed.
    virtual const std::string& lastError() const = 0;
};

}  // namespace nj::sources
