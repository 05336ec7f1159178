#pragma once
// The whole outside world as the core sees it. The Qt shell implements it
// for real; tests/support implements it on a virtual clock.
#include "host/clipboard.h"
#include "host/clocks.h"
#include "host/console.h"
#include "host/pointer.h"
#include "host/prompts.h"
#include "host/sound.h"
#include "host/statuslog.h"
#include "host/timers.h"
#include "host/window.h"

namespace nj::host {

class Host : public Prompts,
             public Timers,
             public EventLoop,
             public Clocks,
             public Window,
             public Clipboard,
             public Sound,
             public Pointer,
             public StatusLogSink,
             public Console {};

}  // namespace nj::host
