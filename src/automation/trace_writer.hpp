// The trace: one JSON object per line for every observable output,
// {"t":MS,"ev":NAME,...fields}, written and flushed as it is made.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "automation/line_file.hpp"
#include "automation/trace.hpp"

namespace lp {

class TraceWriter : public Trace {
public:
    using Clock = std::function<double()>;                  // tick time in ms
    using Sink = std::function<void(const std::string&)>;   // receives each line, without '\n'

    TraceWriter() = default;
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Writes to `file` (truncated). False when it cannot be opened (error() says why).
    bool open(const std::string& file);
    void setClock(Clock c) { clock_ = std::move(c); }
    // Also hands every line to `s` (tests, the console).
    void setSink(Sink s) { sink_ = std::move(s); }
    void record(const std::string& ev, nlohmann::json fields) override;
    // Closes the file; false when it or an earlier write failed.
    bool close();
    size_t records() const { return count_; }
    // A write, flush or close that failed: "FILE: REASON"; nothing is written after it.
    const std::string& error() const { return out_.error(); }
    bool failed() const { return out_.failed(); }

    // One record's line: `t` rounded to the nearest integer, then `ev`, then the
    // fields in key order. Non-finite numbers anywhere become "NaN", "Infinity", "-Infinity".
    static std::string format(double tMs, const std::string& ev, const nlohmann::json& fields);
    // `j` with every non-finite number replaced as above.
    static nlohmann::json finite(nlohmann::json j);

private:
    LineFile out_;
    Clock clock_;
    Sink sink_;
    size_t count_ = 0;
};

}  // namespace lp
