// The sender against the simulated mount on a pseudo-terminal: the program
// side is the real termios port; answers, late answers and silence.
#include "guiding/ptymountpeer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "guiding/commandsets.h"
#include "guiding/lx200goto.h"
#include "guiding/mountsender.h"
#include "ports/termiosserial.h"

namespace nj::guiding {
namespace {

// Runs the real sender over a real serial port object against a simulated mount in the same
// process. The tests read the sender's result on one side and, through withMount, what the mount
// took in on the other.
class MountPeer : public ::testing::Test {
  protected:
    // Must run first in each test, since it fills all three members. It returns void because the
    // ASSERT macros end the function with a plain return. The port is left with the mount's own
    // read time-outs; tests that want shorter ones set them afterwards.
    void startPeer(MountSimulatorOptions options = {}) {
        mount = std::make_unique<MountSimulator>(options);
        peer = std::make_unique<PtyMountPeer>(*mount, [] { return 0.0; });
        ASSERT_TRUE(peer->start()) << peer->lastError();
        ports::SerialOpenResult opened = ports::TermiosSerial::open(peer->devicePath());
        ASSERT_EQ(opened.error, ports::SerialOpenError::none) << opened.detail;
        port = std::move(opened.stream);
        port->setReadTimeouts(mountReadTimeouts);
    }
    // Real seconds the call took.
    template <class F>
    double timed(F&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The order of these members matters: they are destroyed from last to first, so the port goes
    // before the peer, and the peer before the mount it was built on.
    std::unique_ptr<MountSimulator> mount;
    std::unique_ptr<PtyMountPeer> peer;
    std::unique_ptr<ports::SerialStream> port;
};

TEST_F(MountPeer, AnsweredMessagesAreAcknowledged) {
    startPeer();
    EXPECT_EQ(sendMountCommand(port.get(), "N1\r\n", true).unacknowledged, 0);
    EXPECT_EQ(sendMountCommand(port.get(), compassCommand(formatNexStar, Compass::north), true)
                  .unacknowledged,
              0);
    // The byte count runs from the start of the peer: 4 for "N1\r\n", then 2, 8 and 8 for the
    // three NexStar messages, 22 in all. Those are also the four commands counted below.
    ASSERT_TRUE(peer->waitUntilTakenIn(4 + 2 + 8 + 8, 2000));
    peer->withMount([](MountSimulator& m) {
        EXPECT_EQ(m.commands().front(), "N1\\0D\\0A");
        EXPECT_EQ(m.commands().size(), 4u);
        return 0;
    });
}

TEST_F(MountPeer, LateAnswerWithinTheReadTimeOutCounts) {
    startPeer();
    // Below the 600 ms of a single one-byte read, so the very first read still catches the "#".
    peer->setReplyDelayMs(350);
    EXPECT_EQ(sendMountCommand(port.get(), "F0\r\n", true).unacknowledged, 0);
}

// Read time-outs a tenth of the mount's: 60 ms for a one-byte read, so
// that waits which run their full count stay short.
constexpr ports::ReadTimeouts shortTimeouts{25, 10, 50};
// Kept in step with shortTimeouts by hand: 10 + 50 ms. The expected duration below is worked out
// from it.
constexpr double shortReadSeconds = 0.060;

TEST_F(MountPeer, SilentMountWaitsLengthPlusFiveReadsForEachMessage) {
    // The second option makes the mount silent: it takes bytes in but sends nothing back.
    startPeer({5.0, true, 'P'});
    port->setReadTimeouts(shortTimeouts);
    MountSendResult result;
    const double seconds = timed([&] {
        result = sendMountCommand(port.get(), compassCommand(formatNexStar, Compass::south), true);
    });
    EXPECT_EQ(result.messages, 3);
    EXPECT_EQ(result.unacknowledged, 3);
    EXPECT_FALSE(result.portFailed);
    // "T\00", then two eight-byte messages: (2 + 5) + (8 + 5) + (8 + 5) reads.
    const double expected = 33 * shortReadSeconds;
    // 33 reads of 60 ms make 1.98 s. Less than about 1.78 s would mean that some message was given
    // up early; the upper bound of about 6.9 s is loose, to allow for a busy machine.
    EXPECT_GT(seconds, 0.9 * expected);
    EXPECT_LT(seconds, 3 * expected + 1.0);
}

TEST_F(MountPeer, SlowMountIsHeardForEveryCommandInTurn) {
    startPeer();
    // Later than one read time-out (600 ms), well within (length + 5) of them.
    peer->setReplyDelayMs(800);
    for (const char* command : {"F0\r\n", "N1\r\n", "N2\r\n"})
        EXPECT_EQ(sendMountCommand(port.get(), command, true).unacknowledged, 0) << command;
    // Three commands of four bytes each.
    ASSERT_TRUE(peer->waitUntilTakenIn(12, 3000));
    peer->withMount([](MountSimulator& m) {
        EXPECT_EQ(m.commands().size(), 3u);
        return 0;
    });
}

TEST_F(MountPeer, AStaleAnswerNeverAcknowledgesTheNextCommand) {
    startPeer();
    port->setReadTimeouts(shortTimeouts);
    peer->setReplyDelayMs(800);  // after the whole wait of "F0\r\n" (9 reads)
    // Nine reads of 60 ms end after about 540 ms, before the answer that comes at 800 ms.
    EXPECT_EQ(sendMountCommand(port.get(), "F0\r\n", true).unacknowledged, 1);
    ASSERT_TRUE(peer->waitUntilTakenIn(4, 3000));  // its "#" is now waiting on the line
    // This is the line that catches a missing flush: the old "#" would be taken at once and give 0
    // here. As the input is dropped before writing, only the command's own answer could count, and
    // that again comes too late.
    EXPECT_EQ(sendMountCommand(port.get(), "N1\r\n", true).unacknowledged, 1);
    // With time enough, the next command is acknowledged by its own answer.
    ASSERT_TRUE(peer->waitUntilTakenIn(8, 3000));
    port->setReadTimeouts(mountReadTimeouts);
    EXPECT_EQ(sendMountCommand(port.get(), "N2\r\n", true).unacknowledged, 0);
}

TEST_F(MountPeer, AStaleAnswerIsNotTakenForAGotoReply) {
    startPeer();
    port->setReadTimeouts(shortTimeouts);
    peer->setReplyDelayMs(800);
    EXPECT_EQ(sendMountCommand(port.get(), "F0\r\n", true).unacknowledged, 1);
    ASSERT_TRUE(peer->waitUntilTakenIn(4, 3000));
    // From here the mount answers at once, so the only late byte is the "#" of "F0\r\n". Were it
    // not dropped before the query, the one-byte reply would be "#" instead of "P".
    peer->setReplyDelayMs(0);
    port->setReadTimeouts(mountReadTimeouts);
    EXPECT_EQ(mountExchange(port.get(), lx200AlignmentQuery, 1).bytes, "P");
}

TEST_F(MountPeer, Lx200GotoExchange) {
    startPeer();
    EXPECT_EQ(mountExchange(port.get(), lx200TargetRa(12, 34.5), 1).bytes, "1");
    EXPECT_EQ(mountExchange(port.get(), lx200TargetDec('+', 54, 32), 1).bytes, "1");
    // The 40 is a limit and not a required length: the single "0" already counts as answered.
    const MountReply slew = mountExchange(port.get(), lx200SlewEquatorial, 40);
    EXPECT_EQ(slew.status, MountReplyStatus::answered);
    EXPECT_EQ(slew.bytes, "0");
    EXPECT_EQ(mountExchange(port.get(), lx200AlignmentQuery, 1).bytes, "P");
    peer->withMount([](MountSimulator& m) {
        EXPECT_EQ(m.targetRa(), " 12:34.5");
        EXPECT_EQ(m.targetDec(), std::string(" +54") + lx200DegreeSign + "32");
        EXPECT_EQ(m.slews(), 1);
        return 0;
    });
}

TEST_F(MountPeer, SilentMountGivesNoReplyToAGoto) {
    startPeer({5.0, true, 'P'});
    // An open port with a mute mount gives noReply, which callers can tell apart from notOpen.
    EXPECT_EQ(mountExchange(port.get(), lx200TargetRa(1, 2, 3), 1).status,
              MountReplyStatus::noReply);
}

TEST(MountExchange, WithoutAPortNothingHappens) {
    EXPECT_EQ(mountExchange(nullptr, "#:MS#", 40).status, MountReplyStatus::notOpen);
}

}  // namespace
}  // namespace nj::guiding
