// Headless platform: records what is asked of it and plays nothing. The store
// is file-backed (as the real one) when a directory is given, in memory otherwise.
#pragma once
#include "platform/platform.hpp"

namespace lp {

// Audio that plays nothing; sounds "load" when their file exists under DATA/content/sounds.
// With an empty dataRoot every sound counts as loaded.
std::unique_ptr<Audio> makeHeadlessAudio(const std::string& dataRoot, Log& log);
std::unique_ptr<Storage> makeFileStorage(const std::string& dir, Log& log);  // also used by the SDL backend
std::unique_ptr<Storage> makeMemoryStorage();
std::unique_ptr<Links> makeHeadlessLinks();
std::unique_ptr<Device> makeHeadlessDevice();
std::unique_ptr<Random> makeSeededRandom(uint64_t seed);  // also used by the SDL backend
std::unique_ptr<Log> makeStderrLog(const std::string& file = "");
// Everything headless; the renderer draws with SDL's software renderer into a surface for screenshots,
// without any display (provided by the sdl module, see sdl/sdl_shell.hpp).
Backend makeHeadlessBackend(const BackendOptions& o);

}  // namespace lp
