// SPDX-License-Identifier: MIT
/*
 * periph.h - board-support library for the periph single-board computer.
 *
 * Plain C API (C99 and C++). Every function that can fail returns an int:
 * a descriptor, handle or count on success, -1 (or the system call's own
 * negative result) on failure. Nothing is printed: a function that reports a
 * failure records a short English message in the calling thread's last-error
 * record, which getLastError() reads back.
 *
 * Descriptors handed out by the library belong to the caller until the
 * matching close function (closeHW, sensorDeinit) is called.
 *
 * Threads: call boardInit() once, before any other call and before other
 * threads use the library. After that the display functions may be called
 * from any number of threads, on one display or several: each display has
 * a lock of its own, held for one call's transfers and the controller's own
 * timings, never across another display's I/O or a key read's wait for its
 * next sample. The last-error record is per thread. The device-file
 * functions are as safe as the system calls under them. The sensor set is
 * one per process (sensorInit, sensorRead, sensorDeinit from one thread).
 */
#ifndef PERIPH_H
#define PERIPH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PERIPH_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define PERIPH_PRINTF_LIKE(fmt, args)
#endif

/* ---------------------------------------------------------------------------
 * Last-error record
 *
 * One record per thread, like errno. Messages longer than the record's
 * capacity (255 bytes) are cut short, always ending in a terminating zero.
 *
 * errno: a function that fails because a system call failed leaves errno as
 * that call set it (its message quotes the number, "...: Remote I/O
 * error(121)"): EACCES for a bus node the caller may not open, ENOENT for a
 * missing one, ENXIO or EREMOTEIO where no display answers, EWOULDBLOCK for
 * a display another process drives, the driver's errno for the sensor
 * functions. A failure that no system call caused (a bad argument, a wrong
 * description) leaves errno unspecified: the record says why.
 * ------------------------------------------------------------------------- */

/* Empties the calling thread's last-error record. */
void clearLastError(void);

/* Formats a message as printf() does and stores it as the calling thread's
 * last error, replacing the previous one; an argument may be the record
 * itself (setLastError("init: %s", getLastError())). Returns the number of
 * bytes stored (after truncation), or -1 when the format could not be
 * expanded. */
int setLastError(const char *format, ...) PERIPH_PRINTF_LIKE(1, 2);

/* The calling thread's last recorded message: "" when the record is empty.
 * The text stays valid until the thread's next library call. */
const char *getLastError(void);

/* ---------------------------------------------------------------------------
 * Board start-up and connector pins
 * ------------------------------------------------------------------------- */

/* Identifies the board from the device tree's "compatible" list
 * (/sys/firmware/devicetree/base/compatible, else /proc/device-tree/compatible)
 * and finds its header's GPIO chip in /sys/class/gpio: by the compatible of
 * the chip's device, else by its label (never by its number, which kernels
 * change), and reads the chip's base from there.
 * Call once before any device. Returns 0 on success; negative when the board
 * is not supported or cannot be identified, or its header's chip is not in
 * /sys/class/gpio, recording a message that names what was found.
 *
 * Supported: every Raspberry Pi with an ARMv7-A or newer core and the 40-pin
 * header (Pi 2 B, 3 B, 3 B+, 3 A+, Zero 2 W, 4 B, 400, 5, 500 and the Compute
 * Modules 3, 3+, 4 and 5, and other boards with their SoCs), and the board
 * simulator's virtual board ("periph,virtual-board").
 *
 * A supported board whose kernel has no GPIO sysfs (no /sys/class/gpio) is
 * still usable: boardInit() succeeds and the displays work, but there are no
 * GPIO numbers, so pintoGPIO() answers -1 for every pin. */
int boardInit(void);

/* The GPIO number of a connector pin (physical numbering 1..40 of the 40-pin
 * header): the base of the pin's GPIO chip plus its line (on a Pi 4, pin 11
 * is line 17 of a chip at base 512 on kernel 6.6 and later, 0 before).
 * -1 when the pin has none (power and ground pins, numbers outside 1..40),
 * when the kernel has no GPIO sysfs, or when boardInit() has not succeeded;
 * the message says which ("pintoGPIO(2): connector pin 2 is 5 V power, not
 * a GPIO"). */
