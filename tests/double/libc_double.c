/* SPDX-License-Identifier: MIT */
/* Preloaded beside the periph test double: the calendar time comes from the
 * double's script, sleeps are logged instead of slept, so a contract test
 * runs in milliseconds and sees every pause, and heap allocations are
 * counted once the double asks for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <time.h>
#include <unistd.h>

static int counting;
static unsigned long allocations;

/* Called by the periph double: start counting, or read the count. */
void libc_double_count_allocations(void) { counting = 1; }
unsigned long libc_double_allocations(void) { return allocations; }

static void *(*realMalloc)(size_t);
static void *(*realCalloc)(size_t, size_t);
static void *(*realRealloc)(void *, size_t);

/* dlsym may itself call calloc before realCalloc is known: serve that from
 * a small static block, which is never freed. */
static unsigned char bootstrap[4096];
static size_t bootstrapUsed;

__attribute__((constructor)) static void findAllocators(void) {
    realMalloc = (void *(*)(size_t))dlsym(RTLD_NEXT, "malloc");
    realCalloc = (void *(*)(size_t, size_t))dlsym(RTLD_NEXT, "calloc");
    realRealloc = (void *(*)(void *, size_t))dlsym(RTLD_NEXT, "realloc");
}

void *malloc(size_t size) {
    if (realMalloc == NULL) {
        findAllocators();
    }
    allocations += counting;
    return realMalloc(size);
}

void *calloc(size_t count, size_t size) {
    if (realCalloc == NULL) {
        const size_t bytes = (count * size + 15) & ~(size_t)15;
        if (bytes > sizeof bootstrap - bootstrapUsed) {
            return NULL;
        }
        void *block = bootstrap + bootstrapUsed;
        bootstrapUsed += bytes;
        return block;
    }
    allocations += counting;
    return realCalloc(count, size);
}

void *realloc(void *old, size_t size) {
    if (realRealloc == NULL) {
        findAllocators();
    }
    allocations += counting;
    return realRealloc(old, size);
}

typedef void (*LogFunction)(const char *, ...);

static long long *scriptedNow(void) { return (long long *)dlsym(RTLD_DEFAULT, "periph_double_now"); }

static LogFunction logger(void) {
    union {
        void *object;
        LogFunction function;
    } found = {dlsym(RTLD_DEFAULT, "periph_double_log")};
    return found.function;
}

/* With 64-bit time on a 32-bit target the header names this __time64, as
 * it does for the programs' calls. */
time_t time(time_t *out) {
    long long *now = scriptedNow();
    const time_t value = now != NULL ? (time_t)*now : 0;
    if (out != NULL) {
        *out = value;
    }
    return value;
}

int usleep(useconds_t microseconds) {
    LogFunction log = logger();
    if (log != NULL) {
        log("@usleep(%u)", (unsigned)microseconds);
    }
    return 0;
}

unsigned int sleep(unsigned int seconds) {
    LogFunction log = logger();
    if (log != NULL) {
        log("@sleep(%u)", seconds);
    }
    return 0;
}
