// Trace records: their line format, the file being complete after every
// record, and the traced platform views recording each call before forwarding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "automation/trace_writer.hpp"
#include "automation/traced.hpp"

namespace lp {
namespace {

// Checks the trace from the single line up to the wrappers that feed it. The format and file tests
// use TraceWriter alone. The Traced tests put a wrapper around a fake, and both write into the log
// of one Fixture: the writer through its sink, the fake through a reference. One comparison of
// that log therefore proves what was recorded, what was forwarded and in which order.
TEST(TraceFormat, TimeThenEventThenFieldsWithNonFiniteNumbersSpelledOut) {
    // JSON has no literal for these values, and nlohmann would write them as null, so the expected
    // lines hold them as strings.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Times round to whole milliseconds: 16.67 gives 17, 8.5 gives 9, 99.4999 gives 99. Fields
    // come out sorted by key whatever order they were given in, which is why "label" precedes
    // "position" in the first line; "t" and "ev" still lead.
    const struct { double t; const char* ev; nlohmann::json fields; const char* line; } cases[] = {
        {0, "position", {{"position", 1}, {"label", nullptr}}, R"({"t":0,"ev":"position","label":null,"position":1})"},
        {1000.0 / 60, "sound", {{"asset", "Apple"}}, R"({"t":17,"ev":"sound","asset":"Apple"})"},
        {8.5, "stopall", nlohmann::json::object(), R"({"t":9,"ev":"stopall"})"},
        {99.4999, "flush", {{"store", "DifficultyChosen"}}, R"({"t":99,"ev":"flush","store":"DifficultyChosen"})"},
        {5, "dump", {{"fields", {{"overlap", nan}, {"count", 2}}}, {"clips", {{{"x", inf}, {"y", -inf}, {"w", 1.5}}}}},
         R"({"t":5,"ev":"dump","clips":[{"w":1.5,"x":"Infinity","y":"-Infinity"}],"fields":{"count":2,"overlap":"NaN"}})"},
        // A field may not shadow the record's own keys; bytes that are not UTF-8 do not throw.
        {1, "link", {{"t", 99}, {"ev", "x"}, {"url", "a\xff"}}, "{\"t\":1,\"ev\":\"link\",\"url\":\"a\xef\xbf\xbd\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TraceWriter::format(c.t, c.ev, c.fields), c.line);
        // Every line is one JSON object that reads back.
        EXPECT_TRUE(nlohmann::json::parse(TraceWriter::format(c.t, c.ev, c.fields)).is_object());
    }
}

TEST(TraceWriter, EveryRecordIsInTheFileAsSoonAsItIsMade) {
    // The process id in the name keeps test processes running at the same time from writing to one
    // file.
    const std::string file = testing::TempDir() + "/lp-trace-" + std::to_string(getpid()) + ".jsonl";
    double now = 0;
    TraceWriter w;
    ASSERT_TRUE(w.open(file));
    // The clock reads `now` by reference, so changing the variable moves the time of the next
    // record.
    w.setClock([&] { return now; });
    w.record("sound", {{"asset", "b10"}});
    // Three sixtieths of a second are 50 ms, the "t" of the second line.
    now = 1000.0 / 60 * 3;
    w.record("stopall", nlohmann::json::object());
    // Read while the writer is still open: a killed process leaves this much.
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "{\"t\":0,\"ev\":\"sound\",\"asset\":\"b10\"}\n{\"t\":50,\"ev\":\"stopall\"}\n");
    // A path that cannot be created is reported through the return value, not by an exception.
    EXPECT_FALSE(w.open("/nonexistent/dir/trace.jsonl"));
}

// Fakes that write what reached them into the same log as the trace.
struct Fixture {
    // Declared before the writer, so it outlives the writer whose sink pushes into it.
    std::vector<std::string> log;
    TraceWriter trace;
    // The sink keeps `this`, so a Fixture must stay where it was built; a copy's writer would
    // still push into the first one's log. No clock is set, and the expected lines of the tests
    // below all carry "t":0.
    Fixture() { trace.setSink([this](const std::string& l) { log.push_back(l); }); }
};

// A sound whose loaded state is fixed by the test, so an unloaded one needs no broken file.
struct FakeSound : Sound {
    std::string name;
    bool ok;
    FakeSound(std::string n, bool l) : name(std::move(n)), ok(l) {}
    const std::string& asset() const override { return name; }
    bool loaded() const override { return ok; }
};

struct FakeAudio : Audio {
    std::vector<std::string>& log;
    explicit FakeAudio(std::vector<std::string>& l) : log(l) {}
    // Only the name "missing" gives an unloaded sound; any other name counts as loaded.
    SoundRef sound(const std::string& a) override { return std::make_shared<FakeSound>(a, a != "missing"); }
    void play(const SoundRef& s) override { log.push_back("inner play " + s->asset()); }
    bool loadMusic(const std::string&) override { return true; }
    void playMusic(const std::string& f, int loops) override { log.push_back("inner music " + f + " " + std::to_string(loops)); }
    void stopAll() override { log.push_back("inner stopall"); }
};

struct FakeStore : KeyValueStore {
    std::vector<std::string>& log;
    std::map<std::string, std::string> kv;
    explicit FakeStore(std::vector<std::string>& l) : log(l) {}
    std::optional<std::string> get(const std::string& k) const override {
        auto it = kv.find(k);
        return it == kv.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Leaves no line in the log, unlike flush: a set is checked by reading the value back.
    void set(const std::string& k, const std::string& v) override { kv[k] = v; }
    bool flush() override {
        log.push_back("inner flush");
        return true;
    }
};

struct FakeStorage : Storage {
    std::vector<std::string>& log;
    std::map<std::string, std::shared_ptr<KeyValueStore>> stores;
    explicit FakeStorage(std::vector<std::string>& l) : log(l) {}
    std::shared_ptr<KeyValueStore> open(const std::string& n) override {
        // The reference points into the map, so filling an empty entry also stores it, and a
        // second open of the name returns the same store.
        auto& s = stores[n];
        if (!s) s = std::make_shared<FakeStore>(log);
        return s;
    }
};

struct FakeLinks : Links {
    std::vector<std::string>& log;
    explicit FakeLinks(std::vector<std::string>& l) : log(l) {}
    bool open(const std::string& u) override {
        log.push_back("inner link " + u);
        // Refuses each link, which lets the test see both the answer passed back and the log line
        // about the refusal.
        return false;
    }
};

struct FakeLog : Log {
    std::vector<std::string>& log;
    explicit FakeLog(std::vector<std::string>& l) : log(l) {}
    void line(const std::string& t) override { log.push_back("log " + t); }
};

struct FakeDevice : Device {
    std::vector<std::string>& log;
    Quality q = Quality::High;
    explicit FakeDevice(std::vector<std::string>& l) : log(l) {}
    void setIdleMode(IdleMode m) override { log.push_back(m == IdleMode::KeepAwake ? "inner awake" : "inner normal"); }
    // Silent as well, so in the expected log a quality change shows only its trace record.
    void setQuality(Quality v) override { q = v; }
    Quality quality() const override { return q; }
};

using Lines = std::vector<std::string>;

TEST(Traced, AudioRecordsEverySoundEvenUnloadedOnesThenForwards) {
    Fixture f;
    FakeAudio inner(f.log);
    TracedAudio a(inner, f.trace);
    a.play(a.sound("Apple"));
    SoundRef missing = a.sound("missing");
    ASSERT_FALSE(missing->loaded());
    // The wrapper does not look at loaded(): the trace shows that a sound was asked for even when
    // nothing could be heard.
    a.play(missing);
    // The largest 32-bit int must come through unchanged, both in the record and in the forwarded
    // call.
    a.playMusic("music.mp3", 2147483647);
    a.stopAll();
    EXPECT_EQ(f.log, (Lines{
                         R"({"t":0,"ev":"sound","asset":"Apple"})", "inner play Apple",
                         R"({"t":0,"ev":"sound","asset":"missing"})", "inner play missing",
                         R"({"t":0,"ev":"music","action":"play","file":"music.mp3","loops":2147483647})",
                         "inner music music.mp3 2147483647",
                         R"({"t":0,"ev":"stopall"})", "inner stopall",
                     }));
}

TEST(Traced, StoresRecordSetsAndFlushesByStoreName) {
    Fixture f;
    FakeStorage inner(f.log);
    TracedStorage st(inner, f.trace);
    auto s = st.open("DifficultyChosen");
    // The wrapper has to hand out the same object again, not a new one around the same inner
    // store.
    EXPECT_EQ(st.open("DifficultyChosen"), s);  // one store per name, as the real storage
    s->set("DifficultyText", "Hard");
    EXPECT_EQ(s->get("DifficultyText"), std::optional<std::string>("Hard"));
    // Read from the inner store directly, which shows that the value went through and was not
    // merely kept in the wrapper.
    EXPECT_EQ(inner.stores["DifficultyChosen"]->get("DifficultyText"), std::optional<std::string>("Hard"));
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(f.log, (Lines{
                         R"({"t":0,"ev":"store","key":"DifficultyText","store":"DifficultyChosen","value":"Hard"})",
                         R"({"t":0,"ev":"flush","store":"DifficultyChosen"})", "inner flush",
                     }));
}

TEST(Traced, LinksAndDeviceRecordThenForward) {
    Fixture f;
    FakeLinks links(f.log);
    FakeLog lg(f.log);
    FakeDevice dev(f.log);
    // The log line is written after the inner call, since it tells how that call ended; the record
    // comes before it.
    TracedLinks l(links, f.trace, &lg);
    TracedDevice d(dev, f.trace);
    EXPECT_FALSE(l.open("market://details?id=x"));  // the inner answer comes through
    d.setIdleMode(IdleMode::KeepAwake);
    d.setIdleMode(IdleMode::Normal);
    d.setQuality(Quality::Low);
    // The getter reports what the inner device holds, and reading it adds no record to the trace.
    EXPECT_EQ(d.quality(), Quality::Low);
    d.setQuality(Quality::High);
    EXPECT_EQ(f.log, (Lines{
                         R"({"t":0,"ev":"link","url":"market://details?id=x"})", "inner link market://details?id=x",
                         "log link: market://details?id=x (the system did not take it)",
                         R"({"t":0,"ev":"idle","mode":"keepAwake"})", "inner awake",
                         R"({"t":0,"ev":"idle","mode":"normal"})", "inner normal",
                         R"({"t":0,"ev":"quality","value":"low"})", R"({"t":0,"ev":"quality","value":"high"})",
                     }));
}

}  // namespace
}  // namespace lp