int pintoGPIO(int pin);

/* ---------------------------------------------------------------------------
 * 16x2 character display (HD44780 controller over I2C)
 *
 * The interface number is the Linux I2C bus: the display is reached through
 * /dev/i2c-<n>. When that node does not exist and boardInit() identified a
 * board whose header carries an I2C bus (/dev/i2c-1 on every Raspberry Pi),
 * the display is looked for on the header's bus instead, so the programs'
 * default numbers (0 and 3) find their displays on a Pi with I2C enabled.
 * A negative number fails. When a display cannot be opened, the message says
 * what is missing and what to do: the bus node (naming the header's bus and
 * how I2C is enabled), or an answer at the addresses tried. The periph-probe
 * command shows where each number leads and which displays answer.
 *
 * The plain display sits behind a PCF8574 backpack at 0x27
 * (a PCF8574A backpack at 0x3F is found too); the display with five keys
 * behind an MCP23017 at 0x20, keys on port A bits 0..4.
 *
 * The library keeps one copy of what each display shows and sends only the
 * characters that change. Opening a display that is already open (the same
 * bus and address) gives another handle on the same display and copy, and
 * initialises it again as every Init does; there are 8 handles in all, and
 * an Init when they are all in use returns -1 with a message. The display's
 * descriptor closes with its last handle. A released handle stays unknown:
 * the next handle opened in its place is another number.
 *
 * One process drives a display at a time. The first open of a display in a
 * process takes an advisory lock (F_OFD_SETLK) on the byte of its address
 * in the open bus node itself: only who may open the node can take it, no
 * file anyone could plant is involved, and an open never waits for it. The
 * kernel releases it when the display's descriptor closes, however the
 * process ends. An open in another process meanwhile returns -1 (errno
 * EWOULDBLOCK) with a message naming the holder's pid where the system
 * tells it (the holder's own user and root see it), else "another process".
 * A forked child's inherited handles share the lock and keep working (a
 * program that opens, then makes itself a daemon, runs on); an open of the
 * child's own competes like any other process's. A bus node that takes no
 * lock leaves the display unlocked.
 *
 * A failed transfer is tried again a few times before the call gives up, so
 * electrical noise on the bus rarely costs more than a repeated transfer.
 * A transfer to the controller that failed may have gone out in part (a
 * NACK after some bytes), so before it goes again E falls alone on the
 * levels the expander holds and the controller is put back in nibble step:
 * the call still succeeds and the glass is right when it returns. Only a
 * transfer that keeps failing returns -1 with a message and marks the
 * display lost; it is then brought back (within the same call, else the
 * next): the expander is set up again and the controller resynchronised,
 * each transfer of that tried again too, and both lines rewritten from the
 * copy, without a clear, so a display that kept its text does not blank; no
 * step of it switches the backlight off. A display that does not answer at
 * all fails after those few tries.
 *
 * Every fault has a bound, for a program that calls at least every T ms:
 *
 * - What a read can see: a display power-cycled or unplugged underneath.
 *   The first call made 950 ms or more after the display was last seen in
 *   step checks it and brings it back in that same call, and checks it
 *   again before it returns; so the display is back within 950 + T ms of
 *   the fault (of the replug), a fault inside a check or a bring-back
 *   included. The check reads the expander's state that a reset changes
 *   and that nothing written later restores: the plain display's port (E
 *   reads high only after a reset: 2 bytes on the bus), the registers of
 *   the MCP23017 and MCP23008 displays (8 and 4 bytes; the key reads check
 *   them every time). After a bring-back the plain display's controller is
 *   read back too (its busy flag and address counter against where the
 *   last transfer left it, 13 bytes). No instruction the library sends
 *   outside a full initialisation can take a reset controller out of its
 *   8-bit mode, but the scrub's function set, sent only right after a read
 *   has shown the controller in step; so no write made after a reset can
 *   pass that read-back by accident. A controller found reset gets its
 *   whole 15 ms power-on time before the next instruction; the plain
 *   display and the MCP23017 displays spare it when the controller's busy
 *   flag reports that its reset is over.
 * - What no read can see at the check: a byte that noise changed into a
 *   stray instruction (a shift, a function set, a display off) or a wrong
 *   character or glyph row, an expander register the check does not read,
 *   a nibble lost to noise on E, and, where the controller cannot be read
 *   (the MCP displays), a reset that falls inside the open between the
 *   expander's first read and its set-up. The scrub mends these: it sends
 *   all the state the library owns again (the expander's registers, read
 *   back and written where they differ; function set, entry mode and
 *   display control with no display shift; the glyphs; each line of text,
 *   after the function set and entry mode again), one slice per call, the
 *   whole round every 2 s (2 s / 5 a slice on a 16x2, / 7 on a 20x4). The
 *   plain display's controller is read back before each slice but the
 *   expander's, and one found out of step is brought back as after a
 *   reset; the MCP displays' controller is put back in step with each. So
 *   the display is right again within 2000 + 2T ms (a slice that falls due
 *   at a call that checked goes with the next), for a program calling at
 *   least once a slice; one calling less often gets a slice a call, the
 *   round then taking as many calls as it has slices. A description's
 *   "scrub=MS" (see LCDOpen) sets another period P, and the bound is then
 *   P + 2T ms. With the check, the scrub costs about 135 bytes a second on
 *   a 16x2, 245 on a 40x2 and 275 on a 20x4, on every backpack (the plain
 *   display about 10% less).
 *
 * A program that makes no call is never checked: its display stays as the
 * last fault left it until its next call; unless it was opened with the
 * description's "keep" (see LCDOpen), whose thread makes the check and each
 * slice of the scrub as a call would, as each falls due (T is then about 0).
 * Text past column 15 is not shown.
 * ------------------------------------------------------------------------- */

