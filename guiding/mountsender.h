#pragma once
// Sends mount command templates over a serial stream and waits, where the
// command set needs it, for the mount's "#" after each message. Every wait
// is bounded by the port's read time-outs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/prompts.h"
#include "host/statuslog.h"
#include "ports/portfactory.h"
#include "ports/portnames.h"
#include "ports/serialstream.h"

namespace nj::guiding {

inline constexpr const char* mountAckMessage =
    "Guiding interface failed to acknowledge.  Please check connection and port number.";

// The read time-outs of the mount's port: 250 ms between bytes, 100 ms per
// byte plus 500 ms per read.
inline constexpr ports::ReadTimeouts mountReadTimeouts{250, 100, 500};

// What became of one template.
struct MountSendResult {
    int messages = 0;         // messages written (empty ones are not)
    int unacknowledged = 0;   // messages whose "#" did not come
    bool portFailed = false;  // a write or a read failed: the port no longer works
    bool notOpen = false;     // there was no open port; nothing was written
};

// Splits, decodes and writes each message, letting it go out before the
// next. With awaitAck, input left over from earlier exchanges is dropped
// before each message, and after it one byte at a time is read until "#"
// arrives, a read fails, or (message length + 5) reads have been made, each
// bounded by the port's read time-outs (a slow mount that answers after
// several silent reads is still heard; a silent one costs the full count).
MountSendResult sendMountCommand(ports::SerialStream* port, std::string_view commandTemplate,
                                 bool awaitAck);

// Shows and logs what went wrong with the mount. The acknowledgement
// message is shown once per message that was not acknowledged; the log gets
// one line the first time, so a silent mount does not fill it. While a
// capture runs the texts go to showWithoutWaiting, when set and accepted.
class MountFaultReporter {
  public:
    MountFaultReporter(host::Prompts& prompts, host::StatusLogSink& log)
        : prompts_(prompts), log_(log) {}
    std::function<bool(const std::string&)> showWithoutWaiting;

    void report(const MountSendResult& result);
    void show(const std::string& text);
    // A new session of the port: the next silence is logged again.
    void reset() { ackLogged_ = false; }

  private:
    host::Prompts& prompts_;
    host::StatusLogSink& log_;
    bool ackLogged_ = false;
};

// Opens COMn for the mount (exclusive, 9600 8N1) with the mount's read
// time-outs; shows the failing step's message and returns null on failure.
std::unique_ptr<ports::SerialStream> openMountPort(int comNumber, ports::PortFactory& factory,
                                                   const ports::PortDevicePaths& paths,
                                                   host::Prompts& prompts,
                                                   host::StatusLogSink& log);

// Lets what was written go out, then closes and drops the port. Unlike a
// flush that drops pending bytes, the mount's last stop command is never
// thrown away on the way out.
void closeMountPort(std::unique_ptr<ports::SerialStream>& port);

// One request and its reply, for exchanges that read an answer (goto,
// alignment query): the request bytes are written as they are.
enum class MountReplyStatus { answered, noReply, readFailed, notOpen };
struct MountReply {
    MountReplyStatus status = MountReplyStatus::notOpen;
    std::string bytes;  // what arrived
};
// Drops stale input, writes the request, then reads up to maxReplyBytes
// within the time-outs.
MountReply mountExchange(ports::SerialStream* port, std::string_view request,
                         std::size_t maxReplyBytes);

}  // namespace nj::guiding
