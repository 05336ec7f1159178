// The termios serial port against a pseudo-terminal: this process holds the
// master side, the port opens the slave side by its path.
#include "ports/termiosserial.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "tests/ports/normaluser.h"

namespace nj::ports {
namespace {

// Opens the serial port on the slave side of a pseudo-terminal and plays the remote device from
// the master side, so no hardware is needed. Each test gets a fresh pair: the setup prepares the
// master and notes the slave's path, and the tests open that path through the port's own open
// call. The later tests deal with sharing: they use child processes running as a normal user,
// because root is not held back by the terminal's exclusive flag.
class PseudoTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. The slave
        // can be opened only after both grantpt and unlockpt.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // ptsname returns a buffer that its next call overwrites, so the path is copied into a
        // string.
        slavePath = ptsname(master);
    }
    void TearDown() override {
        // The teardown runs even when the setup failed, and the master is then still -1.
        if (master >= 0) close(master);
    }

    std::unique_ptr<SerialStream> openSlave() {
        SerialOpenResult opened = TermiosSerial::open(slavePath);
        // A fatal assertion cannot be used in a function that returns a value, so the callers
        // assert on the returned stream themselves.
        EXPECT_EQ(opened.error, SerialOpenError::none) << opened.detail;
        return std::move(opened.stream);
    }

    // Collects bytes in as many pieces as they arrive, waiting up to 2 s for each piece. On a
    // time-out or error it returns what it has, and the caller's comparison then fails instead of
    // hanging. It may return more than count, since a read takes up to 64 bytes, so surplus output
    // shows up too.
    std::vector<std::uint8_t> readMaster(std::size_t count) {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            std::array<std::uint8_t, 64> buffer{};
            const ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n <= 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        return got;
    }

    int master = -1;
    std::string slavePath;
};

TEST_F(PseudoTerminal, OpensRawAt9600EightNoneOne) {
    auto port = openSlave();
    ASSERT_TRUE(port);
    const int fd = static_cast<TermiosSerial&>(*port).fileDescriptor();
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    // With CLOCAL the modem status lines are ignored, so a device that raises no carrier can still
    // be used.
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    // Without these flags bytes arrive singly and not by the line, are not sent back, and a 0x03
    // raises no signal.
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL));
}

