// SPDX-License-Identifier: MIT
// Device-file wrappers on real descriptors: files, pipes, /dev/null and
// /dev/zero, closed and out-of-range descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "periph.h"

namespace {

// Builds the text a failed call should record: prefix, strerror() text, then the number in
// parentheses with no space between. With ENOENT, which is 2 on Linux, the end reads "No such file
// or directory(2)".
std::string systemMessage(const std::string &prefix, int errorNumber) {
    return prefix + std::strerror(errorNumber) + "(" + std::to_string(errorNumber) + ")";
}

// Owns both ends of a pipe and closes them when the test's scope ends, so tests use the
// descriptors without closing them. Since the writer stays open, a read on an empty pipe blocks
// instead of reporting end of file.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int reader() const { return fds_[0]; }
    int writer() const { return fds_[1]; }

private:
    // Stays -1 if pipe2() fails: that failure is recorded but does not stop the test, and later
    // calls then get an invalid descriptor, not a random one.
    int fds_[2] = {-1, -1};
};

// A regular file in a private directory, removed afterwards.
class ScratchFile {
public:
    ScratchFile() {
        char pattern[] = "/tmp/periph-devio-XXXXXX";
        // mkstemp() replaces the X's in place, so the pattern must be a writable array and the
        // path is copied only after the call.
        fd_ = ::mkstemp(pattern);
        path_ = pattern;
    }
    ~ScratchFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string &path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// A descriptor number that is certainly closed.
int closedDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    // The number stays closed only until something opens a descriptor, as the lowest free number
    // is handed out again. Callers therefore create their pipe or scratch file first and call this
    // afterwards.
    return fd;
}

// Puts text in the error record, so that finding it empty after a call proves the call emptied it.
void plantOldMessage() { setLastError("left over"); }

} // namespace