/* Opens the plain display on I2C bus `bus`, initialises it, clears it and
 * switches the backlight on. Returns a handle (>= 0), or -1 with a message
 * when the bus or the display cannot be reached. */
int LCD1602Init(int bus);

/* Blanks both lines of the display `handle`. Returns 0, or -1 with a message
 * (unknown handle, failed transfer). */
int LCD1602Clear(int handle);

/* Shows `line0` on line 0 and `line1` on line 1, from column 0, each clipped
 * at column 15 and padded with blanks. Returns 0, or -1 with a message
 * (unknown handle, null text, failed transfer). */
int LCD1602DispLines(int handle, const char *line0, const char *line1);

/* Releases the handle, which becomes unknown; with the display's last
 * handle its descriptor is closed. The display keeps showing its text.
 * Returns 0, or -1 with a message for an unknown handle. */
int LCD1602DeInit(int handle);

/* Opens the display with five keys on I2C bus `bus`, initialises it, clears
 * it and switches the backlight on. Returns a handle (>= 0), or -1 with a
 * message. */
int LCD1602KeyInit(int bus);

/* Blanks both lines. Returns 0, or -1 with a message. */
int LCD1602KeyClear(int handle);

/* Writes `text` from column `column` (0..15) of line `line` (0 or 1); what
 * lies beyond column 15 is not shown. Returns 0, or -1 with a message (unknown
 * handle, line or column out of range, null text, failed transfer). */
int LCD1602KeyDispStr(int handle, int column, int line, const char *text);

/* Key levels in bits 0..4 (F1, F2, F3, F4, fifth key); a 0 bit marks a
 * pressed key, so 31 means none. The keys are sampled at most every 15 ms: a
 * call that comes sooner waits for the next sample, which debounces the keys
 * and keeps a polling loop from filling the bus. A sample costs 2 bytes on
 * the bus (4 after a write to the display), and shows whether the expander
 * was reset. Returns -1 with a message on failure (unknown handle, a display
 * without keys, failed transfer). */
int LCD1602GetKey(int handle);

/* ---------------------------------------------------------------------------
 * Since version node PERIPH_1.1: backlight and custom characters
 *
 * Beyond the fixed API: a program that uses these needs libperiph.so.1 with
 * the version node PERIPH_1.1 (the linker records it, and the loader refuses
 * an older library by name instead of failing at the call).
 * ------------------------------------------------------------------------- */

/* Switches the backlight of either kind of display on (`on` non-zero) or
 * off. The state is carried in every byte the library sends and restored by
 * every recovery; LCD1602Init and LCD1602KeyInit switch it on. Returns 0, or
 * -1 with a message (unknown handle, failed transfer). */
