/*
 * Builds each trace record as one line of JSON and hands it to the sink and the file. record()
 * takes the time from the clock, format() writes `t` and `ev` and then the fields, and finite()
 * replaces numbers that JSON cannot express.
 */
#include "automation/trace_writer.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace lp {

namespace {
// Compact JSON; bytes that are not UTF-8 become U+FFFD rather than throwing.
std::string text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

TraceWriter::~TraceWriter() { close(); }

bool TraceWriter::open(const std::string& file) { return out_.open(file); }

bool TraceWriter::close() { return out_.close(); }

// The library would write NaN and the infinities alike as null; strings keep them apart. Arrays
// and objects are walked recursively.
nlohmann::json TraceWriter::finite(nlohmann::json j) {
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        return j;
    }
    if (j.is_structured())
        for (auto& v : j) v = finite(std::move(v));
    return j;
}

std::string TraceWriter::format(double tMs, const std::string& ev, const nlohmann::json& fields) {
    const long long t = std::isfinite(tMs) ? std::llround(tMs) : 0;
    // Joined by hand because the library's default object sorts its keys, which would put `ev`
    // before `t`.
    std::string line = "{\"t\":" + std::to_string(t) + ",\"ev\":" + text(ev);
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == "t" || it.key() == "ev") continue;  // never shadow the record's own keys
            line += ',';
            line += text(it.key());
            line += ':';
            line += text(finite(it.value()));
        }
    } else if (!fields.is_null()) {
        line += ",\"value\":" + text(finite(fields));
    }
    line += '}';
    return line;
}

void TraceWriter::record(const std::string& ev, nlohmann::json fields) {
    // Without a clock the time is 0. The record is counted and reaches the sink even when no file
    // is open.
    const std::string line = format(clock_ ? clock_() : 0.0, ev, fields);
    ++count_;
    if (sink_) sink_(line);
    out_.write(line);  // flushed at once: a killed run leaves every record made so far
}

}  // namespace lp
