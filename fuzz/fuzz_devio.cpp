// SPDX-License-Identifier: MIT
// The device-file wrappers with arbitrary descriptors, lengths, flags and
// paths (buffers always within valid memory). Every result must be the
// contract's: the system call's own, with the right message on failure.
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "periph.h"

namespace {

bool startsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }


struct Fixture {
    std::string dir;
    std::vector<int> descriptors; // open for the whole run; never closed by the target
    int closed = -1;

    Fixture() {
        char pattern[] = "/tmp/periph-fuzz-devio-XXXXXX";
        dir = ::mkdtemp(pattern);
        int pipeFds[2];
        check(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0);
        descriptors = {pipeFds[0], pipeFds[1], ::open("/dev/null", O_RDWR | O_CLOEXEC),
                       ::open("/dev/zero", O_RDONLY | O_CLOEXEC),
                       ::open((dir + "/file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
        ::umask(022);
        // Far above what this process opens, so no later open reuses it.
        closed = 1000;
        ::close(closed);
    }
    // Runs when the fuzzer ends normally (it leaves by exit()).
    ~Fixture() { std::filesystem::remove_all(dir); }

    int pick(FuzzedDataProvider &data) const {
        switch (data.ConsumeIntegralInRange(0, 4)) {
        case 0: return closed;
        case 1: return -1 - data.ConsumeIntegralInRange(0, 1000);
        case 2: return data.ConsumeIntegralInRange(FD_SETSIZE - 2, FD_SETSIZE + 2);
        case 3: return data.ConsumeIntegral<int>() | 0x40000000; // far beyond any open descriptor
        default: return descriptors[data.ConsumeIntegralInRange<std::size_t>(0, descriptors.size() - 1)];
        }
    }
};

Fixture &fixture() {
    static Fixture instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    Fixture &f = fixture();
    FuzzedDataProvider data(bytes, size);
    char buffer[256];
    for (int step = 0; step < 32 && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange(0, 5)) {
        case 0: { // a path inside the scratch directory, any bytes (formats included)
            std::string name = data.ConsumeRandomLengthString(48);
            for (char &c : name) {
                c = c == '/' ? '_' : c;
            }
            const bool nullPath = data.ConsumeBool() && data.ConsumeBool();
            // The scratch directory itself now and then, where O_TMPFILE makes a file.
            const std::string path = data.ConsumeBool() && data.ConsumeBool() ? f.dir : f.dir + "/" + name;
            // Any flags, the creating ones included; only the fixture's own
            // file is kept from being truncated.
            int flags = data.ConsumeIntegral<int>();
            const bool fixtureFile = std::string(name.c_str()) == "file";
            if (fixtureFile) {
                flags &= ~O_TRUNC;
            }
            const int fd = openHW(nullPath ? nullptr : path.c_str(), flags);
            if (fd >= 0) {
                check(getLastError()[0] == '\0');
                struct stat info {};
                // A file O_TMPFILE made is new: its mode is 0666 less the umask (022).
                if ((flags & O_TMPFILE) == O_TMPFILE && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                    check((info.st_mode & 07777) == 0644);
                }
                closeHW(fd);
                if (!nullPath && !fixtureFile && path != f.dir) {
                    ::unlink(path.c_str()); // what O_CREAT made
                }
            } else {
                // The message quotes the path as given (up to its first NUL), cut at 255 bytes.
                const std::string expected =
                    std::string("Open ") + (nullPath ? "(null)" : std::string(path.c_str())) + " error: ";
                check(std::strncmp(getLastError(), expected.c_str(), std::min<std::size_t>(expected.size(), 255)) == 0);
            }
            break;
        }
        case 1:
        case 2: {
            const bool write = data.ConsumeBool();
            const int fd = f.pick(data);
            const int length = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 256)
                                                  : data.ConsumeIntegralInRange(INT_MIN, 256);
            void *memory = data.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : buffer;
            std::memset(buffer, 'x', sizeof buffer);
            const int result = write ? writeHW(fd, memory, length) : readHW(fd, memory, length);
            if (length == 0 || (!write && memory == nullptr)) {
                check(result == 0 && getLastError()[0] == '\0');
            } else if (result < 0) {
                check(startsWith(getLastError(), write ? "Write file error: " : "Read file error: "));
            } else {
                check(result <= length && getLastError()[0] == '\0');
            }
            break;
        }
        case 3: {
            const int fd = f.pick(data);
            int seconds = data.ConsumeIntegralInRange(-2, 0);
            int microseconds = data.ConsumeIntegralInRange(-2, 1000);
            if (seconds == 0 && microseconds == 0) {
                microseconds = 1; // 0/0 waits without a limit
            }
            const int result = selectHW(fd, seconds, microseconds);
            check(result >= -1 && result <= 1);
            check(result == -1 ? std::strcmp(getLastError(), "Fail to select") == 0 : getLastError()[0] == '\0');
            break;
        }
        case 4: {
            static const int requests[] = {FIONREAD, FIONBIO, TCGETS, FIOCLEX, FIONCLEX, 0x1234};
            const int request = requests[data.ConsumeIntegralInRange<std::size_t>(0, 5)];
            const int fd = f.pick(data);
            ioctlWithIntValue(fd, request, data.ConsumeIntegral<int>());
            check(getLastError()[0] == '\0');
            if (request == FIONBIO) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); // the pipe stays non-blocking
            }
            break;
        }
        default: { // closing only what is not the fixture's
            const int fd = data.ConsumeBool() ? f.closed : -1 - data.ConsumeIntegralInRange(0, 100);
            check(closeHW(fd) == -1 && getLastError()[0] == '\0');
            break;
        }
        }
    }
    // Keep the scratch file and the pipe from growing without bound.
    ::ftruncate(f.descriptors[4], 0);
    while (::read(f.descriptors[0], buffer, sizeof buffer) > 0) {
    }
    return 0;
}
