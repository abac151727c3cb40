/*
 * Turns the command line into options, then into settings, and prints the texts that end a run
 * early. parseArgs comes first and checks only what the arguments themselves show, such as digits
 * and ranges. applyOptions then enters the values as settings from the command line, where the
 * settings may refuse them, and checks the puzzle against the boards in the content. Both return
 * an empty string for success, or the message for the first thing that was wrong; by then the
 * options may be partly filled in.
 */
#include "shell/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/text_escape.hpp"
#include "puzzle/catalogue/catalogue.hpp"

#ifndef LP_VERSION
#define LP_VERSION "0"
#endif

namespace lp::shell {

namespace {

// The tiles that open a puzzle, runs of three or more as "6 to 8": "1, 3, 4, 6 to 8".
std::string puzzleNumbers(const BoardCatalogue& boards) {
    std::string out;
    for (int t = 1; t <= kMenuTiles; ++t) {
        if (!boards.boardForTile(t)) continue;
        int last = t;
        while (last < kMenuTiles && boards.boardForTile(last + 1)) ++last;
        // Only a run of three or more moves t on. With tiles 3 and 4, last - t is 1, so 3 is added
        // alone and the loop reaches 4 by itself; with 6, 7 and 8 it is 2, so "6 to 8" is added
        // and the loop goes on from 9.
        const std::string run = last - t >= 2 ? std::to_string(t) + " to " + std::to_string(last) : std::to_string(t);
        out += (out.empty() ? "" : ", ") + run;
        if (last - t >= 2) t = last;
    }
    return out;
}

bool parseU64(const std::string& s, uint64_t& v) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so anything longer is
    // refused, leading zeros included. The digit check below is needed because strtoull itself
    // accepts leading spaces and a sign, and would wrap "-1" round to a huge number.
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number. This catches 20-digit values that are too large.
    errno = 0;
    char* end = nullptr;
    v = std::strtoull(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// "1024x768" is split at the first x into "1024" and "768"; in "10x20x30" the second part still
// holds an x and is refused. w and h are written only when both numbers are good, so a bad size
// leaves the earlier one in place.
bool parseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    uint64_t a = 0, b = 0;
    if (!parseU64(s.substr(0, x), a) || !parseU64(s.substr(x + 1), b)) return false;
    // Checked while still 64 bits wide, so the casts to int below cannot lose anything.
    if (a < 1 || b < 1 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Returns an error message, or "" when the command line is good.

}  // namespace

namespace {

// --help: the synopsis, then each option and the settings' paragraph, each translated
// on its own (the option and its argument stay as they are).
const char* const kUsageParts[] = {
    "usage: little-puzzles [--headless] [--replay FILE] [--record FILE] [--trace FILE]\n"
    "                      [--data-dir DIR] [--seed N] [--fullscreen] [--window WxH]\n"
    "                      [--kiosk] [--tap-to-place] [--scan MS] [--difficulty LEVEL]\n"
    "                      [--puzzle N|NAME] [--list-puzzles] [--no-music] [--volume N] [--show-config]\n"
    "                      [--voice NAME] [--capture-from FILE] [--config FILE]\n"
    "                      [--renderer auto|software|gpu] [--help] [--version]\n"
    "\n",
    N_(
       "  --headless       no window and no audio device; with --replay, time runs as fast\n"
       "                   as the script goes; without, ticks in real time until SIGTERM\n"),
    N_(
       "  --replay FILE    runs an input script (at most 64 MiB), then exits 0 (a bad line,\n"
       "                   a script that cannot be read or content that did not load: exit 2)\n"),
    N_(
       "  --record FILE    writes this run's input as a script for --replay\n"),
    N_(
       "  --trace FILE     writes one JSON object per line for every observable output\n"
       "                   (a trace or recording that cannot be written ends the run: exit 1)\n"),
    N_(
       "  --data-dir DIR   keeps the settings in DIR (default: $XDG_DATA_HOME/little-puzzles)\n"),
    N_(
       "  --seed N         seeds the random numbers (default: a script's #seed line, else the clock)\n"),
    N_(
       "  --fullscreen     fills the screen\n"),
    N_(
       "  --window WxH     window size in pixels (default 1024x768)\n"),
    N_(
       "  --kiosk          full screen; closing the window does not end the game\n"
       "                   (Ctrl+Alt+Q and SIGTERM still do)\n"),
    N_(
       "  --renderer R     auto (default): the GPU when its driver is a hardware one, else\n"
       "                   software; software; or gpu (SDL's accelerated renderer)\n"),
    N_(
       "  --tap-to-place   tap to move pieces, for this run only (the settings are not\n"
       "                   changed): a tap on the piece in the tray lifts it, a tap on\n"
       "                   its shadow puts it there; dragging works as well\n"),
    N_(
       "  --scan MS        one-switch play: the keyboard focus steps on by itself every\n"
       "                   MS milliseconds (500 to 5000), Space or Return chooses\n"),
    N_(
       "  --difficulty LEVEL\n"
       "                   easy, normal or hard for this run, until a grown-up saves one\n"
       "                   in the settings panel; the option itself stores nothing\n"),
    N_(
       "  --puzzle N       opens the puzzle of menu tile N (1 to 20), or with a name\n"
       "                   (--list-puzzles) the one of that name, at once; Home still\n"
       "                   leads to the menu\n"),
    N_(
       "  --list-puzzles   lists each puzzle's tile, name and piece count, then exits\n"),
    N_(
       "  --no-music       no music on the menu\n"),
    N_(
       "  --volume N       voices and effects at N percent (0 to 100); the music keeps its level\n"),
    N_(
       "  --show-config    prints each setting in force and the file it came from, then exits\n"),
    N_(
       "  --voice NAME     who says the names this run: a language (en, ca, cs, it, fi)\n"
       "                   or a voice pack, by its folder or its name (default: the one\n"
       "                   chosen in the settings, else the system's language, else en)\n"),
    N_(
       "  --capture-from FILE\n"
       "                   records from the WAV file FILE in place of the microphone\n"
       "                   (Record our voices, on the settings' second page)\n"),
    N_(
       "  --config FILE    reads FILE as one more settings file, above the user's own\n"
       "                   (a class profile)\n"),
    N_(
       "  --help           shows this text\n"),
    N_(
       "  --version        shows the version\n"),
    N_(
       "\n"
       "Settings for every user: little-puzzles/little-puzzles.conf in each folder of\n"
       "$XDG_CONFIG_DIRS (default /etc/xdg); a user's own in $XDG_CONFIG_HOME (default\n"
       "~/.config). A user's file overrides the system's, --config FILE the user's, the\n"
       "options all of them. A system file's `mandatory = KEY, KEY...` keeps those keys\n"
       "the system's: neither a user's file, nor --config, nor the panel changes them;\n"
       "an option still does (an option is the admin's: a pupil has no shell in kiosk).\n"),
};

}  // namespace

std::string usage(const Translation* t) {
    std::string out;
    // The pointer comparison picks out the synopsis, the one part not marked with N_, which is
    // copied untranslated.
    for (const char* part : kUsageParts) out += part == kUsageParts[0] ? std::string(part) : translate(t, part);
    return out;
}

// Goes through the arguments once and stops at the first bad one. A repeated option overwrites its
// earlier value. A number and a name given by two --puzzle options are both kept, and applyOptions
// then goes by the name.
std::string parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0) {
            // "--config=a=b" is split at the first sign only, giving the option "--config" and the
            // value "a=b". Arguments without two leading dashes are not split.
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a = a.substr(0, eq);
            }
        }
        // Takes the text after the equals sign, or else the next argument as it stands, moving i
        // past it so that the loop does not read it as an option. An empty value, as in
        // "--trace=", is refused: applyOptions treats an empty string as an option that was not
        // given.
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
            } else {
                if (i + 1 >= argc) return false;
                out = argv[++i];
            }
            return !out.empty();
        };
        // A flag takes no value, so "--kiosk=no" is an error and does not quietly switch kiosk on.
        auto flag = [&](bool& f) {
            f = true;
            return !inlineValue;
        };
        std::string v;
        bool good = true;
        if (a == "--headless") good = flag(o.headless);
        else if (a == "--fullscreen") good = flag(o.fullscreen);
        else if (a == "--kiosk") good = flag(o.kiosk);
        else if (a == "--tap-to-place") good = flag(o.tapToPlace);
        else if (a == "--no-music") good = flag(o.noMusic);
        else if (a == "--show-config") good = flag(o.showConfig);
        else if (a == "--list-puzzles") good = flag(o.listPuzzles);
        else if (a == "--difficulty") good = value(o.difficulty);
        else if (a == "--volume") good = value(o.volume);
        else if (a == "--help" || a == "-h") good = flag(o.help);
        else if (a == "--version") good = flag(o.version);
        else if (a == "--replay") good = value(o.replay);
        else if (a == "--record") good = value(o.record);
        else if (a == "--trace") good = value(o.trace);
        else if (a == "--data-dir") good = value(o.dataDir);
        else if (a == "--voice") good = value(o.voice);
        else if (a == "--capture-from") good = value(o.captureFrom);
        else if (a == "--config") good = value(o.config);
        else if (a == "--seed") {
            uint64_t s = 0;
            good = value(v) && parseU64(v, s);
            if (good) o.seed = s;
        } else if (a == "--scan") {
            uint64_t ms = 0;
            // The && order matters: the range is tested only on a number that was parsed. scanMs
            // is written only when all of it holds, and applyOptions takes a value above 0 to mean
            // that the option was given.
            good = value(v) && parseU64(v, ms) && ms >= 500 && ms <= 5000;
            if (good) o.scanMs = static_cast<int>(ms);
        } else if (a == "--window") {
            good = value(v) && parseSize(v, o.windowW, o.windowH);
        } else if (a == "--renderer") {
            good = value(v) && (v == "auto" || v == "software" || v == "gpu");
            if (good) o.renderer = v;
        } else if (a == "--puzzle") {
            uint64_t n = 0;
            good = value(v);
            // Any character that is not a digit makes it a name: "12" is a tile, "3a" and "-1" are
            // names. A board whose name is all digits therefore cannot be asked for by name.
            if (good && v.find_first_not_of("0123456789") != std::string::npos) {
                o.puzzleName = v;  // a board's name, found against the boards
            } else {
                // This limit is only a coarse one that keeps the number well within an int. 25
                // passes here and is left to applyOptions, which knows the menu's range and can
                // name it in the message; 1001 is refused at once.
                good = good && parseU64(v, n) && n <= 1000;
                if (good) o.puzzle = static_cast<int>(n);
            }
        } else {
            return "unknown option " + escapeForMessage(a);
        }
        // The value has been cut from `a` by now, so for "--seed=x" the message names "--seed"
        // alone.
        if (!good) return "bad or missing value for " + a;
    }
    return "";
}

