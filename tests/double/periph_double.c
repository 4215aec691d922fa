/* SPDX-License-Identifier: MIT */
/* A test double of libperiph.so.1 for the programs' contract tests: every
 * call is written to standard output as "@call(args) -> result" (unbuffered,
 * so it interleaves exactly with the program's own lines), and results come
 * from the PERIPH_DOUBLE setting, for example
 *
 *   PERIPH_DOUBLE="boardInit=-1 LCD1602Clear=-1 keys=31@100;30@100;15@101"
 *
 * (";" separates the keys: an emulator's -E setting splits at commas.)
 *
 * keys: the values LCD1602GetKey returns in turn, each with the calendar time
 * (seconds) that time() reports until the next key read. After the last one
 * the process exits with status 0.
 *
 * audit: from the second key read on, heap allocations (counted by the libc
 * double) and descriptors opened are counted and reported at the end as
 * "@audit allocations=N descriptors=D". */
#include <dirent.h>
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_KEYS 256

/* Read by the clock double's time(). */
long long periph_double_now = 0;

static struct {
    int loaded;
    int results[6]; /* boardInit, LCD1602Init, LCD1602KeyInit, LCD1602Clear, LCD1602DispLines, handle */
    int keys[MAX_KEYS];
    long long times[MAX_KEYS]; /* 64-bit on every target: the clock runs past 2038 */
    int keyCount;
    int nextKey;
    int audit;
    int descriptorsAtStart;
} script;

enum { BOARD_INIT, LCD_INIT, LCD_KEY_INIT, LCD_CLEAR, LCD_DISP_LINES, HANDLE };

static void load(void) {
    if (script.loaded) {
        return;
    }
    script.loaded = 1;
    const char *names[] = {"boardInit=", "LCD1602Init=", "LCD1602KeyInit=", "LCD1602Clear=", "LCD1602DispLines=",
                           "handle="};
    const char *text = getenv("PERIPH_DOUBLE");
    for (int i = 0; i < 6; ++i) {
        const char *at = text != NULL ? strstr(text, names[i]) : NULL;
        script.results[i] = at != NULL ? atoi(at + strlen(names[i])) : 0;
    }
    script.audit = text != NULL && strstr(text, "audit") != NULL;
    const char *keys = text != NULL ? strstr(text, "keys=") : NULL;
    if (keys != NULL) {
        keys += 5;
        while (script.keyCount < MAX_KEYS && *keys != '\0' && *keys != ' ') {
            char *end = NULL;
            script.keys[script.keyCount] = (int)strtol(keys, &end, 10);
            script.times[script.keyCount] = *end == '@' ? strtoll(end + 1, &end, 10) : 0;
            ++script.keyCount;
            keys = *end == ';' ? end + 1 : end;
        }
    }
}

void periph_double_log(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (length > (int)sizeof line - 2) {
        length = (int)sizeof line - 2;
    }
    line[length] = '\n';
    if (write(STDOUT_FILENO, line, (size_t)length + 1) < 0) {
        _exit(99);
    }
}

static const char *shown(const char *text) { return text != NULL ? text : "(null)"; }

int boardInit(void) {
    load();
    periph_double_log("@boardInit() -> %d", script.results[BOARD_INIT]);
    return script.results[BOARD_INIT];
}

static int openResult(int which) { return script.results[which] != 0 ? script.results[which] : script.results[HANDLE]; }

int LCD1602Init(int bus) {
    load();
    const int result = openResult(LCD_INIT);
    periph_double_log("@LCD1602Init(%d) -> %d", bus, result);
    return result;
}

int LCD1602KeyInit(int bus) {
    load();
    const int result = openResult(LCD_KEY_INIT);
    periph_double_log("@LCD1602KeyInit(%d) -> %d", bus, result);
    return result;
}

int LCD1602Clear(int handle) {
    periph_double_log("@LCD1602Clear(%d) -> %d", handle, script.results[LCD_CLEAR]);
    return script.results[LCD_CLEAR];
}

int LCD1602DispLines(int handle, const char *line0, const char *line1) {
    periph_double_log("@LCD1602DispLines(%d,\"%s\",\"%s\") -> %d", handle, shown(line0), shown(line1),
                      script.results[LCD_DISP_LINES]);
    return script.results[LCD_DISP_LINES];
}

int LCD1602DeInit(int handle) {
    periph_double_log("@LCD1602DeInit(%d)", handle);
    return 0;
}

int LCD1602KeyClear(int handle) {
    periph_double_log("@LCD1602KeyClear(%d)", handle);
    return 0;
}

int LCD1602KeyDispStr(int handle, int column, int line, const char *text) {
    periph_double_log("@LCD1602KeyDispStr(%d,%d,%d,\"%s\")", handle, column, line, shown(text));
    return 0;
}

static int openDescriptors(void) {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == NULL) {
        return -1;
    }
    while (readdir(dir) != NULL) {
        ++count;
    }
    closedir(dir);
    return count;
}

typedef void (*StartCounting)(void);
typedef unsigned long (*ReadCount)(void);

static void *libcDouble(const char *name) { return dlsym(RTLD_DEFAULT, name); }

int LCD1602GetKey(int handle) {
    load();
    if (script.audit && script.nextKey == 1) {
        script.descriptorsAtStart = openDescriptors();
        StartCounting start = (StartCounting)libcDouble("libc_double_count_allocations");
        if (start != NULL) {
            start();
        }
    }
    if (script.nextKey >= script.keyCount) {
        if (script.audit) {
            ReadCount read = (ReadCount)libcDouble("libc_double_allocations");
            /* Counted before the directory scan below, which allocates. */
            const unsigned long allocations = read != NULL ? read() : 999999UL;
            periph_double_log("@audit allocations=%lu descriptors=%d", allocations,
                              openDescriptors() - script.descriptorsAtStart);
        }
        periph_double_log("@end");
        exit(0);
    }
    const int key = script.keys[script.nextKey];
    periph_double_now = script.times[script.nextKey];
    ++script.nextKey;
    periph_double_log("@LCD1602GetKey(%d) -> %d", handle, key);
    return key;
}
