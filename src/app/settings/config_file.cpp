/*
 * Turns "key = value" settings files into one Settings object, collecting messages about lines it
 * cannot use instead of stopping. loadConfig takes the file list from configFilesByTier, least
 * important first, and hands each text it could read to parseConfig, which splits it into lines
 * for Settings::set. There the keyDefs table supplies the parser that stores the value together
 * with its Source. Reading order is therefore precedence: a later file overwrites an earlier one,
 * except where a system file has made a key mandatory. describe and knownKeys walk the same table,
 * so a key added there appears in both.
 */
#include "app/settings/config_file.hpp"
#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace lp::config {

// The capitalised spelling, as GameSettings holds it; the settings files' lower-case form comes
// from showDifficulty.
std::string difficultyText(Difficulty d) {
    switch (d) {
        case Difficulty::Easy: return "Easy";
        case Difficulty::Normal: return "Normal";
        case Difficulty::Hard: return "Hard";
    }
    // Reached only by a value that none of the cases names.
    return "Normal";
}

std::string Source::text() const {
    const std::string shown = escapePathForMessage(file);
    return line > 0 ? shown + ":" + std::to_string(line) : shown;
}

namespace {

// The carriage return is here so that files with CRLF line ends parse like any other. No newline
// is needed, since parseConfig has already cut the text at those.
constexpr std::string_view kSpace = " \t\r\f\v";
constexpr int kMaxIdleSeconds = 24 * 60 * 60;
constexpr int kMaxMessagesPerFile = 50;  // a file of junk must not flood the log

// The result is a view into s, not a copy, so the text behind s must outlive it. Text of blanks
// alone gives an empty view.
std::string_view trim(std::string_view s) {
    const size_t a = s.find_first_not_of(kSpace);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(kSpace);
    return s.substr(a, b - a + 1);
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 characters pass through
// untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A piece of a line as it may appear in the log: quoted, printable, short.
std::string quoted(std::string_view s) { return "\"" + escapeForMessage(s, "\"", 40, true) + "\""; }

// ---- values ------------------------------------------------------------------------
// Each parser gives the value, or nullopt and what was expected in `why`.

std::optional<bool> parseBool(std::string_view v, std::string& why) {
    const std::string w = lower(v);
    if (w == "true" || w == "on" || w == "yes") return true;
    if (w == "false" || w == "off" || w == "no") return false;
    why = "expected true or false (or on, off)";
    return std::nullopt;
}

// A whole number of plain digits, no sign, no unit.
std::optional<long> parseWhole(std::string_view v) {
    // Nine digits at most: 999999999 still fits a 32-bit long, so the sum below cannot overflow.
    // Leading zeros are accepted, "007" being 7.
    if (v.empty() || v.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The bounds are template arguments so that parseRange<0, 100> is a plain function that key<> can
// take as its Parse. Both ends are allowed: for the volume 0 and 100 pass, 101 gives the reason
// text.
template <int Lo, int Hi>
std::optional<int> parseRange(std::string_view v, std::string& why) {
    const std::optional<long> n = parseWhole(v);
    if (n && *n >= Lo && *n <= Hi) return static_cast<int>(*n);
    why = "expected a whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi);
    return std::nullopt;
}

// Off is kept as 0, which showIdle turns back into "off". The digit 0 itself is refused, so "off"
// is the one way to write it.
std::optional<int> parseIdle(std::string_view v, std::string& why) {
    if (lower(v) == "off") return 0;
    const std::optional<long> n = parseWhole(v);
    if (n && *n >= 1 && *n <= kMaxIdleSeconds) return static_cast<int>(*n);
    why = "expected seconds from 1 to " + std::to_string(kMaxIdleSeconds) + ", or off";
    return std::nullopt;
}

std::optional<Difficulty> parseDifficulty(std::string_view v, std::string& why) {
    const std::string w = lower(v);
    if (w == "easy") return Difficulty::Easy;
    if (w == "normal") return Difficulty::Normal;
    if (w == "hard") return Difficulty::Hard;
    why = "expected easy, normal or hard";
    return std::nullopt;
}

// The value is compared whole, so "hold + task" with blanks around the plus is refused.
std::optional<AdultGate> parseGate(std::string_view v, std::string& why) {
    const std::string w = lower(v);
    if (w == "hold") return AdultGate::Hold;
    if (w == "hold+task") return AdultGate::HoldTask;
    why = "expected hold or hold+task";
    return std::nullopt;
}

// A voice is a folder name: letters, digits, '-', '_' and '.', not starting with '.'.
std::optional<std::string> parseVoice(std::string_view v, std::string& why) {
    // With no slash allowed and no leading dot, "..", "../x" and "a/b" all fail, so the name stays
    // a single folder. Letters keep their case here, unlike the values that go through lower().
    const bool good = !v.empty() && v.size() <= 64 && v.front() != '.' &&
                      std::all_of(v.begin(), v.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_' || c == '.';
                      });
    if (good) return std::string(v);
    why = "expected a voice name (letters, digits, '-', '_', '.')";
    return std::nullopt;
}

// `NAME, NAME...`: boards' plain names, each once.
std::optional<std::vector<std::string>> parseNames(std::string_view v, std::string& why) {
    std::vector<std::string> names;
    // Each turn cuts one name off the front. "Cat, dog" gives cat and dog; "cat,,dog" fails on the
    // empty middle name, while a single comma after the last name passes because nothing is left
    // to read.
    while (!v.empty()) {
        const size_t comma = v.find(',');
        const std::string name = lower(trim(v.substr(0, comma)));
        v.remove_prefix(comma == std::string_view::npos ? v.size() : comma + 1);
        const bool plain = !name.empty() && name.size() <= 32 &&
                           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
        // A repeated name fails the whole list, and names compare in lower case, so "cat, Cat"
        // counts as a repeat.
        if (!plain || std::find(names.begin(), names.end(), name) != names.end()) {
            why = "expected puzzles' names (--list-puzzles), each once, with commas between";
            return std::nullopt;
        }
        names.push_back(name);
    }
    return names;
}

std::optional<std::string> parsePath(std::string_view v, std::string& why) {
    // A NUL would end the path early in any call that takes a C string. An empty path needs no
    // test here, because Settings::set refuses empty values before any parser runs.
    if (v.find('\0') == std::string_view::npos && v.size() <= 4096) return std::string(v);
    why = "expected a file's path";
    return std::nullopt;
}

std::string showOnOff(const bool& b) { return b ? "on" : "off"; }
std::string showTrueFalse(const bool& b) { return b ? "true" : "false"; }
std::string showInt(const int& n) { return std::to_string(n); }
std::string showIdle(const int& n) { return n > 0 ? std::to_string(n) : "off"; }
std::string showDifficulty(const Difficulty& d) { return lower(difficultyText(d)); }
std::string showGate(const AdultGate& g) { return g == AdultGate::HoldTask ? "hold+task" : "hold"; }
std::string showText(const std::string& s) { return s; }
// A path may hold any byte but NUL: shown escaped and cut, as every outside text is.
std::string showPath(const std::string& s) { return escapePathForMessage(s); }
// Joins with a comma and a blank, a form parseNames reads back to the same list.
std::string showNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// ---- the keys ------------------------------------------------------------------------

struct KeyDef {
    // Names must be lower case: findKey lowers what it is asked for and then compares exactly.
    std::string_view name;
    // Text for describe() only; it is never parsed or stored, so changing it does not change what
    // the game does.
    std::string_view fallback;  // what holds while the key is unset
    // Returns nullopt on success, else the reason. On failure the setting keeps the value and
    // source it had.
    std::optional<std::string> (*assign)(Settings&, std::string_view value, const Source& from);
    std::optional<std::string> (*show)(const Settings&);  // nullopt while unset
    const Source& (*source)(const Settings&);
};

// Makes the table row for one Settings member. The member and both functions are template
// arguments, so the lambdas capture nothing and convert to the plain function pointers KeyDef
// holds.
template <auto Member, auto Parse, auto Show>
KeyDef key(std::string_view name, std::string_view fallback) {
    return KeyDef{
        name, fallback,
        [](Settings& s, std::string_view v, const Source& from) -> std::optional<std::string> {
            std::string why;
            auto parsed = Parse(v, why);
            // Leaving before the assignments keeps an earlier good value: "volume = 40" followed
            // by "volume = loud" stays at 40.
            if (!parsed) return why;
            (s.*Member).value = std::move(*parsed);
            (s.*Member).from = from;
            return std::nullopt;
        },
        [](const Settings& s) -> std::optional<std::string> {
            const auto& setting = s.*Member;
            if (!setting.value) return std::nullopt;
            return Show(*setting.value);
        },
        [](const Settings& s) -> const Source& { return (s.*Member).from; }};
}

// The key of toggle I (kToggles): its default, "on" or "off".
template <size_t I>
KeyDef toggleKey() {
    // A toggle is an element of an array, which a pointer to member cannot name, so key<> does not
    // serve here and the index is the template argument instead.
    return KeyDef{
        kToggles[I].key, kToggles[I].on ? "on" : "off",
        [](Settings& s, std::string_view v, const Source& from) -> std::optional<std::string> {
            std::string why;
            const std::optional<bool> parsed = parseBool(v, why);
            if (!parsed) return why;
            s.toggles[I] = {*parsed, from};
            return std::nullopt;
        },
        [](const Settings& s) -> std::optional<std::string> {
            if (!s.toggles[I].value) return std::nullopt;
            return showOnOff(*s.toggles[I].value);
        },
        [](const Settings& s) -> const Source& { return s.toggles[I].from; }};
}

// Expands to one toggleKey per index, so a new row in kToggles gets its settings key without a
// change here.
template <size_t... I>
std::vector<KeyDef> toggleKeys(std::index_sequence<I...>) {
    return {toggleKey<I>()...};
}

const std::vector<KeyDef>& keyDefs() {
    // Built on the first call and never changed afterwards, so pointers and views into it stay
    // valid. The order of the rows is the order in which knownKeys and describe list the keys.
    static const std::vector<KeyDef> defs = [] {
        std::vector<KeyDef> d = {
            key<&Settings::difficulty, parseDifficulty, showDifficulty>("difficulty", "as chosen in the panel"),
            key<&Settings::lockDifficulty, parseBool, showTrueFalse>("lock-difficulty", "false"),
        };
        for (const KeyDef& k : toggleKeys(std::make_index_sequence<kToggleCount>())) d.push_back(k);
        for (const KeyDef& k : {
                 key<&Settings::kiosk, parseBool, showTrueFalse>("kiosk", "false"),
                 key<&Settings::volume, parseRange<0, 100>, showInt>("volume", "100"),
                 key<&Settings::homeAfterIdle, parseIdle, showIdle>("home-after-idle", "off"),
                 key<&Settings::adultGate, parseGate, showGate>("adult-gate", "hold"),
                 key<&Settings::voice, parseVoice, showText>("voice", "the game's own voice"),
                 key<&Settings::scan, parseRange<500, 5000>, showInt>("scan", "off"),
                 key<&Settings::puzzles, parseNames, showNames>("puzzles", "every puzzle, by its tile"),
                 key<&Settings::recorder, parseBool, showOnOff>("recorder", "on"),
                 key<&Settings::storeButtons, parseBool, showOnOff>("store-buttons", "on"),
                 key<&Settings::hideCursor, parseBool, showOnOff>("hide-cursor", "on in kiosk, else off"),
                 key<&Settings::logFile, parsePath, showPath>("log-file", "standard error only"),
             })
            d.push_back(k);
        return d;
    }();
    return defs;
}

// Takes any letter case and gives nullptr for a name the table lacks. "mandatory" is not in the
// table either; Settings::set handles it before coming here.
const KeyDef* findKey(std::string_view name) {
    const std::string want = lower(name);
    for (const KeyDef& k : keyDefs())
        if (k.name == want) return &k;
    return nullptr;
}

}  // namespace

const std::vector<std::string_view>& knownKeys() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const KeyDef& k : keyDefs()) n.push_back(k.name);
        return n;
    }();
    return names;
}