int LCD1602SetBacklight(int handle, int on);

/* Defines custom character `slot` (0..7) from eight rows of five dots (the
 * low 5 bits of each byte; bit 4 is the leftmost dot), top row first. Text
 * shows slot n with the byte 0x08 + n (the controller shows CGRAM 0..7 at
 * codes 8..15 too, and a C string cannot hold the byte 0). The display's
 * copy keeps the glyphs, so every recovery restores them, a power cycle
 * included. Defining a slot again with the same rows sends nothing;
 * redefining a glyph that is on the display changes it there at once, with
 * no text sent again. Text written afterwards lands where it should (the
 * controller's address is set back in DDRAM). Returns 0, or -1 with a
 * message (unknown handle, slot out of range, null rows, failed transfer). */
int LCD1602DefineChar(int handle, int slot, const unsigned char rows[8]);

/* ---------------------------------------------------------------------------
 * Since version node PERIPH_1.2: every common character display
 *
 * Any geometry, address and backpack, named by a description:
 *   "BUS[:ADDRESS[:BACKPACK[:COLUMNSxLINES[:OPTION...]]]]"
 * for instance "1", "1:0x27", "1:0x3f:pcf8574:20x4", "1:0x20:plate",
 * "1:auto:mcp23008:16x2".
 *   BUS      the interface number, as LCD1602Init takes it (a missing
 *            /dev/i2c-BUS falls back to the header's bus).
 *   ADDRESS  0x03..0x77, or "auto" or absent: the backpack's addresses are
 *            tried in turn, reading only, and the first whose chip shows that
 *            backpack's registers is taken (an MCP that a program set up reads
 *            like a PCF8574, so a chip without registers is taken for an MCP
 *            backpack only when no address shows one). The order: pcf8574
 *            0x27, 0x3F, 0x20..0x26, 0x38..0x3E; mcp23008 and plate
 *            0x20..0x27; keys 0x20; the modules below at their own (0x3E;
 *            us2066 0x3C, 0x3D).
 *   BACKPACK pcf8574 (the common backpack, PCF8574 or PCF8574A), mcp23008,
 *            plate (the RGB/keypad plate, MCP23017), keys (this board's
 *            display with five keys, MCP23017). Absent: the pcf8574 addresses
 *            are tried, and a chip is taken as the backpack it can only be
 *            (a register-less chip as pcf8574, an MCP23008 as mcp23008). An
 *            MCP23017 is on two backpacks that the bus cannot tell apart: name
 *            it.
 *            Modules whose controller speaks I2C itself (nothing reads it:
 *            a read may hold the bus): grove-rgb-v4 (Grove LCD RGB
 *            Backlight v4, AiP31068L with a PCA9633 at 0x62), grove-rgb-v5
 *            (v5, an SGM31323 at 0x30; DFRobot's module with that chip too),
 *            rgb1602 (the Waveshare and DFRobot LCD1602 RGB modules, a
 *            PCA9633 at 0x60), st7032i (a COG module, 3.3 V, booster on),
 *            us2066 (a US2066 or SSD1311 character OLED, 1 or 2 lines).
 *            Absent, before 0x3E is read the RGB modules' backlight chips
 *            are looked for by a write of no bytes, and one that answers
 *            with a controller at 0x3E is taken as its module; st7032i and
 *            us2066 must be named. A module that a reset leaves no trace of
 *            (all but the PCA9633 ones) is mended by the scrub, within its
 *            period plus twice the time between calls, or at once where a
 *            transfer fails.
 *   COLUMNSxLINES  8x1, 16x1, 8x2, 16x2, 20x2, 24x2, 40x2, 16x4, 20x4; absent:
 *            16x2. The bus cannot tell it: it is the module's.
 *   OPTION   a00 (the default: text is UTF-8, shown as the A00 character ROM
 *            has it), raw (text bytes go to the display as they are), halves
 *            (a 16x1 wired as two halves of 8, the second at DDRAM 0x40),
 *            scrub=MS (the scrub's period, 500 to 3600000 ms; 2000 by
 *            default: see the LCD1602 functions' bounds), keep (a thread of
 *            the library's own checks the display and runs the scrub while
 *            the program makes no call, so that one showing a status comes
 *            back by itself; it stops with the display's last handle; a
 *            forked child's first call that drives the display, any but
 *            LCDDescribe, starts its own),
 *            contrast=N (st7032i 0..63, 35 by default, lower where the
 *            glass turns dark; us2066 0..255, its brightness, 127 by
 *            default),
 *            noclear (the open leaves the glass as it is, with no clear:
 *            the plain display's text is read back into the copy, so every
 *            recovery restores it; the MCP displays' copy knows only what is
 *            written after the open, and a power cycle blanks the rest).
 *            "1:0x27:pcf8574:16x2:keep", "1::::scrub=10000" (parts left
 *            out stay empty).
 * A malformed or unsupported description returns -1 with a message naming
 * the part and what is accepted.
 *
 * With a00, each character of the text takes one cell: ASCII as itself
 * (the backslash and tilde, which A00 lacks, become '?'), the degree sign as
 * A00's 0xDF, the arrows, umlauts, Greek letters and katakana A00 has as
 * theirs, U+0008..U+000F as the custom characters, and '?' for anything else
 * and for each ill-formed UTF-8 sequence.
 *
 * The handles are those of the LCD1602 functions, which take them too: a
 * display opened through both is one display with one copy (opening it as
 * another backpack or geometry than it is open as fails).
 * ------------------------------------------------------------------------- */

