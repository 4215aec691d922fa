// SPDX-License-Identifier: MIT
// boardsim: runs an unchanged program against a virtual board with the two
// displays, its keys, the device tree and the GPIO controller.
//
// Exit status: the program's own (128 + signal when a signal ended it), 0
// when boardsim ended it (quit), 2 on a usage error, 70 when it could not set
// the board up, 127 when there is no such program and 126 when it cannot be
// executed, 74 when the log or a snapshot could not be written, and
// kViolationStatus when a model flagged a protocol violation.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "child.h"
#include "event_log.h"
#include "options.h"
#include "rom_text.h"
#include "round_trip.h"
#include "script.h"
#include "snapshot.h"
#include "terminal_ui.h"
#include "virtual_board.h"
#include "virtual_header.h"

namespace boardsim {
namespace {

constexpr int kUsageStatus = 2;
constexpr int kSetupStatus = 70;
// As a shell gives them: no such program, or one that cannot be executed.
constexpr int kNotFoundStatus = 127;
constexpr int kCannotExecuteStatus = 126;
constexpr int kOutputStatus = 74;
constexpr int kViolationStatus = 86;
// Who made a test bed: a file in it with boardsim's process id, so that the
// next start can remove the beds of a boardsim that was killed.
constexpr const char *kOwnerFile = "boardsim.pid";

// Test beds in the temporary directory that a boardsim made and that no
// running process owns any more (it was killed, or crashed).
void removeStaleTestbeds() {
    const char *tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        struct stat info {};
        if (entry.path().filename().string().rfind("umockdev.", 0) != 0 ||
            ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        std::ifstream owner(entry.path() / kOwnerFile);
        long pid = 0;
        if (owner >> pid && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}
constexpr std::size_t kOutputLinesKept = 200;
// A terminal reports presses, not releases: a key stays down until this long
// after its last report. The first auto-repeat comes later than the rest.
constexpr auto kHoldAfterPress = std::chrono::milliseconds(550);
constexpr auto kHoldAfterRepeat = std::chrono::milliseconds(150);

// The number of descriptors process `pid` has open (-1 if unknown).
int openDescriptors(pid_t pid) {
    DIR *dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(dir);
    return count;
}

volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

using Clock = std::chrono::steady_clock;
using Fault = periphsim::VirtualI2cBus::Fault;

// One run: set-up (script, log, board, signals, the bus's round trip), the
// program started, the loop that serves it, and the finish.
class Run {
public:
    explicit Run(Options options) : options_(std::move(options)) {}
    int execute();

private:
    // Each returns 0, or the exit status of a run that cannot go on.
    int loadScript();
    int setUpBoard();
    int measureRoundTrip();
    int startProgram();
    void loop();
    // One pass: due actions, the program's output, the keyboard, its exit.
    // False when the run is to end.
    bool serve();
    // Keys typed at the terminal; false when the user quits.
    bool takeKeys();
    // With the terminal interface, the glass stays after the program ended,
    // until the user quits.
    void showUntilQuit();
    int finish();
    void printGlass();

    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    }
    void logFrame(const DisplaySlot &slot);
    void setKey(int key, bool pressed);
    bool perform(const Action &action);
    void takeOutput(const char *data, std::size_t length);
    void reportViolations();
    void drawUi();
    void snapshot(const std::string &path);
    void setSensor(int pin, int level);
    void toggleSensor(std::size_t index);

    Options options_;
    EventLog log_;
    Clock::time_point start_ = Clock::now();
    std::unique_ptr<VirtualBoard> board_;
    std::unique_ptr<TerminalUi> ui_;
    std::atomic<bool> dirty_{true};
    std::deque<std::string> output_;
    std::string partialLine_;
    std::size_t violationsSeen_ = 0;
    std::size_t faults_ = 0, margins_ = 0; // of those seen
    bool outputFailed_ = false; // a snapshot or the log could not be written
    std::array<Clock::time_point, 5> releaseAt_{};
    std::map<int, int> sensorLevels_; // GPIO -> level set here

    std::vector<Action> actions_;
    std::size_t next_ = 0; // the next action due
    Child child_;
    bool endedByUs_ = false;
    std::optional<int> status_; // the program's, once it ended
    bool outputOpen_ = true;
    Clock::time_point lastDraw_ = Clock::now();
    std::string exitedNote_; // the status line once the program ended
};

// A frame names every line, and line0 and line1 as the first readers of
// the log know them. One with custom characters also carries each line's
// cell codes and the eight glyphs' rows, so a reader can tell what the
// glass shows.
void Run::logFrame(const DisplaySlot &slot) {
    const Frame &frame = slot.last;
    Json lines = Json::array(), text = Json::array();
    for (const std::string &line : frame.lines) {
        lines.push_back(bytesText(line));
        text.push_back(romText(line));
    }
    Json fields = {{"display", slot.name},
                   {"line0", bytesText(frame.lines.empty() ? "" : frame.lines[0])},
                   {"line1", bytesText(frame.lines.size() > 1 ? frame.lines[1] : "")},
                   {"backlight", frame.backlight},
                   {"on", frame.displayOn},
                   {"lines", lines},
                   {"text", text}};
    if (slot.backpack->backlight.kind == periphtables::Backlight::Kind::Rgb) {
        fields["colour"] = colourName(frame.leds, true);
    }
    if (frame.contrast) {
        fields["contrast"] = *frame.contrast;
    }
    if (frame.cursor) {
        const char *mode = frame.cursorLine && frame.cursorBlink ? "line blink" : frame.cursorLine ? "line" : "blink";
        fields["cursor"] = {{"line", frame.cursor->line}, {"column", frame.cursor->column}, {"mode", mode}};
    }
    if (frame.usesCustomCharacters()) {
        Json codes = Json::array();
        for (const std::string &line : frame.lines) {
            Json cells = Json::array();
            for (const char c : line) {
                cells.push_back(static_cast<unsigned char>(c));
            }
            codes.push_back(cells);
        }
        fields["codes"] = codes;
        fields["glyphs"] = frame.cgram;
    }
    log_.write(elapsedMs(), "frame", fields);
    dirty_ = true;
}

void Run::setKey(int key, bool pressed) {
    if (board_->keyPressed(key) == pressed) {
        return;
    }
    board_->setKey(key, pressed);
    const DisplaySlot *keys = board_->keyDisplay();
    const std::string name = keys != nullptr && key < keys->backpack->keys.count
                                 ? std::string(keys->backpack->keys.names[static_cast<std::size_t>(key)])
                                 : keyName(key);
    log_.write(elapsedMs(), "key", {{"key", name}, {"pressed", pressed}});
    dirty_ = true;
}

// Returns false when the action ends the run.
bool Run::perform(const Action &action) {
    switch (action.kind) {
    case Action::Kind::Press: setKey(action.key, true); break;
    case Action::Kind::Release: setKey(action.key, false); break;
    case Action::Kind::Unplug:
    case Action::Kind::Replug:
    case Action::Kind::PowerCycle: {
        const bool replug = action.kind == Action::Kind::Replug, unplug = action.kind == Action::Kind::Unplug;
        nlohmann::json fields = {{"display", action.display}};
        if (action.afterTransfers >= 0) {
            fields["after_transfers"] = action.afterTransfers;
            board_->faultAfterTransfers(action.display, unplug ? Fault::Unplug : Fault::PowerCycle,
                                        action.afterTransfers);
        } else if (action.kind == Action::Kind::PowerCycle) {
            board_->powerCycle(action.display);
        } else {
            board_->setPlugged(action.display, replug);
        }
        log_.write(elapsedMs(), replug ? "replug" : unplug ? "unplug" : "powercycle", fields);
        break;
    }
    case Action::Kind::Nack:
        log_.write(elapsedMs(), "nack", {{"display", action.display}, {"count", action.count}});
        board_->failNextTransfers(action.display, action.count);
        break;
    case Action::Kind::Noise:
        log_.write(elapsedMs(), "noise",
                   {{"display", action.display}, {"one_in", action.count}, {"ms", action.durationMs},
                    {"flips", action.flips}});
        board_->addNoise(action.display, action.count, std::chrono::milliseconds(action.durationMs), action.flips);
        break;
    case Action::Kind::Corrupt: {
        using Corruption = periphsim::VirtualI2cBus::Corruption;
        const Corruption::Kind kind = action.corruption == "flip"   ? Corruption::Kind::Flip
                                      : action.corruption == "drop" ? Corruption::Kind::Drop
                                                                    : Corruption::Kind::Cut;
        nlohmann::json fields = {{"display", action.display}, {"corruption", action.corruption}, {"byte", action.byte}};
        if (kind == Corruption::Kind::Flip) {
            fields["mask"] = action.mask;
        }
        fields["after_transfers"] = std::max(action.afterTransfers, 0);
        log_.write(elapsedMs(), "corrupt", fields);
        board_->corruptAfterTransfers(action.display,
                                      {kind, static_cast<std::size_t>(action.byte), static_cast<std::uint8_t>(action.mask)},
                                      std::max(action.afterTransfers, 0));
        break;
    }
    case Action::Kind::Sensor: setSensor(action.pin, action.level); break;
    case Action::Kind::SensorFail: {
        using Driver = periphsim::SensorDriverModel;
        const std::map<std::string, unsigned long> requests = {
            {"add", Driver::kAdd}, {"delete", Driver::kDelete}, {"start", Driver::kStart},
            {"stop", Driver::kStop}, {"read", Driver::kRead}};
        board_->sensors().failRequest(requests.at(action.request), action.level ? EIO : 0);
        log_.write(elapsedMs(), "sensorfail", {{"request", action.request}, {"failing", action.level != 0}});
        break;
    }
    case Action::Kind::Snapshot: snapshot(action.file); break;
    case Action::Kind::Quit: return false;
    }
    return true;
}

void Run::setSensor(int pin, int level) {
    const int gpio = headerGpio(pin);
    board_->sensors().setLevel(gpio, level);
    sensorLevels_[gpio] = level;
    log_.write(elapsedMs(), "sensor", {{"pin", pin}, {"gpio", gpio}, {"level", level}});
    dirty_ = true;
}

// The interactive keys 6..9 toggle the first four registered sensors.
void Run::toggleSensor(std::size_t index) {
    const std::vector<periphsim::SensorDriverModel::Sensor> registered = board_->sensors().sensors();
    if (index >= registered.size()) {
        return;
    }
    const int gpio = registered[index].gpio;
    for (int pin = 1; pin <= 40; ++pin) {
        if (headerGpio(pin) == gpio) {
            setSensor(pin, sensorLevels_[gpio] ? 0 : 1);
            return;
        }
    }
}

void Run::snapshot(const std::string &path) {
    if (!writeSvg(path, board_->pictures())) {
        std::cerr << "boardsim: cannot write " << path << "\n";
        outputFailed_ = true;
    }
}

void Run::takeOutput(const char *data, std::size_t length) {
    if (!ui_) {
        // Headless: the program's output goes on to ours unchanged.
        [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, data, length);
    }
    partialLine_.append(data, length);
    std::size_t newline;
    while ((newline = partialLine_.find('\n')) != std::string::npos) {
        const std::string line = partialLine_.substr(0, newline);
        partialLine_.erase(0, newline + 1);
        log_.write(elapsedMs(), "output", {{"line", bytesText(line)}});
        output_.push_back(line);
        if (output_.size() > kOutputLinesKept) {
            output_.pop_front();
        }
        dirty_ = true;
    }
}

void Run::reportViolations() {
    const std::vector<periphsim::Violation> all = board_->violations().all();
    for (; violationsSeen_ < all.size(); ++violationsSeen_) {
        const periphsim::Violation &violation = all[violationsSeen_];
        ++(violation.margin ? margins_ : faults_);
        log_.write(elapsedMs(), violation.margin ? "warning" : "violation",
                   {{"display", bytesText(violation.device)}, {"model_us", violation.at}, {"what", bytesText(violation.what)}});
        if (!ui_) {
            std::cerr << "boardsim: " << (violation.margin ? "datasheet margin left out" : "protocol violation") << " on "
                      << violation.device << ": " << violation.what << "\n";
        }
        dirty_ = true;
    }
}

void Run::drawUi() {
    UiState state;
    const std::vector<std::pair<std::string, Frame>> frames = board_->frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const DisplaySlot &slot = board_->displays()[i];
        char label[48];
        std::snprintf(label, sizeof label, "/dev/i2c-%d 0x%02X", slot.bus, slot.device->address());
        state.panels.push_back(
            {frames[i].first, label, frames[i].second, slot.backpack->backlight.kind == periphtables::Backlight::Kind::Rgb});
    }
    if (const DisplaySlot *keys = board_->keyDisplay()) {
        for (int key = 0; key < keys->backpack->keys.count; ++key) {
            state.keyLabels.emplace_back(keys->backpack->keys.names[static_cast<std::size_t>(key)]);
        }
    }
    for (int key = 0; key < 5; ++key) {
        state.pressed[static_cast<std::size_t>(key)] = board_->keyPressed(key);
    }
    state.output = &output_;
    state.program = options_.command[0];
    std::ostringstream status;
    status << "bus bytes:";
    for (const DisplaySlot &slot : board_->displays()) {
        status << (&slot == &board_->displays().front() ? " " : ", ") << slot.name << " " << slot.device->busBytes();
    }
    status << "   violations " << faults_ << "   warnings " << margins_ << "   t " << elapsedMs() / 1000 << " s";
    const std::vector<periphsim::SensorDriverModel::Sensor> registered = board_->sensors().sensors();
    if (!registered.empty()) {
        status << "   sensors";
        for (std::size_t i = 0; i < registered.size() && i < 4; ++i) {
            status << " [" << 6 + i << "] GPIO" << registered[i].gpio << "=" << sensorLevels_[registered[i].gpio];
        }
    }
    state.status = exitedNote_.empty() ? status.str() : exitedNote_ + "   " + status.str();
    ui_->draw(state);
}

int Run::loadScript() {
    if (!options_.script) {
        return 0;
    }
    std::ifstream file(*options_.script);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    std::vector<std::string> names;
    for (const BoardDisplay &display : options_.displays) {
        names.push_back(display.name);
    }
    auto parsed = file ? parseScript(text.str(), names, error) : std::nullopt;
    if (!parsed) {
        std::cerr << "boardsim: " << (file ? error : "cannot read " + *options_.script) << "\n";
        return kUsageStatus;
    }
    actions_ = std::move(*parsed);
    return 0;
}

int Run::setUpBoard() {
    removeStaleTestbeds();
    try {
        board_ = std::make_unique<VirtualBoard>(options_.displays, options_.busKhz,
                                                [this](const DisplaySlot &slot) { logFrame(slot); });
        board_->sensors().onRequest([this](const std::string &request) {
            log_.write(elapsedMs(), "sensor_request", {{"request", bytesText(request)}});
            dirty_ = true;
        });
    } catch (const std::exception &error) {
        std::cerr << "boardsim: cannot set the board up: " << error.what() << "\n";
        return kSetupStatus;
    }
    {
        std::ofstream owner(std::filesystem::path(board_->testbedDir()) / kOwnerFile);
        owner << ::getpid() << "\n";
    }
    // Every signal that would end boardsim ends the run instead, so the
    // test bed is removed; one that cannot be caught leaves it to the next
    // start (removeStaleTestbeds).
    struct sigaction action {};
    action.sa_handler = requestStop;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    return 0;
}

// Nothing runs without the guard. Paced like the board: first measure what
// umockdev adds to each transfer, so that it does not count as time the
// program waited.
int Run::measureRoundTrip() {
    if (std::string error; !Child::findsGuard(error)) {
        std::cerr << "boardsim: " << error << "\n";
        return kSetupStatus;
    }
    if (options_.busKhz == 0) {
        return 0;
    }
    std::string error;
    bool measured = false;
    const auto roundTrips = board_->calibrate([&] {
        std::vector<std::string> command = {"/proc/self/exe", kMeasureRoundTrip};
        for (const auto &[number, bus] : board_->buses()) {
            command.push_back(std::to_string(number));
        }
        Child client;
        measured = client.start(command, false, error) && client.wait() == 0;
    });
    if (!measured) {
        std::cerr << "boardsim: cannot measure the bus round trip" << (error.empty() ? "" : ": ") << error << "\n";
        return kSetupStatus;
    }
    Json buses = Json::object();
    for (const auto &[number, roundTrip] : roundTrips) {
        buses[std::to_string(number)] = roundTrip;
    }
    log_.write(0, "round_trip_us", {{"buses", buses}});
    return 0;
}

int Run::startProgram() {
    start_ = Clock::now();
    // Actions at time 0 are the board's state when the program starts: a
    // fast program must not reach a device before they are in place.
    while (next_ < actions_.size() && actions_[next_].atMs <= 0 && actions_[next_].kind != Action::Kind::Quit) {
        perform(actions_[next_++]);
    }
    std::string error;
    if (!child_.start(options_.command, !options_.headless, error)) {
        std::cerr << "boardsim: " << error << "\n";
        if (child_.execError() != 0) {
            return child_.execError() == ENOENT ? kNotFoundStatus : kCannotExecuteStatus;
        }
        return kSetupStatus;
    }
    log_.write(elapsedMs(), "start",
               {{"pid", child_.pid()}, {"testbed", bytesText(board_->testbedDir())}, {"bus_khz", options_.busKhz}});
    if (!options_.headless) {
        ui_ = std::make_unique<TerminalUi>();
    }
    return 0;
}

bool Run::takeKeys() {
    int key = 0;
    for (TerminalUi::Input input; (input = ui_->read(key)) != TerminalUi::Input::None;) {
        if (input == TerminalUi::Input::Quit) {
            return false;
        }
        if (input == TerminalUi::Input::Resize) {
            dirty_ = true;
            continue;
        }
        if (key >= 5) {
            toggleSensor(static_cast<std::size_t>(key - 5));
            continue;
        }
        const bool repeat = board_->keyPressed(key);
        setKey(key, true);
        releaseAt_[static_cast<std::size_t>(key)] = Clock::now() + (repeat ? kHoldAfterRepeat : kHoldAfterPress);
    }
    return true;
}

bool Run::serve() {
    while (next_ < actions_.size() && actions_[next_].atMs <= elapsedMs()) {
        if (!perform(actions_[next_++])) {
            endedByUs_ = true;
        }
    }
    if (stopRequested || endedByUs_) {
        endedByUs_ = true;
        return false;
    }
    const auto now = Clock::now();
    for (int key = 0; key < 5; ++key) {
        if (ui_ && board_->keyPressed(key) && now >= releaseAt_[static_cast<std::size_t>(key)]) {
            setKey(key, false);
        }
    }
    int timeout = 20;
    if (next_ < actions_.size()) {
        timeout = static_cast<int>(std::clamp<long long>(actions_[next_].atMs - elapsedMs(), 0, 20));
    }
    pollfd fds[2] = {{outputOpen_ ? child_.outputFd() : -1, POLLIN, 0}, {ui_ ? STDIN_FILENO : -1, POLLIN, 0}};
    ::poll(fds, 2, timeout);
    if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buffer[4096];
        const ssize_t got = ::read(child_.outputFd(), buffer, sizeof buffer);
        if (got > 0) {
            takeOutput(buffer, static_cast<std::size_t>(got));
        } else {
            outputOpen_ = false;
        }
    }
    if (ui_ && !takeKeys()) {
        endedByUs_ = true;
        return false;
    }
    reportViolations();
    status_ = child_.poll();
    if (status_ && !outputOpen_) {
        return false;
    }
    if (ui_ && (dirty_.exchange(false) || Clock::now() - lastDraw_ > std::chrono::seconds(1))) {
        drawUi();
        lastDraw_ = Clock::now();
    }
    return true;
}

void Run::loop() {
    while (serve()) {
    }
    if (ui_ && status_ && !endedByUs_) {
        showUntilQuit();
    }
}

void Run::showUntilQuit() {
    if (!partialLine_.empty()) {
        takeOutput("\n", 1);
    }
    reportViolations();
    exitedNote_ = "program exited with " + std::to_string(*status_) + "; q quits";
    drawUi();
    while (!stopRequested) {
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        ::poll(&input, 1, 1000);
        int key = 0;
        for (TerminalUi::Input got; (got = ui_->read(key)) != TerminalUi::Input::None;) {
            if (got == TerminalUi::Input::Quit) {
                return;
            }
        }
        drawUi(); // a resize, or a key that does nothing now
    }
}

// Headless, the glass is printed as text when the run ends: each display
// framed, its lines as the ROM shows them (custom characters shaded). On
// standard error, as boardsim's own messages are: the program's output on
// standard output stays as the program wrote it.
void Run::printGlass() {
    for (const auto &[name, frame] : board_->frames()) {
        const std::size_t columns = frame.lines.empty() ? 0 : frame.lines[0].size();
        std::string rule(columns + 2, '-');
        rule.front() = rule.back() = '+';
        std::cerr << name << (frame.displayOn ? "" : " (display off)") << (frame.backlight ? "" : " (backlight off)")
                  << ":\n"
                  << rule << "\n";
        for (const std::string &line : frame.lines) {
            std::cerr << "|" << romText(line, true) << "|\n";
        }
        std::cerr << rule << "\n";
    }
}

int Run::finish() {
    Json exit = Json::object();
    if (!status_) {
        // What the program still holds open as it is ended: a leak shows here.
        exit["descriptors"] = openDescriptors(child_.pid());
        status_ = child_.stop();
    }
    ui_.reset(); // the terminal is ours again before anything is printed
    if (!partialLine_.empty()) {
        takeOutput("\n", 1);
    }
    reportViolations();
    if (options_.headless && options_.printGlass) {
        printGlass();
    }
    for (const DisplaySlot &slot : board_->displays()) {
        log_.write(elapsedMs(), "bytes", {{"display", slot.name}, {"bytes", slot.device->busBytes()}});
    }
    if (options_.snapshot) {
        snapshot(*options_.snapshot);
    }
    Json fields = {{"status", *status_}, {"ended_by_boardsim", endedByUs_}, {"violations", faults_}, {"warnings", margins_}};
    fields.update(exit);
    log_.write(elapsedMs(), "exit", fields);
    if (options_.log && !log_.close()) {
        std::cerr << "boardsim: cannot write " << *options_.log << "\n";
        outputFailed_ = true;
    }
    if (faults_ > 0 || (options_.strict && margins_ > 0)) {
        return kViolationStatus;
    }
    if (outputFailed_) {
        return kOutputStatus;
    }
    return endedByUs_ ? 0 : *status_;
}

int Run::execute() {
    if (const int status = loadScript()) {
        return status;
    }
    if (options_.log && !log_.open(*options_.log)) {
        std::cerr << "boardsim: cannot write " << *options_.log << "\n";
        return kUsageStatus;
    }
    for (int (Run::*step)() : {&Run::setUpBoard, &Run::measureRoundTrip, &Run::startProgram}) {
        if (const int status = (this->*step)()) {
            return status;
        }
    }
    loop();
    return finish();
}

} // namespace
} // namespace boardsim

int main(int argc, char **argv) {
    if (argc > 1 && std::string_view(argv[1]) == boardsim::kMeasureRoundTrip) {
        return boardsim::measureRoundTrip(argc, argv);
    }
    std::string error;
    std::optional<boardsim::Options> options = boardsim::parseOptions(argc, argv, error);
    if (!options) {
        if (error.empty()) { // --help
            std::cout << boardsim::usage();
            return 0;
        }
        std::cerr << "boardsim: " << error << "\n" << boardsim::usage();
        return boardsim::kUsageStatus;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        options->headless = true;
    }
    return boardsim::Run(std::move(*options)).execute();
}
