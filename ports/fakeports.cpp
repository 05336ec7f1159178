/*
 * Port objects that touch no hardware: they append what is written to a log shared with the test,
 * and flags in the same log make operations fail. The factory keeps one log per device path, so a
 * test can fetch and prepare a log before the device is opened and still read it after the port
 * object is gone. A parallel port accepts bytes only after a successful claim.
 */
#include "ports/fakeports.h"

#include <algorithm>

namespace nj::ports {

namespace {
// Without a clock every record is stamped 0, so tests can compare values and order alone.
std::int64_t stamp(const host::Clocks* clocks) {
    return clocks ? clocks->processClockMs() : 0;
}
}  // namespace

bool FakeParallelPort::claim() {
    // Counted before any refusal, so failed attempts show up as well.
    ++log_->claims;
    // busyClaims counts down: with 2, two claims fail as busy and the third goes on to the
    // refuseClaim check with busy_ cleared.
    busy_ = log_->busyClaims > 0;
    if (busy_) {
        --log_->busyClaims;
        error_ = "claim: the port is in use by another program";
        return false;
    }
    if (log_->refuseClaim) {
        error_ = "claim: Permission denied";
        return false;
    }
    claimed_ = true;
    return true;
}

bool FakeParallelPort::writeData(std::uint8_t value) {
    if (!claimed_ || log_->failWrites) {
        error_ = "write: No such device";
        return false;
    }
    log_->writes.push_back({stamp(clocks_), value});
    return true;
}

bool ScriptedSerialStream::write(std::span<const std::uint8_t> bytes) {
    if (log_->closed || log_->failWrites) {
        error_ = "write: Input/output error";
        return false;
    }
    log_->written.insert(log_->written.end(), bytes.begin(), bytes.end());
    return true;
}

int ScriptedSerialStream::read(std::span<std::uint8_t> buffer) {
    if (log_->closed) return -1;
    // An exhausted script yields 0 bytes; -1 is kept for a closed stream.
    const std::size_t n = std::min(buffer.size(), log_->replies.size());
    for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = log_->replies.front();
        log_->replies.pop_front();
    }
    return static_cast<int>(n);
}

bool ScriptedSerialStream::setLine(char line, bool on) {
    if (log_->closed || log_->failLines) {
        error_ = "lines: Input/output error";
        return false;
    }
    log_->lines.push_back({stamp(clocks_), line, on});
    return true;
}

std::shared_ptr<FakeParallelLog> FakePortFactory::parallel(const std::string& device) {
    auto& log = parallel_[device];
    if (!log) log = std::make_shared<FakeParallelLog>();
    return log;
}

std::shared_ptr<FakeSerialLog> FakePortFactory::serial(const std::string& device) {
    auto& log = serial_[device];
    if (!log) log = std::make_shared<FakeSerialLog>();
    return log;
}

std::unique_ptr<ParallelPort> FakePortFactory::openParallel(const std::string& device) {
    opened.push_back(device);
    return std::make_unique<FakeParallelPort>(parallel(device), clocks_);
}

SerialOpenResult FakePortFactory::openSerial(const std::string& device) {
    opened.push_back(device);
    SerialOpenResult result;
    if (auto it = serialFailures_.find(device); it != serialFailures_.end()) {
        result.error = it->second;
        result.detail = device + ": refused";
        // Forgotten once reported, so the next opening of this device succeeds.
        serialFailures_.erase(it);
        return result;
    }
    // One log per device across openings; opening again reopens it.
    auto log = serial(device);
    log->closed = false;
    result.stream = std::make_unique<ScriptedSerialStream>(log, clocks_);
    return result;
}

}  // namespace nj::ports
