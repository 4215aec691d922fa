// SPDX-License-Identifier: MIT
// Running a program under boardsim headless, and reading what it logged.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// A text of the log as the bytes it stands for: each code point below 256
// is the byte of that value (what boardsim wrote as \u00XX).
inline std::string logBytes(const nlohmann::json &text) {
    const std::string utf8 = text.get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xC0 && lead < 0xC4 && i + 1 < utf8.size()) {
            bytes += static_cast<char>((lead & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            bytes += utf8[i];
        }
    }
    return bytes;
}

struct Outcome {
    int status = -1;
    std::string stdoutText;
    std::vector<std::string> log;
    std::vector<nlohmann::json> parsed; // the log's lines as JSON

    // The events of this kind, with these members among theirs, in order.
    std::vector<nlohmann::json> eventsOf(std::string_view event, const nlohmann::json &members = nlohmann::json::object()) const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json &line : parsed) {
            bool all = line.value("event", "") == event;
            for (const auto &[name, value] : members.items()) {
                all = all && line.contains(name) && line[name] == value;
            }
            if (all) {
                found.push_back(line);
            }
        }
        return found;
    }
    // The last frame of a display (null when it showed none).
    nlohmann::json lastFrame(std::string_view display) const {
        const std::vector<nlohmann::json> frames = eventsOf("frame", {{"display", display}});
        return frames.empty() ? nlohmann::json() : frames.back();
    }

    // Whether a parsed log line has `part`, which is one of:
    //   "\"frame\""              the event;
    //   "\"status\":0,\"x\":true" members, each equal to the line's;
    //   "\"line0\":\"hello"       a member's text starting so;
    //   "\"start"                a text of the line starting so;
    //   anything else           in a text of the line, or in the JSON of a
    //                           member that is no text (the cell codes).
    static bool has(const nlohmann::json &line, const std::string &part) {
        using nlohmann::json;
        if (!line.is_object()) {
            return false;
        }
        const auto texts = [&](auto &&test) {
            for (const auto &[name, value] : line.items()) {
                if (value.is_string() ? test(logBytes(value)) : test(value.dump())) {
                    return true;
                }
                if (value.is_array()) {
                    for (const json &item : value) {
                        if (item.is_string() && test(logBytes(item))) {
                            return true;
                        }
                    }
                }
            }
            return false;
        };
        const bool quoted = part.size() >= 2 && part.front() == '"';
        if (quoted && part.back() == '"' && part.find('"', 1) == part.size() - 1) {
            return line.value("event", "") == part.substr(1, part.size() - 2);
        }
        if (const json members = json::parse("{" + part + "}", nullptr, false); members.is_object()) {
            for (const auto &[name, value] : members.items()) {
                if (!line.contains(name) || line[name] != value) {
                    return false;
                }
            }
            return true;
        }
        if (const std::size_t colon = part.find("\":\""); quoted && colon != std::string::npos) {
            const std::string name = part.substr(1, colon - 1), start = part.substr(colon + 3);
            return line.contains(name) && line[name].is_string() && logBytes(line[name]).rfind(start, 0) == 0;
        }
        if (quoted) {
            return texts([&](const std::string &text) { return text.rfind(part.substr(1), 0) == 0; });
        }
        return texts([&](const std::string &text) { return text.find(part) != std::string::npos; });
    }
    // Lines of the log (as written) that have every one of `parts`.
    std::vector<std::string> events(std::initializer_list<std::string> parts) const {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            bool all = true;
            for (const std::string &part : parts) {
                all = all && has(parsed[i], part);
            }
            if (all) {
                found.push_back(log[i]);
            }
        }
        return found;
    }
    // The index of the first log line that has `part`, at or after `from`.
    std::size_t indexOf(const std::string &part, std::size_t from = 0) const {
        for (std::size_t i = from; i < parsed.size(); ++i) {
            if (has(parsed[i], part)) {
                return i;
            }
        }
        return log.size();
    }
    // A log line as JSON (null when it is not).
    static nlohmann::json parse(const std::string &line) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    }
    // A member of a log line, parsed: a string as its bytes, anything else
    // as JSON writes it; empty when the line has no such member.
    static std::string field(const std::string &line, const std::string &name) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains(name)) {
            return "";
        }
        const nlohmann::json &value = parsed[name];
        return value.is_string() ? logBytes(value) : value.dump();
    }
};

// A scratch directory for one boardsim run at a time.
class Boardsim : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/boardsim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    bool strict_ = true;

    // Runs `program` under boardsim with `script`; `extra` adds boardsim
    // options (a later --bus-khz wins over the default 0). The project's
    // own programs are held to the datasheet's margins too (--strict),
    // unless a test clears `strict_`.
    Outcome run(const char *program, const std::string &script, const std::vector<std::string> &programArgs = {},
                const std::string &extra = "") {
        const std::string scriptPath = dir_ + "/script", logPath = dir_ + "/log", outPath = dir_ + "/out";
        std::ofstream(scriptPath) << script;
        std::string command = std::string(BOARDSIM) + (strict_ ? " --strict" : "") + " --bus-khz 0 --script " + scriptPath +
                              " --log " + logPath + " " + extra + " -- " + program;
        for (const std::string &arg : programArgs) {
            command += " " + arg;
        }
        command += " >" + outPath + " 2>&1 </dev/null";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream out(outPath);
        std::stringstream text;
        text << out.rdbuf();
        outcome.stdoutText = text.str();
        std::ifstream log(logPath);
        for (std::string line; std::getline(log, line);) {
            outcome.log.push_back(line);
            // A line that is not JSON fails the test that reads it.
            outcome.parsed.push_back(nlohmann::json::parse(line, nullptr, false));
            EXPECT_FALSE(outcome.parsed.back().is_discarded()) << "not JSON: " << line;
        }
        return outcome;
    }

    std::string dir_;
};
