// A text file written a line at a time, each line flushed at once, every write,
// flush and close checked: the trace and the recorded script are kept this way,
// so a killed run leaves every line made so far and a failed write is never silent.
#pragma once
#include <cstdio>
#include <string>

namespace lp {

class LineFile {
public:
    LineFile() = default;
    ~LineFile() { close(); }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Opens `file` (truncated); false when it cannot be (error() says why).
    bool open(const std::string& file);
    // Writes `line` and a line break, then flushes; nothing after a failure.
    void write(const std::string& line);
    // Closes the file; false when it or an earlier write failed.
    bool close();
    // A write, flush or close that failed: "FILE: REASON".
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

private:
    void fail();
    std::FILE* f_ = nullptr;
    std::string file_, error_;
};

}  // namespace lp