// Matches the key exactly, letter case included, unlike findKey. For an unknown key i ends at
// kToggleCount and at() is left to reject it.
Setting<bool>& Settings::toggle(std::string_view key) {
    size_t i = 0;
    while (i < kToggleCount && kToggles[i].key != key) ++i;
    return toggles.at(i);
}

// The list holds lower-case names, as setMandatory stores them, so the question is lowered too.
bool Settings::isMandatory(std::string_view key) const {
    return std::find(mandatory.begin(), mandatory.end(), lower(key)) != mandatory.end();
}

namespace {

// `mandatory = KEY, KEY...`: each known key is added; the unknown ones are named.
std::optional<std::string> setMandatory(Settings& s, std::string_view value, const Source& from) {
    // Otherwise a user's own file or a profile could lock keys meant for the system's
    // administrator to lock.
    if (from.tier != Tier::System) return "mandatory is read only in a system settings file";
    std::string unknown;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view name = trim(value.substr(0, comma));
        value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        // Stray commas are harmless here, unlike in parseNames: "volume,,scan" adds both keys.
        if (name.empty()) continue;
        if (!findKey(name) || lower(name) == "mandatory") {
            unknown += (unknown.empty() ? "" : ", ") + quoted(name);
        } else if (!s.isMandatory(name)) {
            // Known keys are added even when the same line also names unknown ones, so a typing
            // error does not unlock the rest. Lists from several lines and files add up.
            s.mandatory.push_back(lower(name));
            // One source serves the whole list: the last line that added a key, which may not be
            // the line that locked the key being reported.
            s.mandatoryFrom = from;
        }
    }
    if (!unknown.empty()) return "mandatory names unknown keys: " + unknown;
    return std::nullopt;
}

}  // namespace

