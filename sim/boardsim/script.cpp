// SPDX-License-Identifier: MIT
#include "script.h"

#include <algorithm>
#include <sstream>

#include "backpacks.h"
#include "virtual_header.h"

namespace boardsim {
namespace {

constexpr const char *kKeyNames[] = {"F1", "F2", "F3", "F4", "F5"};

bool isDisplay(const std::vector<std::string> &displays, const std::string &name) {
    return std::find(displays.begin(), displays.end(), name) != displays.end();
}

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

bool isDuration(std::int64_t ms) { return ms >= 0 && ms <= kLongestMs; }
bool isCount(int count) { return count >= 1 && count <= kMostTransfers; }

} // namespace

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

const char *keyName(int key) { return key >= 0 && key < 5 ? kKeyNames[key] : "?"; }

std::optional<std::vector<Action>> parseScript(const std::string &text, const std::vector<std::string> &displays,
                                               std::string &error) {
    std::vector<Action> actions;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A word starting with '#' starts a comment, to the end of the line.
        std::string code;
        {
            std::istringstream all(line);
            for (std::string word; all >> word && word[0] != '#';) {
                code += word + ' ';
            }
        }
        std::istringstream words(code);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        auto fail = [&](const std::string &why) {
            error = "script line " + std::to_string(number) + ": " + why + ": " + line;
            return std::nullopt;
        };
        Action action{};
        std::string verb, argument;
        try {
            std::size_t used = 0;
            action.atMs = std::stoll(first, &used);
            if (used != first.size() || !isDuration(action.atMs)) {
                return fail("time is not a number of milliseconds (0 to 604800000)");
            }
        } catch (const std::exception &) {
            return fail("time is not a number of milliseconds (0 to 604800000)");
        }
        words >> verb >> argument;
        if (verb == "press" || verb == "release" || verb == "hold") {
            action.key = keyIndex(argument);
            if (action.key < 0) {
                return fail("unknown key (F1..F5, or select, right, down, up, left)");
            }
            action.kind = verb == "release" ? Action::Kind::Release : Action::Kind::Press;
            if (verb == "hold") {
                long long ms = -1;
                if (!(words >> ms) || !isDuration(ms)) {
                    return fail("hold needs a duration in milliseconds (0 to 604800000)");
                }
                // The press first: with a duration of 0 both share a time, and
                // the sort keeps their order.
                if (std::string extra; words >> extra) {
                    return fail("unexpected words after the action");
                }
                Action release = action;
                release.kind = Action::Kind::Release;
                release.atMs = action.atMs + ms;
                actions.push_back(action);
                actions.push_back(release);
                continue;
            }
        } else if (verb == "unplug" || verb == "replug" || verb == "powercycle" || verb == "nack") {
            if (!isDisplay(displays, argument)) {
                return fail("unknown display (" + displayList(displays) + ")");
            }
            action.display = argument;
            action.kind = verb == "unplug"   ? Action::Kind::Unplug
                          : verb == "replug" ? Action::Kind::Replug
                          : verb == "nack"   ? Action::Kind::Nack
                                             : Action::Kind::PowerCycle;
            if (verb == "nack" && (!(words >> action.count) || !isCount(action.count))) {
                return fail("nack needs a number of transfers (1 to 1000000)");
            }
            if (std::string after; (verb == "unplug" || verb == "powercycle") && words >> after) {
                if (after != "after" || !(words >> action.afterTransfers) || action.afterTransfers < 0 ||
                    action.afterTransfers >= kMostTransfers) {
                    return fail(verb + " takes \"after N\", N a number of transfers (0 to 999999)");
                }
            }
        } else if (verb == "noise") {
            if (!isDisplay(displays, argument)) {
                return fail("unknown display (" + displayList(displays) + ")");
            }
            action.display = argument;
            action.kind = Action::Kind::Noise;
            if (!(words >> action.count) || !isCount(action.count) || !(words >> action.durationMs) ||
                !isDuration(action.durationMs)) {
                return fail("noise needs a rate (one transfer in N, N up to 1000000) and a duration in milliseconds "
                            "(0 to 604800000)");
            }
        } else if (verb == "sensor") {
            action.kind = Action::Kind::Sensor;
            try {
                action.pin = std::stoi(argument);
            } catch (const std::exception &) {
                return fail("sensor needs a connector pin");
            }
            if (headerGpio(action.pin) < 0) {
                return fail("that connector pin carries no GPIO");
            }
            if (!(words >> action.level) || (action.level != 0 && action.level != 1)) {
                return fail("sensor needs a level, 0 or 1");
            }
        } else if (verb == "bounce") {
            // A bouncing contact: EDGES edges within MS ms, the last to LEVEL.
            int pin = 0, level = -1, edges = 0;
            long long ms = -1;
            try {
                pin = std::stoi(argument);
            } catch (const std::exception &) {
                return fail("bounce needs a connector pin");
            }
            if (headerGpio(pin) < 0) {
                return fail("that connector pin carries no GPIO");
            }
            if (!(words >> level >> edges >> ms) || (level != 0 && level != 1) || edges < 1 || edges > 1000 ||
                !isDuration(ms)) {
                return fail("bounce needs a level (0 or 1), a number of edges (1 to 1000) and milliseconds");
            }
            if (std::string extra; words >> extra) {
                return fail("unexpected words after the action");
            }
            for (int edge = 0; edge < edges; ++edge) {
                Action step = action;
                step.kind = Action::Kind::Sensor;
                step.pin = pin;
                step.level = (edges - 1 - edge) % 2 == 0 ? level : 1 - level;
                step.atMs = action.atMs + (edges > 1 ? ms * edge / (edges - 1) : 0);
                actions.push_back(step);
            }
            continue;
        } else if (verb == "sensorfail") {
            action.kind = Action::Kind::SensorFail;
            action.request = argument;
            std::string state;
            words >> state;
            if (argument != "add" && argument != "delete" && argument != "start" && argument != "stop" &&
                argument != "read") {
                return fail("sensorfail needs add, delete, start, stop or read");
            }
            if (state != "on" && state != "off") {
                return fail("sensorfail needs on or off");
            }
            action.level = state == "on";
        } else if (verb == "snapshot") {
            if (argument.empty()) {
                return fail("snapshot needs a file");
            }
            action.kind = Action::Kind::Snapshot;
            action.file = argument;
        } else if (verb == "quit") {
            if (!argument.empty()) {
                return fail("unexpected words after the action");
            }
            action.kind = Action::Kind::Quit;
        } else {
            return fail("unknown action");
        }
        if (std::string extra; words >> extra) {
            return fail("unexpected words after the action");
        }
        actions.push_back(action);
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Action &a, const Action &b) { return a.atMs < b.atMs; });
    return actions;
}

} // namespace boardsim
