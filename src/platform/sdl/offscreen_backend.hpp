// The backend of a headless run: null audio (that still checks the files), links and
// device, the file store, the seeded random and an offscreen renderer that draws only
// for screenshots (SDL's software renderer into a surface: no display needed).
#pragma once
#include "platform/platform.hpp"

namespace lp {

// The file store in o.storeDir (in memory when it is empty); the picture masks answer hit tests.
Backend makeOffscreenBackend(const BackendOptions& o);

}  // namespace lp
