// SPDX-License-Identifier: MIT
#include "script.h"

#include <algorithm>
#include <sstream>

#include "backpacks.h"
#include "virtual_header.h"

namespace boardsim {
namespace {

// Turns the text of a script into a list of actions sorted by time. parseScript cuts each line at
// its comment, reads the time, finds the verb in kVerbs and hands that verb's parser a Line. The
// parser takes its arguments from the line's word stream in order, fills in the action and appends
// one or more actions to the list shared by all lines. Parsers and their helpers return an empty
// string for success; any other text becomes the error, with the line's number, and ends the
// parse.
constexpr const char *kKeyNames[] = {"F1", "F2", "F3", "F4", "F5"};

bool isDisplay(const std::vector<std::string> &displays, const std::string &name) {
    return std::find(displays.begin(), displays.end(), name) != displays.end();
}

// Joins the names for an error message: keys and plain give "keys, plain".
std::string displayList(const std::vector<std::string> &displays) {
    std::string list;
    for (const std::string &name : displays) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

// Times and durations up to a week, counts up to a million: far beyond any
// run, and small enough that no sum or conversion to microseconds overflows.
constexpr std::int64_t kLongestMs = 7LL * 24 * 3600 * 1000;
constexpr int kMostTransfers = 1'000'000;

// Both ends are allowed: 0 and 604800000 pass.
bool isDuration(std::int64_t ms) { return ms >= 0 && ms <= kLongestMs; }
// Starts at 1, because a rate of one transfer in 0 would mean nothing.
bool isCount(int count) { return count >= 1 && count <= kMostTransfers; }

} // namespace

// The F names are tried first, then each backpack's own names in table order. The position within
// a row is the key number, so the order of a row's names matters. Matching is exact, including
// case.
int keyIndex(const std::string &name) {
    for (int key = 0; key < 5; ++key) {
        if (name == kKeyNames[key]) {
            return key;
        }
    }
    // Or a key by a backpack's name for it ("select", "up", ...).
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        for (int key = 0; key < row.keys.count; ++key) {
            if (name == row.keys.names[static_cast<std::size_t>(key)]) {
                return key;
            }
        }
    }
    return -1;
}

// The bounds check also covers the -1 that keyIndex gives for an unknown name.
const char *keyName(int key) { return key >= 0 && key < 5 ? kKeyNames[key] : "?"; }

namespace {

// One line being parsed: its words after the time and the verb, and the
// actions it makes. A parser returns why the line is wrong, or "".
struct Line {
    // The stream and the two lists are references to what parseScript holds, so a Line must not
    // outlive the call that made it.
    std::istringstream &words;
    const std::vector<std::string> &displays;
    Action action;            // the time set, the kind to be set
    std::vector<Action> &out; // where the line's actions go