/* Cursor modes for LCDSetCursor; LCD_CURSOR_LINE | LCD_CURSOR_BLINK shows both. */
#define LCD_CURSOR_HIDDEN 0
#define LCD_CURSOR_LINE 1
#define LCD_CURSOR_BLINK 2

/* Key bits of LCDGetKeys: the RGB/keypad plate's ... */
#define LCD_KEY_SELECT 0x01
#define LCD_KEY_RIGHT 0x02
#define LCD_KEY_DOWN 0x04
#define LCD_KEY_UP 0x08
#define LCD_KEY_LEFT 0x10
/* ... and this board's display with keys. */
#define LCD_KEY_F1 0x01
#define LCD_KEY_F2 0x02
#define LCD_KEY_F3 0x04
#define LCD_KEY_F4 0x08
#define LCD_KEY_F5 0x10

/* Opens the display `description` names, initialises it, clears it, shows
 * the cursor hidden and the backlight on (white). Returns a handle (>= 0),
 * or -1 with a message. */
int LCDOpen(const char *description);

/* Writes `text` from (`column`, `line`), translated as the handle's option
 * says; it is clipped at the end of the line and never runs onto another.
 * Only the cells that change are sent. Returns 0, or -1 with a message
 * (unknown handle, position outside the geometry, null text, failed
 * transfer). */
int LCDWrite(int handle, int column, int line, const char *text);

/* Blanks the whole display. Returns 0, or -1 with a message. */
int LCDClear(int handle);

/* Releases the handle, as LCD1602DeInit does. Returns 0, or -1 with a
 * message for an unknown handle. */
int LCDClose(int handle);

/* Shows the cursor at (`column`, `line`) as `mode` says (LCD_CURSOR_*), or
 * hides it; it stays there across writes and every recovery. Returns 0, or
 * -1 with a message (unknown handle, position outside the geometry, unknown
 * mode, failed transfer). */
int LCDSetCursor(int handle, int column, int line, int mode);

/* Sets the backlight's colour, each of `red`, `green`, `blue` 0 or 1: on
 * the RGB plate one of its seven colours or off (at most two register
 * writes); on a backpack with one LED, any colour but 0, 0, 0 is on. Kept
 * across every recovery. Returns 0, or -1 with a message (unknown handle, a
 * value other than 0 or 1, failed transfer). */
int LCDSetColor(int handle, int red, int green, int blue);

/* The keys pressed now, a bit each (set = pressed) in the order the
 * backpack lists them (LCD_KEY_*), sampled as LCD1602GetKey samples. Returns
 * the mask, or -1 with a message (unknown handle, a backpack without keys,
 * failed transfer). */
int LCDGetKeys(int handle);

