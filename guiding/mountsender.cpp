/*
 * Writes messages to the mount's serial port and reads what comes back. sendMountCommand() sends a
 * template message by message and counts the missing acknowledgements, which MountFaultReporter
 * turns into texts and a log line. mountExchange() serves requests whose reply itself is wanted.
 * openMountPort() sets the read time-outs that bound the waits for the mount.
 */
#include "guiding/mountsender.h"

#include <array>

#include "guiding/mounttemplate.h"
#include "ports/serialport.h"

namespace nj::guiding {

namespace {

// After missing the next message is still sent; after failed nothing more is written.
enum class AckWait { received, missing, failed };

// For a message of 4 bytes up to 9 reads are made. With mountReadTimeouts a silent one-byte read
// takes 100 + 500 = 600 ms, so a silent mount costs about 5.4 s. Bytes other than "#" use up reads
// too.
AckWait awaitAcknowledgement(ports::SerialStream& port, std::size_t messageLength) {
    std::uint8_t last = 0;
    for (std::size_t reads = 0; reads < messageLength + 5; ++reads) {
        std::array<std::uint8_t, 1> byte{};
        const int got = port.read(byte);
        if (got < 0) return AckWait::failed;
        // A read that brought nothing used up its time-out; a slow mount may
        // still answer within the reads that are left.
        if (got == 0) continue;
        last = byte[0];
        if (last == '#') return AckWait::received;
    }
    return AckWait::missing;
}

}  // namespace

MountSendResult sendMountCommand(ports::SerialStream* port, std::string_view commandTemplate,
                                 bool awaitAck) {
    MountSendResult result;
    const bool open = port && port->isOpen();
    for (const std::string_view text : splitMountTemplate(commandTemplate)) {
        const MountMessage message = decodeMountMessage(text);
        // Skipped before any counting, so an empty message is not reported as unacknowledged.
        if (message.empty()) continue;
        // After a failure the loop goes on only to count: if the first of three messages cannot be
        // written, awaitAck gives messages 0 and unacknowledged 3.
        if (!open || result.portFailed) {
            // Nothing can be written; the acknowledgement cannot come either.
            result.notOpen = !open;
            if (awaitAck) ++result.unacknowledged;
            continue;
        }
        // Whatever came in after the last wait ended (a late answer, line
        // noise) belongs to no message of this command: were it kept, it
        // would acknowledge this message in place of the mount's own reply.
        if (awaitAck) port->flush();
        if (!port->write(message)) {
            result.portFailed = true;
            if (awaitAck) ++result.unacknowledged;
            continue;
        }
        ++result.messages;
        port->drain();
        if (!awaitAck) continue;
        switch (awaitAcknowledgement(*port, message.size())) {
            case AckWait::received:
                break;
            case AckWait::failed:
                result.portFailed = true;
                ++result.unacknowledged;
                break;
            case AckWait::missing:
                ++result.unacknowledged;
                break;
        }
    }
    return result;
}

void MountFaultReporter::report(const MountSendResult& result) {
    if (result.unacknowledged > 0 && !ackLogged_) {
        ackLogged_ = true;
        log_.statusLog("Mount did not acknowledge a command");
    }
    for (int i = 0; i < result.unacknowledged; ++i) show(mountAckMessage);
}

void MountFaultReporter::show(const std::string& text) {
    // When the hook declines the text by returning false, the prompt shows it instead.
    if (showWithoutWaiting && showWithoutWaiting(text)) return;
    prompts_.message(text);
}

std::unique_ptr<ports::SerialStream> openMountPort(int comNumber, ports::PortFactory& factory,
                                                   const ports::PortDevicePaths& paths,
                                                   host::Prompts& prompts,
                                                   host::StatusLogSink& log) {
    std::unique_ptr<ports::SerialStream> port =
        ports::openSerialPort(comNumber, factory, paths, prompts, log);
    if (port) port->setReadTimeouts(mountReadTimeouts);
    return port;
}

void closeMountPort(std::unique_ptr<ports::SerialStream>& port) {
    // The pointer is null after the first call, so closing twice does no harm.
    if (!port) return;
    port->drain();
    port->close();
    port.reset();
}

MountReply mountExchange(ports::SerialStream* port, std::string_view request,
                         std::size_t maxReplyBytes) {
    MountReply reply;
    if (!port || !port->isOpen()) return reply;
    const MountMessage bytes(request.begin(), request.end());
    port->flush();  // a stale answer would be taken for this request's reply
    if (!port->write(bytes)) {
        // A failed write is reported as readFailed too; callers cannot tell the two apart.
        reply.status = MountReplyStatus::readFailed;
        return reply;
    }
    port->drain();
    std::string buffer(maxReplyBytes, '\0');
    // There is only one read, so whatever arrives after its time-outs is not part of this reply.
    const int got = port->read(
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
    if (got < 0) {
        reply.status = MountReplyStatus::readFailed;
        return reply;
    }
    buffer.resize(static_cast<std::size_t>(got));
    reply.bytes = std::move(buffer);
    // Silence is not a port failure: a read of 0 bytes gives noReply, and only a negative result
    // gives readFailed.
    reply.status = got == 0 ? MountReplyStatus::noReply : MountReplyStatus::answered;
    return reply;
}

}  // namespace nj::guiding