TEST_F(PseudoTerminal, BytesGoBothWaysUnchanged) {
    auto port = openSlave();
    ASSERT_TRUE(port);
    // Bytes a cooked terminal would change: CR, LF, ^C, ^S, DEL, 0xFF.
    const std::vector<std::uint8_t> out = {':', 'G', 'R', '#', 0x0D, 0x0A, 0x03, 0x13, 0x7F, 0xFF};
    ASSERT_TRUE(port->write(out));
    // With output processing left on, LF would arrive as CR LF, eleven bytes for ten.
    EXPECT_EQ(readMaster(out.size()), out);

    // Input translation would turn 0x0D into 0x0A, and software flow control would swallow 0x11.
    const std::vector<std::uint8_t> in = {0x00, '1', 0x0D, 0x11};
    ASSERT_EQ(::write(master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    port->setReadTimeouts({250, 100, 500});
    std::array<std::uint8_t, 4> buffer{};
    ASSERT_EQ(port->read(buffer), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()), in);
}

TEST_F(PseudoTerminal, ReadEndsAtTheTimeOutWithWhatCame) {
    auto port = openSlave();
    ASSERT_TRUE(port);
    const std::uint8_t one = '#';
    ASSERT_EQ(::write(master, &one, 1), 1);
    // One byte is waiting and eight are asked for, so the read can only end by its time-out.
    port->setReadTimeouts({20, 0, 50});
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(port->read(buffer), 1);
    EXPECT_EQ(buffer[0], '#');
    // Nothing waiting: the read comes back empty, not blocked.
    EXPECT_EQ(port->read(buffer), 0);
    // Time-outs that are all zero must not mean waiting without end: the test would hang here.
    port->setReadTimeouts({});
    EXPECT_EQ(port->read(buffer), 0);
}

TEST_F(PseudoTerminal, SecondOpenIsRefusedWhileTheFirstIsOpen) {
    auto first = openSlave();
    ASSERT_TRUE(first);
    int exclusive = 0;
    // Asks the kernel whether the terminal is marked exclusive, which can be checked even as root.
    ASSERT_EQ(ioctl(static_cast<TermiosSerial&>(*first).fileDescriptor(), TIOCGEXCL, &exclusive),
              0);
    EXPECT_EQ(exclusive, 1);
    // Root passes the exclusive flag; everyone else is refused.
    if (geteuid() != 0) {
        SerialOpenResult second = TermiosSerial::open(slavePath);
        EXPECT_EQ(second.error, SerialOpenError::openFailed);
        EXPECT_FALSE(second.stream);
    }
    first->close();
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(TermiosSerial::open(slavePath).stream);
}

constexpr const char* noNormalUser =
    "cannot run the check as a normal user here (no user nobody, or privileges cannot be dropped)";

// Starting from -1 makes a failed open or a failed query count as exclusive, so a caller expecting
// false cannot pass by accident. O_NONBLOCK keeps the open from waiting for a carrier.
bool exclusiveFlag(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int exclusive = -1;
    if (fd >= 0) ioctl(fd, TIOCGEXCL, &exclusive);
    if (fd >= 0) ::close(fd);
    return exclusive != 0;
}

TEST_F(PseudoTerminal, ANormalUserCanOpenThePortAfterItWasClosed) {
    // With the file mode open to everyone, a refusal can only come from the port being in use and
    // not from missing rights.
    ASSERT_EQ(chmod(slavePath.c_str(), 0666), 0);
    auto port = openSlave();
    ASSERT_TRUE(port);
    port->close();
    // The flag belongs to the terminal and not to the descriptor. The master keeps the terminal
    // alive here, so closing the slave alone would leave the flag set and lock out normal users.
    EXPECT_FALSE(exclusiveFlag(slavePath));
    const std::string path = slavePath;
    const test::ChildOutcome outcome =
        test::runAsNormalUser([path] { return TermiosSerial::open(path).stream != nullptr; });
    if (outcome == test::ChildOutcome::impossible) GTEST_SKIP() << noNormalUser;
    EXPECT_EQ(outcome, test::ChildOutcome::passed);
}

TEST_F(PseudoTerminal, ANormalUserCannotOpenThePortWhileItIsOpen) {
    ASSERT_EQ(chmod(slavePath.c_str(), 0666), 0);
    auto port = openSlave();
    ASSERT_TRUE(port);
    const std::string path = slavePath;
    const test::ChildOutcome outcome = test::runAsNormalUser([path] {
        const SerialOpenResult second = TermiosSerial::open(path);
        return !second.stream && second.error == SerialOpenError::openFailed;
    });
    if (outcome == test::ChildOutcome::impossible) GTEST_SKIP() << noNormalUser;
    EXPECT_EQ(outcome, test::ChildOutcome::passed);
}

TEST_F(PseudoTerminal, APortThatAnotherProgramHasLockedIsRefused) {
    ASSERT_EQ(chmod(slavePath.c_str(), 0666), 0);
    // The other program, a normal user, opens the port and locks it, as
    // serial programs do; it holds it until told to let go.
    int ready[2];
    // One pipe carries the child's report to this process, the other the permission to finish, so
    // the lock is surely held during the check between them.
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string path = slavePath;
    test::NormalUserChild other([&] {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The descriptor stays open on purpose: the lock lasts as long as it does, here until the
        // child ends.
        const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        const char state = locked ? 'y' : 'n';
        if (::write(ready[1], &state, 1) != 1) return false;
        char go = 0;
        return ::read(release[0], &go, 1) == 1 && locked;
    });
    char state = 0;
    pollfd p{ready[0], POLLIN, 0};
    // This process holds the write end of the pipe as well, so a child that never starts causes no
    // end of file; the 10 s limit ends the wait. The child's outcome then tells a machine that
    // cannot run the check from a real failure.
    if (poll(&p, 1, 10000) != 1 || ::read(ready[0], &state, 1) != 1) {
        const test::ChildOutcome outcome = other.wait();
        if (outcome == test::ChildOutcome::impossible) GTEST_SKIP() << noNormalUser;
        FAIL() << "the other program did not start";
    }
    ASSERT_EQ(state, 'y');

    // The other program took only the lock and set no exclusive flag, so the open call itself
    // succeeds and the lock alone gives it away.
    const SerialOpenResult opened = TermiosSerial::open(slavePath);
    EXPECT_FALSE(opened.stream);
    EXPECT_EQ(opened.error, SerialOpenError::openFailed);
    EXPECT_NE(opened.detail.find("in use by another program"), std::string::npos) << opened.detail;

    ASSERT_EQ(::write(release[1], "x", 1), 1);
    // Waiting for the child's end makes sure its lock is gone before the port is opened again.
    // That open also shows that the refused attempt left nothing locked behind.
    EXPECT_EQ(other.wait(), test::ChildOutcome::passed);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_TRUE(TermiosSerial::open(slavePath).stream);
}

TEST_F(PseudoTerminal, ModemLinesAreRefusedByAPseudoTerminalAndSaySo) {
    auto port = openSlave();
    ASSERT_TRUE(port);
    // Linux pseudo-terminals have no DTR or RTS: the port must report the
    // refusal rather than pretend the lines moved.
    int lines = 0;
    // The kernel's own answer decides what is expected, so the test holds on systems whose
    // pseudo-terminals do have these lines. The result tells whether the line could be set, not
    // its level: setRts(false) also returns true on success.
    const bool ptySupportsLines =
        ioctl(static_cast<TermiosSerial&>(*port).fileDescriptor(), TIOCMGET, &lines) == 0;
    EXPECT_EQ(port->setDtr(true), ptySupportsLines);
    EXPECT_EQ(port->setRts(false), ptySupportsLines);
    if (!ptySupportsLines) {
        EXPECT_NE(port->lastError().find(slavePath), std::string::npos);
    }
}

TEST_F(PseudoTerminal, FlushDropsUnreadInput) {
    auto port = openSlave();
    ASSERT_TRUE(port);
    const std::uint8_t junk[] = {'x', 'y'};
    ASSERT_EQ(::write(master, junk, 2), 2);
    pollfd p{static_cast<TermiosSerial&>(*port).fileDescriptor(), POLLIN, 0};
    // Waits until the bytes have reached the slave side; a flush before that would have nothing to
    // drop, and the read could still find them.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    port->flush();
    std::array<std::uint8_t, 2> buffer{};
    EXPECT_EQ(port->read(buffer), 0);
}

TEST(TermiosSerial, MissingDeviceFailsToOpen) {
    SerialOpenResult opened = TermiosSerial::open("/dev/nightjar-no-such-tty");
    EXPECT_EQ(opened.error, SerialOpenError::openFailed);
    EXPECT_NE(opened.detail.find("No such file"), std::string::npos);
}

TEST(TermiosSerial, AFileThatIsNoTerminalFailsAtTheSettings) {
    // /dev/null opens without trouble but has no terminal settings, so the failure falls in the
    // second stage and is told apart from a failed open.
    SerialOpenResult opened = TermiosSerial::open("/dev/null");
    EXPECT_EQ(opened.error, SerialOpenError::settingsFailed);
    EXPECT_FALSE(opened.stream);
}

}  // namespace
}  // namespace nj::ports