// Returns nullopt when the line was taken, else a message for the log. The value is trimmed here,
// but the key must arrive trimmed.
std::optional<std::string> Settings::set(std::string_view keyName, std::string_view value, const Source& from) {
    value = trim(value);
    if (lower(keyName) == "mandatory") {
        if (value.empty()) return "no value for mandatory";
        return setMandatory(*this, value, from);
    }
    const KeyDef* k = findKey(keyName);
    if (!k) return "unknown key " + quoted(keyName);
    if (value.empty()) return "no value for " + std::string(k->name);
    // Only the user's file and the profile are held back. A more important system file may still
    // change a mandatory value, and so may the command line. It works because the system files are
    // read first, so the list is complete by the time the user's file comes.
    if ((from.tier == Tier::User || from.tier == Tier::Profile) && isMandatory(k->name))
        return std::string(k->name) + " is mandatory (" + mandatoryFrom.text() + "), this line is ignored";
    if (std::optional<std::string> why = k->assign(*this, value, from))
        return "bad value " + quoted(value) + " for " + std::string(k->name) + ": " + *why;
    return std::nullopt;
}

std::vector<std::string> Settings::describe() const {
    size_t keyWidth = 0, valueWidth = 0;
    // Row i belongs to keyDefs()[i]; the second loop relies on that to find the name. Two passes
    // are needed because the column widths are known only after every row is made.
    std::vector<std::pair<std::string, std::string>> rows;  // value, source
    for (const KeyDef& k : keyDefs()) {
        const std::optional<std::string> v = k.show(*this);
        // The source says something only once the key is set, so an unset key reads "default" and
        // shows its fallback text.
        std::string from = v ? k.source(*this).text() : "default";
        if (isMandatory(k.name))
            from += v && k.source(*this).tier == Tier::CommandLine ? ", over the mandatory key of " + mandatoryFrom.text()
                                                                   : ", mandatory";
        rows.emplace_back(v ? *v : std::string(k.fallback), from);
        keyWidth = std::max(keyWidth, k.name.size());
        valueWidth = std::max(valueWidth, rows.back().first.size());
    }
    std::vector<std::string> lines;
    if (!mandatory.empty()) {
        std::string keys;
        for (const std::string& m : mandatory) keys += (keys.empty() ? "" : ", ") + m;
        lines.push_back("# mandatory: " + keys + "  (" + mandatoryFrom.text() + ")");
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line(keyDefs()[i].name);
        line.resize(keyWidth, ' ');
        std::string value = rows[i].first;
        value.resize(valueWidth, ' ');
        lines.push_back(line + " = " + value + "  (" + rows[i].second + ")");
    }
    return lines;
}

