// A compiled message catalogue (gettext's .mo file), read from its bytes: the
// grown-ups' texts in one language, looked up by their English text.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lp {

// Marks a text for the catalogue's template where it is written, without
// translating it there (a table of texts; translated where it is shown).
#define N_(text) text

class Translation {
public:
    // The catalogue in `bytes`, or null with `reason` set: a file too short, of another
    // magic number, or whose tables point outside it. Plural forms keep the first
    // form; texts with a context are left out; the header (msgid "") is not a text.
    static std::shared_ptr<const Translation> parse(std::string_view bytes, std::string& reason);

    // The translation of `english`, or `english` itself when the catalogue has none.
    std::string_view find(std::string_view english) const;
    bool has(std::string_view english) const { return map_.count(std::string(english)) > 0; }
    size_t size() const { return map_.size(); }

private:
    std::unordered_map<std::string, std::string> map_;
};

// `english` in `t`, or `english` when there is no catalogue.
inline std::string translate(const Translation* t, std::string_view english) {
    return std::string(t ? t->find(english) : english);
}

// `format` with each "%s" replaced by the next of `args` (a translated text keeps its
// own order of words; "%%" is a percent sign).
std::string fillIn(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace lp
