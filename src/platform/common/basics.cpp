/*
 * Supplies random numbers from a 64-bit Mersenne Twister, whose sequence for a given seed is fixed
 * by the C++ standard, and a log that writes to stderr and optionally to a file.
 */
#include "platform/common/basics.hpp"

#include <fstream>
#include <iostream>
#include <random>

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
    explicit StderrLog(const std::string& file) {
        if (!file.empty()) out_.open(file, std::ios::app);
    }
    void line(const std::string& text) override {
        std::cerr << text << '\n';
        // Flushed line by line, so the last lines before a crash are not left in the buffer. If
        // the file could not be opened, only stderr gets them.
        if (out_) out_ << text << std::endl;
    }

private:
    std::ofstream out_;
};

}  // namespace

std::unique_ptr<Random> makeSeededRandom(uint64_t seed) { return std::make_unique<SeededRandom>(seed); }
std::unique_ptr<Log> makeStderrLog(const std::string& file) { return std::make_unique<StderrLog>(file); }

}  // namespace lp
