// SPDX-License-Identifier: MIT
// The device-file wrappers and sensorRead against the raw system calls, one
// byte at a time, and the cost of emptying the last-error record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "periph.h"

namespace {

class Device {
public:
    Device(const char *path, int flags) : fd_(::open(path, flags | O_CLOEXEC)) {}
    ~Device() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

void RawRead(benchmark::State &state) {
    Device zero("/dev/zero", O_RDONLY);
    char byte;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::read(zero.fd(), &byte, 1));
    }
}

void ReadHW(benchmark::State &state) {
    Device zero("/dev/zero", O_RDONLY);
    char byte;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readHW(zero.fd(), &byte, 1));
    }
}

void SensorRead(benchmark::State &state) {
    Device zero("/dev/zero", O_RDONLY);
    char byte;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sensorRead(zero.fd(), &byte, 1));
    }
}

void RawWrite(benchmark::State &state) {
    Device null("/dev/null", O_WRONLY);
    const char byte = 'x';
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(null.fd(), &byte, 1));
    }
}

void WriteHW(benchmark::State &state) {
    Device null("/dev/null", O_WRONLY);
    const char byte = 'x';
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeHW(null.fd(), &byte, 1));
    }
}

void ClearLastError(benchmark::State &state) {
    for (auto _ : state) {
        clearLastError();
        benchmark::ClobberMemory();
    }
}

// The loop alone, to read ClearLastError's figure against.
void EmptyLoop(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::ClobberMemory();
    }
}

// Interleaved so that both sides of each pair see the same machine load.
BENCHMARK(RawRead)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReadHW)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SensorRead)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RawWrite)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WriteHW)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ClearLastError)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EmptyLoop)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
