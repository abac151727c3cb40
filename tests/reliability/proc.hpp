// Running the real binary (or a helper) as a child process, and scratch folders.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lp::rel {

struct ProcResult {
    int exitCode = -1;    // the exit status, or -1 when a signal ended it
    int signal = 0;       // the signal that ended it, or 0
    std::string out, err;
};

// Runs argv[0] with the arguments, the environment of this process plus `env` (an empty
// value unsets the variable), no standard input, and waits for it.
ProcResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                      const std::string& cwd = "");

// The game binary and the data folder of this build.
std::string gameBinary();
std::string dataDir();

// A folder removed at the end (kept with LP_KEEP_TMP set).
class Scratch {
public:
    explicit Scratch(const std::string& tag);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

std::string readText(const std::filesystem::path& p);
void writeText(const std::filesystem::path& p, const std::string& text);
// A copy of the build's data folder (content/ and art/, links followed) at `to`.
void copyData(const std::filesystem::path& to);
// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part);

}  // namespace lp::rel