/* Writes the full description of what `handle` opened into `buffer` (of
 * `size` bytes, the terminating zero included), for instance
 * "1:0x27:pcf8574:20x4:a00", so that an address found by "auto" can be made
 * permanent. Returns 0, or -1 with a message (unknown handle, null buffer,
 * a buffer too small: the message says how many bytes it needs). */
int LCDDescribe(int handle, char *buffer, int size);

/* ---------------------------------------------------------------------------
 * Since version node PERIPH_1.3: the LCD functions complete
 *
 * The LCD1602 functions' backlight and custom characters for every display
 * LCDOpen opens, and the display on or off.
 * ------------------------------------------------------------------------- */

/* Switches the backlight on (`on` non-zero: white on the RGB plate) or off,
 * as LCD1602SetBacklight does. Returns 0, or -1 with a message (unknown
 * handle, failed transfer). */
int LCDSetBacklight(int handle, int on);

/* Defines custom character `slot` (0..7), as LCD1602DefineChar does: text
 * shows it as U+0008 + slot (byte 0x08 + slot with "raw"). Returns 0, or -1
 * with a message (unknown handle, slot out of range, null rows, failed
 * transfer). */
int LCDDefineChar(int handle, int slot, const unsigned char rows[8]);

/* Switches the display off (`on` 0: the glass shows nothing, the backlight
 * stays as it is) or on again, showing the text it holds; writes made
 * meanwhile show when it is on. Kept across every recovery; LCDOpen
 * switches it on. Returns 0, or -1 with a message (unknown handle, failed
 * transfer). */
int LCDSetDisplay(int handle, int on);

/* ---------------------------------------------------------------------------
 * Device-file access
 *
 * Thin wrappers over the system calls; results are handed back unchanged and
 * errno is left as the system call set it. Each empties the last-error record
 * first.
 * ------------------------------------------------------------------------- */

/* open(path, flags). A file that O_CREAT or O_TMPFILE creates gets mode 0666
 * less the umask, as fopen() gives it. Returns the descriptor, or the open
 * call's negative result with "Open <path> error: <error text>(<errno>)"
 * recorded; a null path is shown as "(null)". */
int openHW(const char *path, int flags);

/* One write() of `length` bytes. Returns 0 at once when length is 0;
 * otherwise the write call's result (a short count is not retried), with
 * "Write file error: <error text>(<errno>)" recorded when it is negative. */
int writeHW(int fd, const void *data, int length);

/* One read() of up to `length` bytes. Returns 0 at once when length is 0 or
 * buffer is null; otherwise the read call's result, with
 * "Read file error: <error text>(<errno>)" recorded when it is negative. */
int readHW(int fd, void *buffer, int length);

/* Waits until `fd` is readable. With seconds and microseconds both 0 it waits
 * without a time limit; otherwise the limit is exactly the values given (not
 * normalised; negative values are refused by the system). Returns 1 when
 * readable, 0 when the time ran out, -1 with "Fail to select" recorded on
 * failure (an interrupted wait included, or fd outside 0..FD_SETSIZE-1). */
int selectHW(int fd, int seconds, int microseconds);

/* close(fd). Returns the close call's result; records nothing. */
int closeHW(int fd);

/* ioctl(fd, request, &copy) where copy holds `value`: the driver receives a
 * pointer to an int. What the driver writes back is not returned. Returns the
 * ioctl call's result; records nothing. */
int ioctlWithIntValue(int fd, int request, int value);

/* ---------------------------------------------------------------------------
 * GPIO sensor client: sensors wired to connector pins, watched by the
 * kernel's sensor driver at "/dev/sensor".
 *
 * Call sensorInit once, then sensorRead any number of times on the
 * descriptor it returns, then sensorDeinit once with that descriptor. The
 * number of registered sensors is kept per process, so one set of sensors
 * exists at a time.
 * ------------------------------------------------------------------------- */