// Each step runs only while `bad` is empty, so the first refusal is the one reported and nothing
// after it is set. Difficulty and volume were taken as plain text by parseArgs; their values are
// judged here, by the settings.
std::string applyOptions(Options& o, config::Settings& s, const std::string& contentDir) {
    const config::Source cmd{config::kCommandLine, 0, config::Tier::CommandLine};
    auto set = [&](const char* option, const char* key, const std::string& value) -> std::string {
        // set gives a reason only when it refuses the value. The message starts with the option as
        // the user typed it, which may differ from the key: --no-music sets "music".
        if (auto why = s.set(key, value, cmd)) return std::string(option) + ": " + *why;
        return "";
    };
    std::string bad;
    if (!o.difficulty.empty()) bad = set("--difficulty", "difficulty", o.difficulty);
    if (bad.empty() && !o.volume.empty()) bad = set("--volume", "volume", o.volume);
    if (bad.empty() && o.noMusic) bad = set("--no-music", "music", "off");
    if (bad.empty() && o.kiosk) bad = set("--kiosk", "kiosk", "true");
    if (bad.empty() && o.tapToPlace) bad = set("--tap-to-place", "tap-to-place", "on");
    if (bad.empty() && o.scanMs > 0) bad = set("--scan", "scan", std::to_string(o.scanMs));
    BoardCatalogue boards;
    if (bad.empty() && (o.puzzle || !o.puzzleName.empty())) loadBoards(contentDir, boards);  // a bad file is the run's to report
    if (bad.empty() && !o.puzzleName.empty()) {
        // The comma first stores the tile, then returns `bad`, which is empty here. From then on a
        // puzzle asked for by name is the same as one asked for by number, and the tile check
        // below is not needed, the board having just been found.
        if (const PuzzleDef* b = boards.boardNamed(o.puzzleName)) return o.puzzle = b->tile, bad;
        std::string names;
        for (const PuzzleDef& b : boards.boards())
            if (!b.name.empty()) names += (names.empty() ? "" : ", ") + b.name;
        return "--puzzle " + o.puzzleName + ": no puzzle has that name (" + names + ")";
    }
    // Tests whether a number was given, not whether it is nonzero, so 0 is checked too. A tile
    // without a board gets one of two messages: it lies outside the menu, or it is on the menu but
    // the content has no board for it.
    if (bad.empty() && o.puzzle && !boards.boardForTile(*o.puzzle)) {
        const std::string n = std::to_string(*o.puzzle);
        if (*o.puzzle < 1 || *o.puzzle > kMenuTiles)
            bad = "--puzzle " + n + ": there is no puzzle " + n + " (the menu's are 1 to " +
                  std::to_string(kMenuTiles) + ")";
        else
            bad = "--puzzle " + n + ": puzzle " + n + " is not in the installed content (" +
                  (boards.boards().empty() ? std::string("it has none") : "it has " + puzzleNumbers(boards)) + ")";
    }
    return bad;
}