    // False when no word is left or the word does not start with a fitting value. A number stops
    // at the first character that cannot belong to it: "5x" gives 5 and leaves the x, which done
    // then reports as an unexpected word. After a failure the stream stays failed, so later reads
    // fail too.
    template <typename Value> bool next(Value &value) { return static_cast<bool>(words >> value); }
    // Consumes a word if there is one, so it belongs after the last argument. It also returns true
    // once an earlier read has failed at the end of the line, which is what lets optional
    // arguments be absent.
    bool ended() {
        std::string extra;
        return !(words >> extra);
    }
    // The action as parsed, once the line holds no more words.
    std::string done(Action::Kind kind) {
        action.kind = kind;
        if (!ended()) {
            return "unexpected words after the action";
        }
        out.push_back(action);
        return "";
    }
};

// A missing word leaves the name empty, and it is then looked up like any other.
std::string parseKey(Line &line) {
    std::string key;
    line.next(key);
    line.action.key = keyIndex(key);
    return line.action.key < 0 ? "unknown key (F1..F5, or select, right, down, up, left)" : "";
}

std::string parseDisplay(Line &line) {
    line.next(line.action.display);
    return isDisplay(line.displays, line.action.display) ? "" : "unknown display (" + displayList(line.displays) + ")";
}

std::string parsePin(Line &line, const char *verb) {
    std::string text;
    line.next(text);
    // stoi throws on text that is no number or does not fit an int, and ignores trailing
    // characters. The length check turns "7x" into the same exception, so all these cases share
    // one message.
    try {
        std::size_t used = 0;
        line.action.pin = std::stoi(text, &used);
        if (used != text.size()) {
            throw std::invalid_argument(text);
        }
    } catch (const std::exception &) {
        return std::string(verb) + " needs a connector pin";
    }
    return headerGpio(line.action.pin) < 0 ? "that connector pin carries no GPIO" : "";
}

// "after N" where the verb takes it.
std::string parseAfter(Line &line, const char *verb) {
    // With no further word the clause is absent and afterTransfers keeps its -1, meaning now. Any
    // word other than "after" is an error here.
    if (std::string after; line.next(after)) {
        if (after != "after" || !line.next(line.action.afterTransfers) || line.action.afterTransfers < 0 ||
            line.action.afterTransfers >= kMostTransfers) {
            return std::string(verb) + " takes \"after N\", N a number of transfers (0 to 999999)";
        }
    }
    return "";
}

// The kind is a template argument so that each instance has the plain signature kVerbs stores.
template <Action::Kind kKind> std::string keyAction(Line &line) {
    const std::string error = parseKey(line);
    return !error.empty() ? error : line.done(kKind);
}

std::string hold(Line &line) {
    if (const std::string error = parseKey(line); !error.empty()) {
        return error;
    }
    long long ms = -1;
    if (!line.next(ms) || !isDuration(ms)) {
        return "hold needs a duration in milliseconds (0 to 604800000)";
    }
    // The press first: with a duration of 0 both share a time, and the
    // sort keeps their order.
    Action release = line.action;
    release.kind = Action::Kind::Release;
    // The release is timed from the press: "1000 hold F2 300" presses at 1000 and releases at
    // 1300.
    release.atMs += ms;
    const std::string error = line.done(Action::Kind::Press);
    // Nothing is added for a line with extra words, as done has refused the press too.
    if (error.empty()) {
        line.out.push_back(release);
    }
    return error;
}

template <Action::Kind kKind> std::string displayAction(Line &line) {
    if (const std::string error = parseDisplay(line); !error.empty()) {
        return error;
    }
    return line.done(kKind);
}

template <Action::Kind kKind> std::string displayActionAfter(Line &line) {
    if (const std::string error = parseDisplay(line); !error.empty()) {
        return error;
    }
    // Used for the message alone; the table instantiates this template for these two kinds.
    const char *verb = kKind == Action::Kind::Unplug ? "unplug" : "powercycle";
    if (const std::string error = parseAfter(line, verb); !error.empty()) {
        return error;
    }
    return line.done(kKind);
}

std::string nack(Line &line) {
    if (const std::string error = parseDisplay(line); !error.empty()) {
        return error;
    }
    if (!line.next(line.action.count) || !isCount(line.action.count)) {
        return "nack needs a number of transfers (1 to 1000000)";
    }
    return line.done(Action::Kind::Nack);
}

std::string noise(Line &line) {
    if (const std::string error = parseDisplay(line); !error.empty()) {
        return error;
    }
    if (!line.next(line.action.count) || !isCount(line.action.count) || !line.next(line.action.durationMs) ||
        !isDuration(line.action.durationMs)) {
        return "noise needs a rate (one transfer in N, N up to 1000000) and a duration in milliseconds "
               "(0 to 604800000)";
    }
    // The last word is optional: "noise keys 10 2000" makes one transfer in ten fail for two
    // seconds, and a closing "flip" corrupts them instead.
    if (std::string kind; line.next(kind)) {
        if (kind != "flip") {
            return "noise takes \"flip\" after its duration, or nothing";
        }
        line.action.flips = true;
    }
    return line.done(Action::Kind::Noise);
}

std::string corrupt(Line &line) {
    if (const std::string error = parseDisplay(line); !error.empty()) {
        return error;
    }
    // A reference into the action, so reading the word also stores it.
    std::string &kind = line.action.corruption;
    line.next(kind);
    if (kind != "flip" && kind != "drop" && kind != "cut") {
        return "corrupt needs flip, drop or cut";
    }
    if (!line.next(line.action.byte) || line.action.byte < 0 || line.action.byte > 8192) {
        return "corrupt needs a byte index (0 to 8192)";
    }
    // Drop and cut take no mask; a number in its place would reach parseAfter and be refused
    // there.
    if (kind == "flip") {
        std::string mask;
        line.next(mask);
        try {
            std::size_t used = 0;
            // Base 0 lets the prefix choose the notation, so "0x80" and "128" are the same mask. A
            // mask of 0 is refused below, since it would flip nothing.
            line.action.mask = std::stoi(mask, &used, 0);
            if (used != mask.size() || line.action.mask < 1 || line.action.mask > 0xFF) {
                throw std::invalid_argument(mask);
            }
        } catch (const std::exception &) {
            return "corrupt flip needs a mask of the bits to flip (1 to 0xFF)";
        }
    }
    if (const std::string error = parseAfter(line, "corrupt"); !error.empty()) {
        return error;
    }
    return line.done(Action::Kind::Corrupt);
}

std::string sensor(Line &line) {
    if (const std::string error = parsePin(line, "sensor"); !error.empty()) {
        return error;
    }
    if (!line.next(line.action.level) || (line.action.level != 0 && line.action.level != 1)) {
        return "sensor needs a level, 0 or 1";
    }
    return line.done(Action::Kind::Sensor);
}

// A bouncing contact: EDGES edges within MS ms, the last to LEVEL.
std::string bounce(Line &line) {
    if (const std::string error = parsePin(line, "bounce"); !error.empty()) {
        return error;
    }
    int level = -1, edges = 0;
    long long ms = -1;
    if (!(line.next(level) && line.next(edges) && line.next(ms)) || (level != 0 && level != 1) || edges < 1 ||
        edges > 1000 || !isDuration(ms)) {
        return "bounce needs a level (0 or 1), a number of edges (1 to 1000) and milliseconds";
    }
    // Checked directly because done would append an action of its own, and before the loop so that
    // a bad line adds no edges.
    if (!line.ended()) {
        return "unexpected words after the action";
    }
    for (int edge = 0; edge < edges; ++edge) {
        Action step = line.action;
        step.kind = Action::Kind::Sensor;
        // Counts back from the last edge, which has to land on the level; the ones before it
        // alternate. Five edges to level 1 give 1, 0, 1, 0, 1.
        step.level = (edges - 1 - edge) % 2 == 0 ? level : 1 - level;
        // Spreads the edges evenly, first at the line's time and last exactly ms later: five edges
        // in 20 ms fall at 0, 5, 10, 15 and 20. A single edge has no interval and would divide by
        // zero, so it stays at the line's time.
        step.atMs += edges > 1 ? ms * edge / (edges - 1) : 0;
        line.out.push_back(step);
    }
    return "";
}

std::string sensorFail(Line &line) {
    std::string state;
    // Both words are read before either is checked; a missing one stays empty and matches none of
    // the accepted words.
    line.next(line.action.request);
    line.next(state);
    const std::string &request = line.action.request;
    if (request != "add" && request != "delete" && request != "start" && request != "stop" && request != "read") {
        return "sensorfail needs add, delete, start, stop or read";
    }
    if (state != "on" && state != "off") {
        return "sensorfail needs on or off";
    }
    line.action.level = state == "on";
    return line.done(Action::Kind::SensorFail);
}

// The file name is a single word, so it cannot contain spaces.
std::string snapshot(Line &line) {
    if (!line.next(line.action.file)) {
        return "snapshot needs a file";
    }
    return line.done(Action::Kind::Snapshot);
}

std::string quit(Line &line) { return line.done(Action::Kind::Quit); }

struct Verb {
    std::string_view name;
    std::string (*parse)(Line &);
};

// A new action needs a row here as well as its parser; names are compared exactly.
constexpr Verb kVerbs[] = {
    {"press", keyAction<Action::Kind::Press>},
    {"release", keyAction<Action::Kind::Release>},
    {"hold", hold},
    {"unplug", displayActionAfter<Action::Kind::Unplug>},
    {"powercycle", displayActionAfter<Action::Kind::PowerCycle>},
    {"replug", displayAction<Action::Kind::Replug>},
    {"nack", nack},
    {"noise", noise},
    {"corrupt", corrupt},
    {"sensor", sensor},
    {"bounce", bounce},
    {"sensorfail", sensorFail},
    {"snapshot", snapshot},
    {"quit", quit},
};

// The line's words up to a comment (a word starting with '#').
std::string codeOf(const std::string &line) {
    std::string code;
    std::istringstream all(line);
    // A '#' inside a word is kept, so "a#b.svg" survives as a file name. A blank or comment line
    // yields an empty string.
    for (std::string word; all >> word && word[0] != '#';) {
        code += word + ' ';
    }
    return code;
}

// The time a line starts with, in milliseconds.
bool parseTime(const std::string &word, std::int64_t &ms) {
    try {
        std::size_t used = 0;
        ms = std::stoll(word, &used);
        // Refuses trailing characters, as in "1000ms", and negative times.
        return used == word.size() && isDuration(ms);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

std::optional<std::vector<Action>> parseScript(const std::string &text, const std::vector<std::string> &displays,
                                               std::string &error) {
    std::vector<Action> actions;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line's place
    // in the script.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(codeOf(line));
        std::string time, verb;
        if (!(words >> time)) {
            continue;
        }
        Line parsed{words, displays, Action{}, actions};
        std::string why;
        if (!parseTime(time, parsed.action.atMs)) {
            why = "time is not a number of milliseconds (0 to 604800000)";
        } else {
            // Without a verb the string stays empty and finds no row, so a lone time is reported
            // as an unknown action.
            words >> verb;
            const auto found = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                            [&](const Verb &candidate) { return candidate.name == verb; });
            why = found == std::end(kVerbs) ? "unknown action" : found->parse(parsed);
        }
        if (!why.empty()) {
            error = "script line " + std::to_string(number) + ": " + why + ": " + line;
            return std::nullopt;
        }
    }
    // Lines may come in any order, and hold and bounce add actions later than their own line's
    // time: a hold at 1000 for 500 ends after a press at 1200 on the next line. The stable sort
    // keeps script order among equal times.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Action &a, const Action &b) { return a.atMs < b.atMs; });
    return actions;
}

} // namespace boardsim
