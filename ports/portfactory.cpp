/*
 * Connects the factory interface to the system's ports; a parallel device is only constructed
 * here, and failures surface at claim().
 */
#include "ports/portfactory.h"

#include "ports/ppdevport.h"
#include "ports/termiosserial.h"

namespace nj::ports {

std::unique_ptr<ParallelPort> SystemPortFactory::openParallel(const std::string& device) {
    return std::make_unique<PpdevPort>(device);
}

SerialOpenResult SystemPortFactory::openSerial(const std::string& device) {
    return TermiosSerial::open(device);
}

}  // namespace nj::ports
