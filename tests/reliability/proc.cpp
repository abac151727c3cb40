/*
 * Starts programs as child processes with a controlled environment and hands back their output and
 * how they ended. Scratch gives a test its own temporary folder, and the text and copy helpers
 * fill and read such folders. runProcess blocks until the child has ended, so its result is
 * complete when it returns.
 */
#include "proc.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

extern char** environ;

namespace lp::rel {

// A chdir or execve that fails in the child shows up as exit code 127, while a failed mkstemp or
// fork leaves exitCode -1 with signal 0. execve does not search PATH, so argv[0] has to be a path.
ProcResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& cwd) {
    ProcResult r;
    char outName[] = "/tmp/lp-rel-out.XXXXXX";
    char errName[] = "/tmp/lp-rel-err.XXXXXX";
    // Files rather than pipes take the output: a full pipe would block the child while the parent
    // sits in waitpid.
    const int outFd = ::mkstemp(outName), errFd = ::mkstemp(errName);
    if (outFd < 0 || errFd < 0) return r;
    // Everything the child needs is built before the fork.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        // Splits at the first '=', so "A=b=c" keeps the value "b=c".
        const char* eq = std::strchr(*e, '=');
        if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    // A sanitized binary: what system libraries keep for the process's lifetime is no leak of ours.
    const std::string supp = std::string(LP_SOURCE_DIR) + "/tests/e2e/lsan-system-libs.supp";
    if (fs::exists(supp)) vars["LSAN_OPTIONS"] = "suppressions=" + supp + (vars.count("LSAN_OPTIONS") ? ":" + vars["LSAN_OPTIONS"] : "");
    // Applied last, so the caller's values win over the inherited ones and over the LSAN_OPTIONS
    // set above.
    for (const auto& [k, v] : env) {
        if (v.empty()) vars.erase(k);
        else vars[k] = v;
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
    // These arrays point into envText and argCopy, which must stay unchanged until execve. Both
    // arrays need the closing null pointer.
    std::vector<char*> envp, args;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
    // its copied stdio buffers.
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal handled in the parent can interrupt the wait; EINTR means the child still has to be
    // collected.
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    ::close(outFd);
    ::close(errFd);
    r.out = readText(outName);
    r.err = readText(errName);
    ::unlink(outName);
    ::unlink(errName);
    if (pid > 0 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (pid > 0 && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string gameBinary() { return LP_GAME_BIN; }
std::string dataDir() { return LP_DATA_DIR; }

// Tag "a number" in process 42 gives "lp-rel-a_number-42". The same tag used twice in one process
// names the same folder, and the second use empties it.
Scratch::Scratch(const std::string& tag) {
    std::string t = tag;
    for (char& c : t)
        if (c == '/' || c == ' ') c = '_';
    path_ = fs::temp_directory_path() / ("lp-rel-" + t + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

Scratch::~Scratch() {
    if (std::getenv("LP_KEEP_TMP")) return;
    // Errors go into `ec` because a destructor must not throw.
    std::error_code ec;
    // Folders a test made unwritable or unreadable are opened up again first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

void copyData(const fs::path& to) {
    fs::create_directories(to);
    for (const char* part : {"content", "art"})
        fs::copy(fs::path(dataDir()) / part, to / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // content/ is a link to the source tree: copy what it points at, so the copy can be broken.
    const fs::path content = to / "content";
    if (fs::is_symlink(content)) {
        // Resolved from the source folder, since a relative link would lead elsewhere from inside
        // the copy.
        const fs::path target = fs::canonical(fs::path(dataDir()) / "content");
        // Removes the link itself, not the folder it points at.
        fs::remove(content);
        fs::copy(target, content, fs::copy_options::recursive);
    }
}

// `part` is matched as plain text, and the lines come back without their newline.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

}  // namespace lp::rel
