// Sending templates and waiting for the mount's acknowledgement, against a
// scripted stream (message by message).
#include "guiding/mountsender.h"

#include <gtest/gtest.h>

#include "guiding/commandsets.h"
#include "tests/guiding/recordingstream.h"
#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

// The "~" parts the template into two messages. Without a wait there is nothing to miss, so
// unacknowledged stays 0 even though the stream never answered.
TEST(MountSender, WithoutAcknowledgementNothingIsRead) {
    test::RecordingStream stream;
    const MountSendResult result = sendMountCommand(&stream, "#:Mn#~#:Me#", false);
    EXPECT_EQ(result.messages, 2);
    EXPECT_EQ(result.unacknowledged, 0);
    EXPECT_EQ(stream.reads, 0);
}

// The stream replaces its pending answer on each write, so a sender that wrote all three messages
// before reading would find just one "#" left. Three reads show that each wait ends at its hash.
TEST(MountSender, EachMessageWaitsForItsHashBeforeTheNext) {
    test::RecordingStream stream;
    stream.answers = {"#", "#", "#"};
    const MountSendResult result =
        sendMountCommand(&stream, compassCommand(formatNexStar, Compass::north), true);
    EXPECT_EQ(result.messages, 3);
    EXPECT_EQ(result.unacknowledged, 0);
    EXPECT_EQ(stream.reads, 3);
}

TEST(MountSender, OtherBytesBeforeTheHashAreSkippedUpToLengthPlusFive) {
    test::RecordingStream stream;
    // In the first answer the hash is the third byte. In the second it is the tenth, one past the
    // 4 + 5 = 9 reads allowed, so that message counts as unacknowledged.
    stream.answers = {"xx#", std::string(9, 'x') + "#"};  // "N1\r\n": at most 9 reads
    EXPECT_EQ(sendMountCommand(&stream, "N1\r\n", true).unacknowledged, 0);
    EXPECT_EQ(sendMountCommand(&stream, "N1\r\n", true).unacknowledged, 1);
}

TEST(MountSender, EachSilentMessageCountsOnceAndTheRestAreStillSent) {
    test::RecordingStream stream;
    stream.answers = {"#", "", "#"};
    const MountSendResult result =
        sendMountCommand(&stream, compassCommand(formatNexStar, Compass::south), true);
    EXPECT_EQ(stream.writes.size(), 3u);
    EXPECT_EQ(result.unacknowledged, 1);
    // Silence is not a port failure: reads that return 0 bytes leave portFailed unset, and the
    // sender goes on to the next message.
    EXPECT_FALSE(result.portFailed);
    // The silent eight-byte message is given all its (8 + 5) reads.
    EXPECT_EQ(stream.reads, 1 + 13 + 1);
    EXPECT_EQ(stream.flushes, 3);  // stale input dropped before every message
}

TEST(MountSender, PortThatIsNotOpenWritesNothingAndMissesEveryAcknowledgement) {
    test::RecordingStream stream;
    stream.open = false;
    const MountSendResult result =
        sendMountCommand(&stream, compassCommand(formatNexStar, Compass::north), true);
    EXPECT_TRUE(result.notOpen);
    // Nothing was written, yet all three messages of the template count as missed, so that the
    // caller can report them.
    EXPECT_EQ(result.unacknowledged, 3);
    EXPECT_EQ(sendMountCommand(nullptr, "#:Mn#", false).messages, 0);
}

TEST(MountSender, FailedWriteMarksThePortFailed) {
    test::RecordingStream stream;
    stream.failWrites = true;
    const MountSendResult result = sendMountCommand(&stream, "#:Q#~#:Qn#", false);
    EXPECT_TRUE(result.portFailed);
    // Only messages that were really written are counted, and the first write already fails here.
    EXPECT_EQ(result.messages, 0);
}

TEST(MountFaultReporter, MessagePerSilentMessageButOneLogLine) {
    test::TestHost host;
    MountFaultReporter reporter(host, host);
    // The second number is the count of unacknowledged messages: 2 here and 1 in the next report
    // give the three user messages. The reporter remembers between reports that it has logged, so
    // the log line appears once.
    reporter.report({3, 2, false, false});
    reporter.report({1, 1, false, false});
    EXPECT_EQ(host.messages, std::vector<std::string>(3, mountAckMessage));
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                         "Mount did not acknowledge a command"),
              1);
}

}  // namespace
}  // namespace nj::guiding
