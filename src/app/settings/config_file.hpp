// System and user settings files: little-puzzles.conf, `key = value` lines
// with `#` comments, read from each folder of $XDG_CONFIG_DIRS and then
// $XDG_CONFIG_HOME (under little-puzzles/), a more important file overriding
// a less important one. Pure: the environment and the file reading are
// passed in, and problems come back as log lines ("FILE:LINE: message"), so
// a bad file never stops the game.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <utility>
#include <vector>

#include "app/context/toggles.hpp"

namespace lp::config {

enum class Difficulty { Easy, Normal, Hard };
enum class AdultGate { Hold, HoldTask };

// The game's own text of a difficulty: "Easy", "Normal" or "Hard".
std::string difficultyText(Difficulty d);

// Whose a settings file is, least important first: the system's (the
// folders of $XDG_CONFIG_DIRS), the user's ($XDG_CONFIG_HOME), a class
// profile (--config FILE) and the command line, which is always the admin's:
// a pupil at a kiosk has no shell to give one.
enum class Tier { System, User, Profile, CommandLine };

// Where a setting's value came from: a file and its line, or "command line"
// (line 0).
struct Source {
    std::string file;
    int line = 0;
    Tier tier = Tier::System;
    std::string text() const;  // "FILE:LINE", or FILE alone when line is 0
};

inline constexpr const char* kCommandLine = "command line";

template <class T>
struct Setting {
    std::optional<T> value;  // unset: the game's own default
    Source from;             // meaningful only when value is set
};

struct Settings {
    Setting<Difficulty> difficulty;   // until a grown-up chooses one in the panel
    Setting<bool> lockDifficulty;     // the file's difficulty always holds
    std::array<Setting<bool>, kToggleCount> toggles;  // each toggle's default, as kToggles lists them (music too)
    Setting<bool> kiosk;
    Setting<int> volume;              // 0..100, voices and effects
    Setting<int> homeAfterIdle;       // seconds without a touch; 0 is off
    Setting<AdultGate> adultGate;
    Setting<std::string> voice;       // a voice's folder name
    Setting<int> scan;                // ms, 500..5000
    Setting<std::vector<std::string>> puzzles;  // the boards shown, by name, in their order
    Setting<bool> recorder;           // the "Record our voices" button
    Setting<bool> storeButtons;       // the menu's Upgrade and More-apps hold buttons
    Setting<bool> hideCursor;         // unset: hidden in kiosk
    Setting<std::string> logFile;     // the log is appended there too
    // `mandatory = KEY, KEY...`, read only in a system file: those keys are
    // the system's, whatever a user's file or a profile says; the command line
    // may still set them.
    std::vector<std::string> mandatory;
    Source mandatoryFrom;

    bool isMandatory(std::string_view key) const;
    // The toggle of that key ("music"; std::out_of_range for a key no toggle has).
    Setting<bool>& toggle(std::string_view key);

    // Sets one key from its text as a file line would; the error text
    // ("unknown key ...", "bad value ...") when it is refused, and then
    // nothing changes. For the command line: set("difficulty", "hard",
    // {kCommandLine, 0, Tier::CommandLine}). A user's or a profile's value of
    // a mandatory key is refused.
    std::optional<std::string> set(std::string_view key, std::string_view value, const Source& from);

    // One line per known key, in a fixed order: "KEY = VALUE" and where it
    // came from ("(default)" when unset), for --show-config.
    std::vector<std::string> describe() const;
};

// Every key the files know, in describe() order.
const std::vector<std::string_view>& knownKeys();

// Reads the `key = value` lines of one file's text into `into`. Each bad
// line or unknown key adds one "FILE:LINE: message" to `messages` and is
// skipped; the other lines still apply. Any bytes are safe.
void parseConfig(const std::string& file, std::string_view text, Settings& into, std::vector<std::string>& messages,
                 Tier tier = Tier::System);

// ---- finding and reading the files --------------------------------------------

constexpr std::size_t kMaxConfigBytes = 1 << 20;  // a larger file is ignored

struct FileText {
    enum class Status { Missing, Ok, TooLarge, Unreadable };
    Status status = Status::Missing;
    std::string text;  // Ok: the whole file
    std::string why;   // Unreadable: the system's reason
};

// Reads a file of at most `limit` bytes.
using ReadFile = std::function<FileText(const std::string& path, std::size_t limit)>;
// The value of an environment variable, nullopt when unset.
using GetEnv = std::function<std::optional<std::string>(const std::string& name)>;

FileText readFileFromDisk(const std::string& path, std::size_t limit);
std::optional<std::string> processEnv(const std::string& name);

// The settings files to read, least important first: the folders of
// $XDG_CONFIG_DIRS (default /etc/xdg) from last to first, then
// $XDG_CONFIG_HOME (default ~/.config), each with
// little-puzzles/little-puzzles.conf appended. Relative folders are ignored,
// as the XDG rules say; a folder named twice is read once, at its more
// important place.
std::vector<std::string> configFiles(const GetEnv& env);
// The same files with whose each is: the last is the user's when
// $XDG_CONFIG_HOME (or $HOME) gives one.
std::vector<std::pair<std::string, Tier>> configFilesByTier(const GetEnv& env);

struct Loaded {
    Settings settings;
    std::vector<std::string> messages;  // for the log, each once
    std::vector<std::string> filesRead;  // the files that existed and were read
};

// Reads every settings file in order, later ones overriding earlier ones,
// then `profile` (--config FILE) when it is not empty, above the user's.
Loaded loadConfig(const GetEnv& env = processEnv, const ReadFile& read = readFileFromDisk,
                  const std::string& profile = "");

}  // namespace lp::config