// Adds to what `into` already holds, so calls for several files build up one result. A key
// repeated within a file ends with its last good value.
void parseConfig(const std::string& file, std::string_view text, Settings& into, std::vector<std::string>& messages,
                 Tier tier) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark from some editors
    int lineNo = 0, reported = 0, unreported = 0;
    // Reads lineNo by reference, so it names the line being parsed. With 60 bad lines, 50 are
    // listed and the closing message counts the other 10.
    auto report = [&](const std::string& message) {
        if (reported < kMaxMessagesPerFile) {
            messages.push_back(escapePathForMessage(file) + ":" + std::to_string(lineNo) + ": " + message);
            ++reported;
        } else {
            ++unreported;
        }
    };
    while (!text.empty()) {
        ++lineNo;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline the rest of the text is the last line, and removing all of it ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A hash starts a comment anywhere on the line, so no value can contain one.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        // The first equals sign divides the line, so a value, such as a path, may hold more of
        // them.
        const size_t eq = line.find('=');
        const std::string_view name = trim(line.substr(0, eq));
        if (eq == std::string_view::npos || name.empty()) {
            report("expected \"key = value\", not " + quoted(line));
            continue;
        }
        if (std::optional<std::string> why = into.set(name, line.substr(eq + 1), Source{file, lineNo, tier})) report(*why);
    }
    if (unreported > 0)
        messages.push_back(escapePathForMessage(file) + ": " + std::to_string(unreported) + " more bad lines not listed");
}

// ---- finding and reading the files -----------------------------------------------------

