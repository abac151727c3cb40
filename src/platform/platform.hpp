// Platform interfaces the game talks to. Each has an SDL implementation
// (platform/sdl) and a null one (platform/null) that records what is
// asked of it and plays nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/env.hpp"
#include "platform/packages.hpp"
#include "platform/voices.hpp"

namespace lp {

// Diagnostic log: one line per call, to stderr and the log file. Nothing depends on it.
class Log {
public:
    virtual ~Log() = default;
    virtual void line(const std::string& text) = 0;
    // Logs `text` only the first time `key` is seen (for "missing asset" lines).
    void once(const std::string& key, const std::string& text);
private:
    std::vector<std::string> seen_;
};

// A decoded sound, loaded once and shared; a playing sound is never freed.
class Sound {
public:
    virtual ~Sound() = default;
    virtual const std::string& asset() const = 0;
    virtual bool loaded() const = 0;
    // How long it plays, in ms (0 when unknown). Read from the file, so the
    // same in every run and on every platform.
    virtual double lengthMs() const { return 0; }
    // The voice whose file this is ("ca", a pack's id); empty for the built-in English files
    // and the effects.
    virtual const std::string& voice() const {
        static const std::string none;
        return none;
    }
};
using SoundRef = std::shared_ptr<Sound>;

class Audio {
public:
    virtual ~Audio() = default;
    // The sound of a built-in asset ("Apple" -> sounds/Apple.ogg); the same object for every call.
    // A missing or broken file gives a sound that plays nothing (logged once by name); a file
    // missing at the first call and there at a later one (a package that came) gives a new one.
    virtual SoundRef sound(const std::string& asset) = 0;
    // The same for an effect (a click, a pop): a sound that is not a voice, so the music
    // keeps its level under it. The first of sound() and effect() asked for an asset decides.
    virtual SoundRef effect(const std::string& asset) { return sound(asset); }
    // The sound of a spoken asset in another voice, from `file` (a full path); the same object
    // for every call with one file as it stands (a file written again is a new sound). With `check` (files not built into the game: voice packs)
    // the file is checked first, on a worker (checkAhead): larger than kMaxVoiceFileBytes, not a
    // whole Ogg Vorbis stream or not decodable to its end gives null, logged once by name, so the
    // caller falls back to another voice.
    virtual SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                                bool check) {
        (void)asset, (void)voice, (void)file, (void)check;
        return nullptr;
    }
    // Starts checking these voice-pack files (full paths) on a worker, so that voiceSound(...,
    // true) finds their checks done or under way. A hint: it changes no answer.
    virtual void checkAhead(const std::vector<std::string>& files) { (void)files; }
    // Plays once from its beginning, mixed with whatever plays.
    virtual void play(const SoundRef& s) = 0;
    // Loads the music file (e.g. "music.mp3"); false when it cannot be loaded.
    virtual bool loadMusic(const std::string& file) = 0;
    // Starts the music from its beginning, going back to its start `loops` times.
    virtual void playMusic(const std::string& file, int loops) = 0;
    // Stops every channel and the music.
    virtual void stopAll() = 0;
    // Scales every voice and effect from now on, 0 (silent) to 100 (as recorded); the music
    // keeps its own level. An audio that plays nothing ignores it.
    virtual void setVolume(int /*percent*/) {}
};

// One named key-value store ("DifficultyChosen"), kept as one file.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
    // Writes to persistent storage now (temporary file, fsync, rename). False on failure (logged).
    virtual bool flush() = 0;
};

class Storage {
public:
    virtual ~Storage() = default;
    // The same store object for every open of one name; an unreadable or garbled file reads as empty.
    virtual std::shared_ptr<KeyValueStore> open(const std::string& name) = 0;
};

class Links {
public:
    virtual ~Links() = default;
    // Hands the address to the system (never a shell). True means "handed over", not "opened".
    virtual bool open(const std::string& url) = 0;
};

enum class IdleMode { Normal, KeepAwake };
enum class Quality { Low, High };

// Device and display settings.
class Device {
public:
    virtual ~Device() = default;
    virtual void setIdleMode(IdleMode m) = 0;
    virtual void setQuality(Quality q) = 0;
    virtual Quality quality() const = 0;
};

// Uniform numbers in [0, 1) from one seeded generator.
class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;
};