bool listPuzzles(const std::string& contentDir) {
    BoardCatalogue boards;
    const LoadReport report = loadBoards(contentDir, boards);
    // Having no boards at all is the failure; the load errors then go to stderr to say why. If
    // some boards were loaded, they are listed and the result is true.
    if (boards.boards().empty()) {
        for (const std::string& e : report.errors) std::fprintf(stderr, "%s\n", e.c_str());
        return false;
    }
    int width = 8;  // the name column: "name" and four spaces, or the longest name
    for (const PuzzleDef& b : boards.boards()) width = std::max(width, static_cast<int>(b.name.size()));
    std::printf("# tile  %-*s  pieces\n", width, "name");
    for (int tile = 1; tile <= kMenuTiles; ++tile) {
        const PuzzleDef* b = boards.boardForTile(tile);
        if (!b) continue;  // not in the content: locked
        int pieces = 0;  // dealt pieces, over the board and the second stage that follows it
        const std::vector<PuzzleDef>& all = boards.boards();
        // The subtraction turns b into its index, which requires boardForTile to point into this
        // same vector. Counting starts at b and goes on while the entries after it are second
        // stages: with b at 4 and a second stage at 5, the slots of both are added and entry 6
        // ends the loop. Preplaced slots count as 0.
        for (size_t i = static_cast<size_t>(b - all.data()); i < all.size() && (&all[i] == b || all[i].secondStage); ++i)
            for (const SlotDef& slot : all[i].slots) pieces += slot.preplaced ? 0 : 1;
        std::printf("%6d  %-*s  %6d\n", tile, width, b->name.empty() ? "-" : b->name.c_str(), pieces);
    }
    return true;
}

void showConfig(const config::Loaded& c, const std::vector<std::string>& looked) {
    std::printf("# little-puzzles %s: the settings in force\n", LP_VERSION);
    // `looked` matters only when no file was read: it tells the user where a settings file could
    // be put.
    if (c.filesRead.empty()) {
        std::printf("# no settings file found; looked for, least important first:\n");
        for (const std::string& f : looked) std::printf("#   %s\n", escapePathForMessage(f).c_str());
    } else {
        std::printf("# settings files read, a later one overriding an earlier one:\n");
        for (const std::string& f : c.filesRead) std::printf("#   %s\n", escapePathForMessage(f).c_str());
    }
    for (const std::string& line : c.settings.describe()) std::printf("%s\n", line.c_str());
    // The messages go to stderr, so the listing on stdout can be redirected without them.
    for (const std::string& m : c.messages) std::fprintf(stderr, "%s\n", m.c_str());
}

}  // namespace lp::shell