FileText readFileFromDisk(const std::string& path, std::size_t limit) {
    FileText out;
    FileBytes f = readFileCapped(path, limit);
    if (f.missing) return out;
    if (f.tooLarge) {
        out.status = FileText::Status::TooLarge;
    } else if (!f.ok()) {
        out.status = FileText::Status::Unreadable;
        // Rewords the one reason that would read oddly after "cannot be read".
        out.why = f.reason == "is a directory" ? "not a regular file" : f.reason;
    } else {
        out.status = FileText::Status::Ok;
        out.text = std::move(f.bytes);
    }
    return out;
}

std::optional<std::string> processEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // A copy, since getenv's pointer may not survive a later change to the environment. A variable
    // set to nothing gives an empty string, not nullopt.
    return std::string(v);
}

namespace {

// An absolute folder without trailing slashes, or "" for one to ignore.
std::string absoluteFolder(std::string_view dir) {
    // Relative folders are dropped, so the result never depends on the directory the game was
    // started from.
    if (dir.empty() || dir.front() != '/') return "";
    // Works on the text alone, without looking at the disk. "/etc//xdg/" and "/etc/xdg" end up
    // equal, which the duplicate test in configFilesByTier needs.
    std::string d = fs::path(dir).lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

}  // namespace

std::vector<std::string> configFiles(const GetEnv& env) {
    std::vector<std::string> files;
    for (auto& [file, tier] : configFilesByTier(env)) files.push_back(file);
    return files;
}

// Follows the XDG base directory rules for where configuration lives. Folders are gathered most
// important first and given back reversed, so that later files can overwrite earlier ones.
std::vector<std::pair<std::string, Tier>> configFilesByTier(const GetEnv& env) {
    std::vector<std::string> important;  // most important first
    auto add = [&](std::string_view dir) {
        const std::string d = absoluteFolder(dir);
        // A folder named twice keeps its first, more important place and is read once.
        if (!d.empty() && std::find(important.begin(), important.end(), d) == important.end())
            important.push_back(d);
    };

    std::string home = absoluteFolder(env("XDG_CONFIG_HOME").value_or(""));
    if (home.empty()) {
        const std::string h = absoluteFolder(env("HOME").value_or(""));
        if (!h.empty()) home = (fs::path(h) / ".config").string();
    }
    // The user's folder goes in first, so it stays the most important even when XDG_CONFIG_DIRS
    // names it again.
    add(home);

    std::string dirs = env("XDG_CONFIG_DIRS").value_or("");
    // Stands in only when the variable is unset or empty.
    if (dirs.empty()) dirs = "/etc/xdg";
    std::string_view rest = dirs;
    while (true) {
        const size_t colon = rest.find(':');
        add(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }

    std::vector<std::pair<std::string, Tier>> files;
    // With XDG_CONFIG_DIRS "/a:/b" the order is /b, /a, then the user's folder. The tier is told
    // by comparing with home, so that folder counts as the user's wherever it was named.
    for (auto it = important.rbegin(); it != important.rend(); ++it)
        files.emplace_back((fs::path(*it) / "little-puzzles" / "little-puzzles.conf").string(),
                           !home.empty() && *it == home ? Tier::User : Tier::System);
    return files;
}

Loaded loadConfig(const GetEnv& env, const ReadFile& read, const std::string& profile) {
    Loaded out;
    std::vector<std::pair<std::string, Tier>> files = configFilesByTier(env);
    // Last, so a profile overrides the user's file, though not the mandatory keys.
    if (!profile.empty()) files.emplace_back(profile, Tier::Profile);
    for (const auto& [file, tier] : files) {
        const FileText f = read(file, kMaxConfigBytes);
        switch (f.status) {
            case FileText::Status::Missing:
                // The standard places may well have no file, which is no news; a profile was asked
                // for by name, so its absence is reported.
                if (tier == Tier::Profile) out.messages.push_back(file + ": no such file, ignored");
                break;
            case FileText::Status::TooLarge:
                out.messages.push_back(escapePathForMessage(file) + ": larger than " + std::to_string(kMaxConfigBytes >> 20) +
                                       " MiB, ignored");
                break;
            case FileText::Status::Unreadable:
                out.messages.push_back(escapePathForMessage(file) + ": cannot be read (" + f.why + "), ignored");
                break;
            case FileText::Status::Ok:
                // Lists files that were read, even if every line in them turns out bad.
                out.filesRead.push_back(file);
                parseConfig(file, f.text, out.settings, out.messages, tier);
                break;
        }
    }
    return out;
}

}  // namespace lp::config
