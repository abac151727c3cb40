// The trace as the game sees it: observable outputs, one record each
// ({"t":..,"ev":..,...}). TraceWriter (automation/trace_writer.hpp) writes them.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace lp {

class Trace {
public:
    virtual ~Trace() = default;
    virtual void record(const std::string& ev, nlohmann::json fields) = 0;
};

}  // namespace lp