// Draws the engine's draw list. Hit tests are the picture masks' (Backend::masks).
class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws one frame of the stage and shows it.
    virtual void present(const Env& env) = 0;
    // Writes the current frame as a PNG, at the output's size; false on failure.
    virtual bool screenshot(const Env& env, const std::string& file) = 0;
    // The size in pixels the next frame is drawn at (the window's, or a headless run's
    // --window); false when there is none yet.
    virtual bool outputSize(int& w, int& h) const { (void)w, (void)h; return false; }
    // The last frame shown still lacks something it will draw better on the next ones (the
    // pictures of a new quality, made a few per frame): present again even if nothing moved.
    virtual bool pending() const { return false; }
    // The pictures of the screens that may come next (art keys, most wanted first): decoded
    // ahead, away from the frame, and kept while they fit in a bounded amount of memory, so
    // that the frame that shows them need not decode them. A hint: it changes no frame.
    virtual void prepare(const std::vector<std::string>& pictures) { (void)pictures; }
    // The items of the panels that may open over the screen shown, hidden now (Env::drawListOf):
    // their texts and shapes are made ahead in the loop's spare time (preparing(), pump()) and
    // kept until other items are prepared, so the frame that opens a panel need not make them.
    // A hint: it changes no frame.
    virtual void prepareItems(const std::vector<DrawItem>& items) { (void)items; }
    // Work of prepare() (in a build without threads) and of prepareItems() waits for the
    // loop's own time: while this holds the loop calls pump() instead of sleeping.
    virtual bool preparing() const { return false; }
    virtual void pump(double budgetMs) { (void)budgetMs; }
};

// A pack file larger than this is refused (a spoken name lasts a second or two: ~20 KB).
constexpr uint64_t kMaxVoiceFileBytes = 2 * 1024 * 1024;

constexpr int kVoiceRate = 44100;  // every recording, before and after cleaning: mono, 44.1 kHz

// Where a recording comes from: SDL's audio capture, a WAV file (--capture-from), or nothing.
class Capture {
public:
    virtual ~Capture() = default;
    // Something to record from (false: no capture device).
    virtual bool available() = 0;
    // Begins a take; false when it cannot (logged).
    virtual bool start() = 0;
    // Ends the take: what was heard, mono at kVoiceRate, at most `maxMs` of it.
    virtual std::vector<float> stop(int maxMs) = 0;
};

// Everything the game gets from the platform, owned elsewhere.
struct Platform {
    Log* log = nullptr;
    Audio* audio = nullptr;
    Storage* storage = nullptr;
    Links* links = nullptr;
    Device* device = nullptr;
    Random* random = nullptr;
    Capture* capture = nullptr;  // null: no capture device
    Packages* packages = nullptr;  // null: every package at hand
    std::string dataRoot;  // DATA folder (content/, art/), for pages shipped with the game
    std::string userDataDir;       // the store's folder: voice packs, the recordings
    std::vector<VoiceDef> voices;  // English first (findVoices)
    VoicePrefs voicePrefs;
};

// Where the game's data lives: $LITTLE_PUZZLES_DATA, else beside the binary
// (EXE_DIR/data), else EXE_DIR/../share/little-puzzles (bin/), else
// EXE_DIR/../share/games/little-puzzles (games/, the Debian games layout).
std::string findDataDir(const std::string& argv0);

// The platform pieces one run needs, owned together.
struct Backend {
    std::unique_ptr<Log> log;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Links> links;
    std::unique_ptr<Device> device;
    std::unique_ptr<Random> random;
    std::unique_ptr<Renderer> renderer;  // may be null in unit tests
    std::shared_ptr<HitMasks> masks;     // the pictures' alpha, for hit tests; may be null in unit tests
    std::unique_ptr<Capture> capture;    // may be null: no capture device
    std::unique_ptr<Packages> packages;  // may be null: every package at hand (a desktop)
};

struct BackendOptions {
    std::string dataRoot;   // assets: DATA/content, DATA/art
    std::string storeDir;   // key-value store files ($XDG_DATA_HOME/little-puzzles or --data-dir)
    uint64_t seed = 0;
    std::string logFile;    // empty: stderr only
    int outputW = 1024, outputH = 768;  // a headless run's frame (its screenshots)
};

// Default store directory: $XDG_DATA_HOME/little-puzzles (when it is an absolute path) or
// ~/.local/share/little-puzzles.
std::string defaultStoreDir();

}  // namespace lp