/* The driver behind "/dev/sensor" is the periph-sensor kernel module
 * (package periph-sensor-dkms), for Linux 5.10 and later (tested in
 * 5.10, 6.1 and 6.12, built against Debian's newest); its interface is
 * <uapi/periph_sensor.h> of its sources. The board simulator's model
 * follows the same rules where it can:
 * - Each open file has its own set of sensors, at most 32; a GPIO line is
 *   in one set at a time, so a second process gets a set of its own and
 *   EBUSY for a line the first holds. Closing the file (or the process
 *   ending) stops the set and frees its lines.
 * - SENSOR_CMD_ADD: EINVAL for a number that is no GPIO or a param with
 *   bits above 15, EBUSY for a line already taken (by any consumer),
 *   ENOSPC for a 33rd sensor, EFAULT for a bad address; a failed add
 *   registers nothing. SENSOR_CMD_DEL: EINVAL out of range; the sensors
 *   after it move up one. Repeating START or STOP is harmless.
 * - param: bits 0..15 a debounce time in milliseconds (0: none): a level
 *   is reported once it has held that long, a burst of edges within it is
 *   one change. Bits 16..17 the line's bias, set as the sensor is added:
 *   SENSOR_PULL_UP, SENSOR_PULL_DOWN, or neither (the line as it is). A
 *   button between the pin and ground wants SENSOR_PULL_UP: it reads 1
 *   open, 0 pressed. A chip that cannot set a bias fails the add with its
 *   errno (EOPNOTSUPP); both at once is EINVAL. Bits 18..31 must be 0.
 * - A failed request records its fixed message ("Fail to add sensor") and
 *   leaves errno as the driver set it, for the reason.
 * - poll and select: the descriptor is readable once a level has changed
 *   since the last read (and at START), so selectHW() waits for a change.
 *   A read never waits, with O_NONBLOCK or without.
 * The simulator's model does the same: a set for each open file, debounce
 * and bias as param says, and select, pselect, poll, ppoll and epoll waking
 * as the driver's poll does. */

/* One sensor, handed to the driver unchanged: two 32-bit fields, 8 bytes. */
typedef struct SensorDesc {
    int32_t pin;    /* in: connector pin; sensorInit replaces it with the GPIO number (-1: none) */
    uint32_t param; /* for the driver, passed through untouched */
} SensorDesc;

/* The driver's requests (ioctl numbers on "/dev/sensor"). */
#define SENSOR_CMD_ADD 0   /* third argument: the address of one SensorDesc */
#define SENSOR_CMD_DEL 1   /* third argument: the number of the sensor, as an integer */
#define SENSOR_CMD_START 4 /* third argument: 0 */
#define SENSOR_CMD_STOP 8  /* third argument: 0 */

/* param's bias bits (see above). */
#define SENSOR_PULL_UP 0x10000u
#define SENSOR_PULL_DOWN 0x20000u

/* Opens "/dev/sensor" read-only and registers `count` sensors in array
 * order: each record's pin is converted with pintoGPIO() and the record sent
 * with SENSOR_CMD_ADD; then the driver is started with SENSOR_CMD_START.
 * Returns the descriptor, or -1: the device cannot be opened ("Fail to open
 * /dev/sensor"), a pin has no GPIO (the record keeps -1; the message is
 * pintoGPIO's, saying why), or a request fails ("Fail to add sensor",
 * "Fail to start sensor"). A null
 * `sensors` with a positive count fails before the device is opened, with a
 * message. On -1 the device is closed again (which frees, in the driver,
 * the sensors registered before the failure); they stay counted, and the
 * next sensorDeinit's deletes of them fail harmlessly. */
int sensorInit(SensorDesc *sensors, int count);

/* One read() of up to `length` bytes from the driver. Returns the byte
 * count, or -1 with "Fail to read sensor" recorded.
 *
 * The driver (and the board simulator's model) delivers, for each
 * registered sensor in registration order, two 32-bit integers in the
 * machine's byte order: its GPIO number and its level (0 or 1), as many
 * whole records as fit in `length` (0 for less than one record); nothing
 * before SENSOR_CMD_START. */
int sensorRead(int fd, void *buffer, int length);

/* Stops the driver (SENSOR_CMD_STOP), removes every registered sensor with
 * SENSOR_CMD_DEL n, n-1, ..., 1, and closes the descriptor. A failed request
 * is recorded ("Fail to stop sensor", "Fail to delete sensor") and the rest
 * goes on; the count of sensors always ends at 0. Returns the close call's
 * result (0, or -1 with nothing recorded for it). */
int sensorDeinit(int fd);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_H */
