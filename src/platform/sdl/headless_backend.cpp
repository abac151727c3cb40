// The headless backend lives here because its renderer is SDL code (a software
// renderer into a surface); it needs no display and opens no audio device.
#include "platform/headless/headless.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace lp {

Backend makeHeadlessBackend(const BackendOptions& o) {
    Backend b;
    b.log = makeStderrLog(o.logFile);
    b.audio = makeHeadlessAudio(o.dataRoot, *b.log);
    b.storage = o.storeDir.empty() ? makeMemoryStorage() : makeFileStorage(o.storeDir, *b.log);
    b.links = makeHeadlessLinks();
    b.device = makeHeadlessDevice();
    b.random = makeSeededRandom(o.seed);
    b.renderer = makeOffscreenRenderer(o.dataRoot, 1024, 768, *b.log);
    return b;
}

}  // namespace lp
