/*
 * Provides the seeded random numbers and the log. Both classes are local to this file, and the two
 * factories at its end hand them out through their interfaces only.
 */
#include "platform/common/basics.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <random>

#include "engine/file_access.hpp"

namespace lp {

namespace {

class SeededRandom : public Random {
public:
    explicit SeededRandom(uint64_t seed) : gen_(seed) {}
    // The top 53 bits make a double in [0, 1) exactly; 1.0 is never returned.
    double next() override { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 gen_;
};

class StderrLog : public Log {
public:
    // An empty name, or a file that cannot be opened, leaves out_ null; line() then writes to
    // stderr only.
    explicit StderrLog(const std::string& file) {
        std::string why;
        const int fd = file.empty() ? -1 : openOutputFile(file, true, why);
        out_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
        // fdopen() owns the descriptor only once it succeeds.
        if (!out_ && fd >= 0) ::close(fd);
    }
    ~StderrLog() override {
        if (out_) std::fclose(out_);
    }
    // Each object owns out_, so a copy would close it twice.
    StderrLog(const StderrLog&) = delete;
    StderrLog& operator=(const StderrLog&) = delete;
    void line(const std::string& text) override {
        std::cerr << text << '\n';
        if (out_) {
            std::fputs(text.c_str(), out_);
            std::fputc('\n', out_);
            // Flushed line by line, so a crash does not lose lines still in the buffer.
            std::fflush(out_);
        }
    }

private:
    std::FILE* out_ = nullptr;
};

}  // namespace

std::unique_ptr<Random> makeSeededRandom(uint64_t seed) { return std::make_unique<SeededRandom>(seed); }
std::unique_ptr<Log> makeStderrLog(const std::string& file) { return std::make_unique<StderrLog>(file); }

}  // namespace lp
