#pragma once
// The kinds of capture driver the program can connect to.

namespace nj::common {

enum class SourceKind { vfw, wdm, twain, artemis };

}  // namespace nj::common