TEST(OpenHW, OpensAndEmptiesTheRecord) {
    plantOldMessage();
    const int fd = openHW("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_STREQ(getLastError(), "");
    EXPECT_EQ(closeHW(fd), 0);
}

// A file that the flags create gets 0666 less the umask, as fopen() gives.
TEST(OpenHW, CreatedFilesGetMode0666LessTheUmask) {
    char dir[] = "/tmp/periph-openhw-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    // The umask belongs to the whole process and comes from the environment, so it is fixed here
    // to make the result known: 0666 less 022 is 0644. The old value is put back at the end.
    const mode_t previous = ::umask(022);
    const std::string path = std::string(dir) + "/made";
    // O_EXCL makes the open fail if the file already exists, so the mode checked below comes from
    // this creation.
    const int fd = openHW(path.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0) << getLastError();
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    // 07777 keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(closeHW(fd), 0);
    // An unnamed file: O_TMPFILE needs a mode too.
    const int unnamed = openHW(dir, O_RDWR | O_TMPFILE);
    ASSERT_GE(unnamed, 0) << getLastError();
    ASSERT_EQ(::fstat(unnamed, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(closeHW(unnamed), 0);
    ::umask(previous);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

TEST(OpenHW, FailureRecordsPathErrorTextAndNumber) {
    struct Case {
        const char *path;
        const char *shownAs;
        int expectedErrno;
    };
    const Case cases[] = {
        {"/nonexistent/periph/device", "/nonexistent/periph/device", ENOENT},
        {nullptr, "(null)", EFAULT},
        // A path that looks like a format is shown as it is.
        {"/nonexistent/%s%n%d", "/nonexistent/%s%n%d", ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shownAs);
        errno = 0;
        EXPECT_EQ(openHW(c.path, O_RDONLY), -1);
        EXPECT_EQ(errno, c.expectedErrno) << "errno is the open call's own";
        EXPECT_EQ(getLastError(), systemMessage(std::string("Open ") + c.shownAs + " error: ", c.expectedErrno));
    }
}

TEST(WriteReadHW, ZeroLengthAndNullBufferMakeNoSystemCall) {
    // On a closed descriptor a system call would fail, so 0 proves none was made.
    const int closed = closedDescriptor();
    char byte = 0;
    plantOldMessage();
    EXPECT_EQ(writeHW(closed, &byte, 0), 0);
    EXPECT_STREQ(getLastError(), "");
    plantOldMessage();
    EXPECT_EQ(readHW(closed, &byte, 0), 0);
    EXPECT_STREQ(getLastError(), "");
    plantOldMessage();
    // For a read, a null buffer gives 0 even with a length of 5. Writing from null with a length
    // is a failure instead, as the table in FailuresRecordErrorTextAndNumber shows.
    EXPECT_EQ(readHW(closed, nullptr, 5), 0);
    EXPECT_STREQ(getLastError(), "");
}

TEST(WriteReadHW, MoveBytesAndHandShortCountsBack) {
    Pipe pipe;
    EXPECT_EQ(writeHW(pipe.writer(), "abc", 3), 3);
    char buffer[16] = {};
    // Three bytes wait while sixteen are asked for. A loop trying to fill the buffer would hang
    // here, because the pipe's writer is still open.
    EXPECT_EQ(readHW(pipe.reader(), buffer, sizeof buffer), 3) << "short count handed back, no retry";
    EXPECT_STREQ(buffer, "abc");

    const int zero = openHW("/dev/zero", O_RDONLY);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(readHW(zero, buffer, 4), 4);
    // The buffer was filled with 'x', so the fifth byte shows that nothing past the four requested
    // was written. The explicit length 5 is needed because the text contains zero bytes.
    EXPECT_EQ(std::string(buffer, 5), std::string("\0\0\0\0x", 5));
    closeHW(zero);

    const int null = openHW("/dev/null", O_WRONLY);
    EXPECT_EQ(writeHW(null, buffer, 1), 1);
    EXPECT_STREQ(getLastError(), "");
    closeHW(null);
}

TEST(WriteReadHW, FailuresRecordErrorTextAndNumber) {
    ScratchFile file;
    const int closed = closedDescriptor();
    char buffer[8] = {};
    struct Case {
        const char *name;
        // One signature for both directions lets writes and reads share the table; lambdas that
        // capture nothing convert to this pointer type.
        int (*call)(int fd, char *buffer, int length);
        int fd;
        char *buffer;
        int length;
        const char *prefix;
    };
    auto doWrite = [](int fd, char *data, int length) { return writeHW(fd, data, length); };
    auto doRead = [](int fd, char *data, int length) { return readHW(fd, data, length); };
    const Case cases[] = {
        {"write null data", doWrite, file.fd(), nullptr, 4, "Write file error: "},
        {"write negative length", doWrite, file.fd(), buffer, -1, "Write file error: "},
        {"write INT_MIN length", doWrite, file.fd(), buffer, INT_MIN, "Write file error: "},
        {"write closed", doWrite, closed, buffer, 1, "Write file error: "},
        {"read negative length", doRead, file.fd(), buffer, -1, "Read file error: "},
        {"read closed", doRead, closed, buffer, 1, "Read file error: "},
        {"read negative descriptor", doRead, -1, buffer, 1, "Read file error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plantOldMessage();
        errno = 0;
        const int result = c.call(c.fd, c.buffer, c.length);
        // Saved at once, because the checks and getLastError() below could change errno before it
        // is compared with the recorded number.
        const int seen = errno;
        EXPECT_LT(result, 0);
        EXPECT_NE(seen, 0);
        EXPECT_EQ(getLastError(), systemMessage(c.prefix, seen));
    }
}

TEST(SelectHW, ReportsReadableAndTimeout) {
    Pipe pipe;
    plantOldMessage();
    // One microsecond is the shortest limit that can be asked for, since 0/0 means waiting without
    // limit.
    EXPECT_EQ(selectHW(pipe.reader(), 0, 1), 0) << "idle pipe, 1 us";
    EXPECT_STREQ(getLastError(), "");
    ASSERT_EQ(::write(pipe.writer(), "x", 1), 1);
    // Nothing reads the byte, so it stays in the pipe and the following calls find it as well.
    EXPECT_EQ(selectHW(pipe.reader(), 0, 1), 1);
    EXPECT_EQ(selectHW(pipe.reader(), 0, 0), 1) << "0/0 with data waiting";
    EXPECT_EQ(selectHW(pipe.reader(), 5, 0), 1);
}

TEST(SelectHW, ZeroZeroWaitsWithoutLimit) {
    Pipe pipe;
    // The byte arrives only after 100 ms, so a result of 1 below means the call was still waiting
    // then. The pipe is declared first and the thread joined before the end, so the descriptors
    // outlive the writer.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(::write(pipe.writer(), "x", 1), 1);
    });
    EXPECT_EQ(selectHW(pipe.reader(), 0, 0), 1) << "a poll would have returned 0";
    writer.join();
}

TEST(SelectHW, FailuresRecordFailToSelect) {
    Pipe pipe;
    const int closed = closedDescriptor();
    struct Case {
        const char *name;
        int fd, seconds, microseconds;
    };
    // An fd_set holds descriptors 0 to FD_SETSIZE - 1, so FD_SETSIZE is the first number that does
    // not fit. Such numbers must be turned down before they reach FD_SET, which would write
    // outside the set.
    const Case cases[] = {
        {"negative seconds", pipe.reader(), -1, 0},
        {"negative microseconds", pipe.reader(), 0, -1},
        {"closed descriptor", closed, 0, 1},
        {"negative descriptor", -1, 0, 1},
        {"descriptor FD_SETSIZE", FD_SETSIZE, 0, 1},
        {"descriptor INT_MAX", INT_MAX, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plantOldMessage();
        EXPECT_EQ(selectHW(c.fd, c.seconds, c.microseconds), -1);
        // The text is fixed, with neither the error text nor the number that the open, read and
        // write messages carry.
        EXPECT_STREQ(getLastError(), "Fail to select");
    }
}

namespace {
// An empty handler is needed: an ignored signal would not interrupt the wait, and SIGALRM's
// default action would end the process.
void ignoreSignal(int) {}
} // namespace

TEST(SelectHW, InterruptedWaitIsAFailure) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal; // no SA_RESTART: the wait is cut short
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    Pipe pipe;
    // Repeating, so a signal that lands before the wait begins is followed by another.
    itimerval timer{};
    timer.it_value.tv_usec = 50'000;
    timer.it_interval.tv_usec = 50'000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
    // The pipe is idle and the wait has no limit, so only the signal can end it.
    EXPECT_EQ(selectHW(pipe.reader(), 0, 0), -1);
    EXPECT_STREQ(getLastError(), "Fail to select");
    // A zeroed timer disarms the alarm. This comes before the old handler is restored, or a late
    // SIGALRM could meet the default action and end the test program.
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
}

TEST(IoctlWithIntValue, PassesAPointerToACopy) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.writer(), "abc", 3), 3);
    // FIONREAD writes an int through the third argument: this succeeds only
    // if it is a valid address, not the value 7 itself.
    plantOldMessage();
    // The count of three waiting bytes goes into the copy, and the caller gets only the ioctl's
    // result, 0.
    EXPECT_EQ(ioctlWithIntValue(pipe.reader(), FIONREAD, 7), 0);
    EXPECT_STREQ(getLastError(), "");
}

TEST(IoctlWithIntValue, FailureRecordsNothing) {
    Pipe pipe;
    plantOldMessage();
    errno = 0;
    // TCGETS is a terminal request and a pipe is no terminal, hence ENOTTY. The planted text still
    // disappears: the call empties the record but puts no message of its own there.
    EXPECT_EQ(ioctlWithIntValue(pipe.reader(), TCGETS, 0), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_STREQ(getLastError(), "");
    plantOldMessage();
    EXPECT_EQ(ioctlWithIntValue(closedDescriptor(), FIONREAD, 0), -1);
    EXPECT_STREQ(getLastError(), "");
}

TEST(CloseHW, ResultHandedBackAndNothingRecorded) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    plantOldMessage();
    EXPECT_EQ(closeHW(fd), 0);
    EXPECT_STREQ(getLastError(), "");
    plantOldMessage();
    errno = 0;
    // Nothing was opened since the first close, so the number is still unused and the second close
    // fails with EBADF.
    EXPECT_EQ(closeHW(fd), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_STREQ(getLastError(), "");
}
