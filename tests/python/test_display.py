# SPDX-License-Identifier: MIT
"""periph.Display on the simulated board: what each method puts on the glass."""

import os
import subprocess

import pytest

from conftest import codes

BELL = [0b00100, 0b01110, 0b01110, 0b01110, 0b11111, 0b00000, 0b00100, 0b00000]

# Each backpack the package is used with, and the geometries beyond 16x2.
MAIN_PATHS = [
    pytest.param("1:0x27:pcf8574:16x2", "1:0x27:pcf8574:16x2", "periph.Display('1:0x27:pcf8574:16x2')",
                 id="pcf8574"),
    pytest.param("1:0x20:keys:16x2", "1:0x20:keys:16x2", "periph.Display('1:0x20:keys')", id="keys"),
    pytest.param("1:0x20:plate:16x2", "1:0x20:plate:16x2", "periph.Display('1:auto:plate')", id="plate-found-on-the-bus"),
    pytest.param("1:0x3f:pcf8574:20x4", "1:0x3F:pcf8574:20x4",
                 "periph.Display(bus=1, address=0x3f, backpack='pcf8574', cols=20, rows=4)", id="20x4-by-parts"),
    pytest.param("1:0x3f:pcf8574:20x4", "1:0x3F:pcf8574:20x4",
                 "periph.Display(bus=1, address='0x3f', backpack='pcf8574', cols=20, rows=4)",
                 id="20x4-address-as-text"),
    pytest.param("1:0x27:mcp23008:16x4", "1:0x27:mcp23008:16x4", "periph.Display('1:auto:mcp23008:16x4')",
                 id="16x4"),
    pytest.param("1:0x3f:pcf8574:20x4", "1:0x3F:pcf8574:20x4",
                 "periph.Display(i2c_expander='PCF8574', address=0x3f, port=1, cols=20, rows=4, charmap='A00', "
                 "dotsize=8, auto_linebreaks=True, backlight_enabled=True)", id="other-libraries-keywords"),
]


@pytest.mark.parametrize("display, described, opening", MAIN_PATHS)
def test_each_method_reaches_the_glass(board, display, described, opening):
    run = board.run(f"""
        import periph
        lcd = {opening}
        cols, rows = lcd.cols, lcd.rows
        lcd.write_string("to be cleared")
        lcd.clear()
        lcd.create_char(3, {BELL})
        lcd.write_string("x" * (cols + 2))           # fills row 0, goes on on row 1
        print("after the wrap", lcd.cursor_pos)
        lcd.cursor_pos = (rows - 1, cols - 4)
        lcd.write_string("\\x02\\x03\\x05")             # custom characters as "\\x00".."\\x07" name them
        lcd.home()
        lcd.write_string("H\\nrow")                   # row 1 starts again
        lcd.backlight_enabled = False
        lcd.backlight_enabled = True
        lcd.cursor_pos = (rows - 1, 1)
        lcd.cursor_mode = "blink"
        print(lcd.description, cols, rows, lcd.cursor_pos, lcd.backlight_enabled)
        lcd.close()
        """, displays=(display,), script="10000 quit")
    assert run.status == 0, run.stderr
    cols, rows = (int(n) for n in described.split(":")[3].split("x"))
    assert run.lines == ["after the wrap (1, 2)", f"{described}:a00 {cols} {rows} ({rows - 1}, 1) True"]
    last = run.last_frame()
    expected = ["H" + "x" * (cols - 1), "row" + " " * (cols - 3)] + [" " * cols] * (rows - 2)
    # Slots 2 and 5 reach the library as U+000A and U+000D, not as line breaks.
    expected[rows - 1] = expected[rows - 1][: cols - 4] + "\x0a\x0b\x0d "
    assert [bytes(codes(last, line)).decode("latin-1") for line in range(rows)] == expected
    assert last["glyphs"][3] == BELL
    assert last["cursor"] == {"line": rows - 1, "column": 1, "mode": "blink"}
    assert last["backlight"] is True
    assert any(not f["backlight"] for f in run.frames()), "the backlight went off in between"
    assert any("to be cleared" in f["lines"][0] for f in run.frames()), "the text before the clear showed"


def test_unicode_text_reaches_the_glass_as_the_character_roms_codes(board):
    run = board.run("""
        import periph
        with periph.Display("1:0x27:pcf8574:20x4") as lcd:
            lcd.write_string("23.5°C Grüße →")
            lcd.cursor_pos = (1, 0)
            lcd.write_string("µΩ\\ud800x 漢")         # a lone surrogate and a sign A00 lacks: "?"
        """, displays=("1:0x27:pcf8574:20x4",), script="10000 quit")
    assert run.status == 0, run.stderr
    last = run.last_frame()
    assert codes(last, 0)[:14] == [0x32, 0x33, 0x2E, 0x35, 0xDF, 0x43, 0x20, 0x47, 0x72, 0xF5, 0xE2, 0x65, 0x20, 0x7E]
    assert codes(last, 1)[:6] == [0xE4, 0xF4, ord("?"), ord("x"), ord(" "), ord("?")]
    # The log reads the codes back as the ROM draws them, and --headless
    # prints the glass so at the end.
    assert last["text"][0] == "23.5\uff9fC Gr\u00fc\u03b2e \u2192" + " " * 6
    assert last["text"][1].startswith("\u03bc\u03a9?x ?")
    assert "|23.5\uff9fC Gr\u00fc\u03b2e \u2192      |\n" in run.stderr, run.stderr


def test_the_cursor_follows_the_text_when_it_shows(board):
    run = board.run("""
        import periph
        lcd = periph.Display("1:0x27:pcf8574:16x2")
        lcd.cursor_mode = "line"
        lcd.write_string("abc")
        print(lcd.cursor_pos)
        lcd.write_string("d" * 13)                    # to the end of row 0: the cursor wraps
        print(lcd.cursor_pos)
        """, displays=("1:0x27:pcf8574:16x2",), script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["(0, 3)", "(1, 0)"]
    cursors = [f.get("cursor") for f in run.frames()]
    assert {"line": 0, "column": 3, "mode": "line"} in cursors
    assert run.last_frame()["cursor"] == {"line": 1, "column": 0, "mode": "line"}


def test_the_plates_colours_and_the_backlight(board):
    run = board.run("""
        import periph
        with periph.Display("1:0x20:plate") as lcd:
            lcd.color = (1, 0, 0)
            lcd.backlight_enabled = False
            print(lcd.color, lcd.backlight_enabled)
            lcd.backlight_enabled = True               # back to red, not white
            print(lcd.color)
            lcd.color = (False, True, True)
        """, displays=("1:0x20:plate:16x2",), script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["(0, 0, 0) False", "(1, 0, 0)"]
    # From the white of the open on; each change is two register writes, so
    # a frame may show the colour in between.
    shown = [f["colour"] for f in run.frames()]
    shown = shown[shown.index("white"):]
    changes = [c for i, c in enumerate(shown) if i == 0 or c != shown[i - 1]]
    assert [c for c in changes if c in ("white", "red", "off", "cyan")] == ["white", "red", "off", "red", "cyan"]


KEY_CASES = [
    pytest.param("1:0x20:keys:16x2", "F2", "F5", ("F1", "F3"), ["f2", "f5", "None", "['f1', 'f3']"], id="keys"),
    pytest.param("1:0x20:plate:16x2", "up", "select", ("left", "down"), ["up", "select", "None", "['down', 'left']"],
                 id="plate"),
]


@pytest.mark.parametrize("display, first, second, held, printed", KEY_CASES)
def test_keys_and_waiting_for_one(board, display, first, second, held, printed):
    # The presses come late enough that the program waits for them however
    # slowly it starts.
    run = board.run("""
        import time
        import periph
        with periph.Display("1:0x20") as lcd:
            print(lcd.wait_key(timeout=20), flush=True)
            print(lcd.wait_key(), flush=True)
            print(lcd.wait_key(timeout=0.2), flush=True)  # nothing pressed meanwhile
            while not lcd.keys():
                time.sleep(0.01)
            time.sleep(0.1)
            print(sorted(lcd.keys()), flush=True)
        """.replace('"1:0x20"', repr(display)), displays=(display,),
        script=f"""
        2000 hold {first} 100
        2600 hold {second} 100
        3500 press {held[0]}
        3500 press {held[1]}
        20000 quit
        """)
    assert run.status == 0, run.stderr
    assert run.lines == printed


def test_the_page_comes_back_after_a_power_cycle_without_an_exception(board):
    run = board.run("""
        import time
        import periph
        with periph.Display("1:0x27:pcf8574:16x2") as lcd:
            lcd.write_string("Page stays")
            for count in range(60):
                lcd.cursor_pos = (1, 0)
                lcd.write_string(f"count {count:3}")
                time.sleep(0.02)
            print("no exception")
        """, displays=("1:0x27:pcf8574:16x2",), script="400 powercycle pcf8574\n20000 quit",
        violations_expected=True)
    # A write that comes within the controller's 15 ms power-on time, before
    # anything could know of the cycle, is flagged (and logged up to 100 ms
    # later); nothing else may be.
    cycled = run.of("powercycle")[0]["t"]
    assert all(cycled <= v["t"] <= cycled + 100 for v in run.violations()), run.violations()
    assert run.status == (86 if run.violations() else 0), run.stderr
    assert run.lines == ["no exception"]
    frames = run.frames()
    assert any(f["lines"][0].strip() == "" for f in frames[2:]), "the power cycle blanked the glass"
    assert run.last_frame()["lines"] == ["Page stays      ", "count  59       "]


def test_a_kept_display_comes_back_while_the_program_sleeps(board):
    run = board.run("""
        import time
        import periph
        lcd = periph.Display("1:0x27", keep=True, scrub_period=1)
        print(repr(lcd))
        lcd.write_string("status: ok")
        time.sleep(3)  # no call while the display is power-cycled
        print("slept")
        """, displays=("1:0x27:pcf8574:16x2",), script="1000 powercycle pcf8574\n20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["<periph.Display '1:0x27:pcf8574:16x2:a00:scrub=1000:keep'>", "slept"]
    cycled = run.of("powercycle")[0]["t"]
    assert any(f["t"] > cycled and f["lines"][0].strip() == "" for f in run.frames()), "the cycle blanked it"
    assert run.last_frame()["lines"][0] == "status: ok      "


@pytest.mark.parametrize("keywords, raised", [
    ({"keep": 1}, "keep is a bool, not int"),
    ({"scrub_period": "2"}, "scrub_period is a number of seconds, not str"),
    ({"scrub_period": True}, "scrub_period is a number of seconds, not bool"),
])
def test_the_keepers_arguments_are_checked(keywords, raised):
    import periph
    with pytest.raises(TypeError, match=raised):
        periph.Display("1:0x27", **keywords)


@pytest.mark.parametrize("keywords, error, raised", [
    ({"port": 1, "i2c_expander": "MCP23017"}, ValueError, "on two backpacks here: give backpack='plate'"),
    ({"port": 1, "i2c_expander": "HD44780"}, ValueError, "none of PCF8574, MCP23008 or MCP23017"),
    ({"port": 1, "bus": 1}, TypeError, "port= is bus=: give one of them"),
    ({"port": 1, "charmap": "A02"}, ValueError, "character ROM A00 has it"),
    ({"port": 1, "auto_linebreaks": False}, ValueError, "always goes on at the start of the next line"),
    ({"port": 1, "expander_params": {"gpio_bank": "A"}}, TypeError,
     "no keyword expander_params: it takes bus= \\(or port=\\)"),
])
def test_other_libraries_keywords_that_mean_something_else_are_explained(keywords, error, raised):
    import periph
    with pytest.raises(error, match=raised):
        periph.Display(**keywords)


def test_python_costs_the_bus_what_c_costs_for_a_full_20x4(board, tmp_path):
    c_program = tmp_path / "full_screen.c"
    c_program.write_text("""
        #include <periph.h>
        int main(void) {
            static const char *lines[4] = {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST",
                                           "01234567890123456789", "klmnopqrstuvwxyzabcd"};
            if (boardInit() < 0) return 1;
            int lcd = LCDOpen("1:0x27:pcf8574:20x4");
            for (int line = 0; line < 4; ++line)
                if (lcd < 0 || LCDWrite(lcd, 0, line, lines[line]) != 0) return 1;
            return LCDClose(lcd);
        }
        """)
    binary = tmp_path / "full_screen"
    subprocess.run([os.environ["CC"], "-std=c99", "-I", os.path.dirname(os.environ["PERIPH_HEADER"]),
                    str(c_program), "-o", str(binary), "-L", os.environ["PERIPH_LIBDIR"], "-lperiph",
                    f"-Wl,-rpath,{os.environ['PERIPH_LIBDIR']}"], check=True)
    display = ("1:0x27:pcf8574:20x4",)
    from_c = board.run([str(binary)], displays=display, script="10000 quit")
    from_python = board.run("""
        import periph
        with periph.Display("1:0x27:pcf8574:20x4") as lcd:
            lcd.write_string("abcdefghijklmnopqrstABCDEFGHIJKLMNOPQRST01234567890123456789klmnopqrstuvwxyzabcd")
        """, displays=display, script="10000 quit")
    assert from_c.status == 0 and from_python.status == 0, from_python.stderr
    assert from_python.last_frame()["lines"] == from_c.last_frame()["lines"]
    assert from_python.bus_bytes("pcf8574") == from_c.bus_bytes("pcf8574")


def test_displays_only_cycles_keep_do_not_use_up_the_handles(board):
    run = board.run("""
        import periph
        for count in range(40):
            lcd = periph.Display("1:0x27:pcf8574:16x2")
            lcd.write_string(str(count))
            keep = [lcd]
            keep.append(keep)  # a cycle: only the collector frees it
        print("opened", count + 1)
        """, displays=("1:0x27:pcf8574:16x2",), script="20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["opened 40"]


def test_habits_from_other_display_libraries(board):
    """A description in capitals with a decimal address; cr(), lf() and
    crlf(); display_enabled switches the display off and on again, the
    text kept;
    close(clear=True) blanks it."""
    run = board.run("""
        import periph
        lcd = periph.Display("1:39:PCF8574:16X2")
        print(lcd.description)
        lcd.write_string("abcd")
        lcd.cr()
        lcd.write_string("X")
        lcd.crlf()
        lcd.write_string("ef")
        lcd.lf()
        lcd.write_string("g")
        print(lcd.cursor_pos, flush=True)
        lcd.display_enabled = False
        lcd.write_string("h")
        print(lcd.display_enabled, flush=True)
        lcd.display_enabled = True
        print("shown", flush=True)
        lcd.close(clear=True)
        lcd.close(clear=True)  # closed already: nothing to do
        """, displays=("1:0x27:pcf8574:16x2",), script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["1:0x27:pcf8574:16x2:a00", "(0, 3)", "False", "shown"]
    states = [(frame["on"], frame["lines"]) for frame in run.frames()]
    # "g" went to line 0 after lf() from line 1, in column 2.
    shown = ["Xbgd" + " " * 12, "ef" + " " * 14]
    assert (True, shown) in states, states
    at = states.index((True, shown))
    off = next((i for i in range(at, len(states)) if not states[i][0]), None)
    assert off is not None, "display_enabled = False switches the display off"
    again = ["Xbgh" + " " * 12, "ef" + " " * 14]
    assert (True, again) in states[off:], "and True shows the text with what was written meanwhile"
    assert states[-1] == (True, [" " * 16, " " * 16]), "close(clear=True) blanks it"


# The modules whose controller speaks I2C itself: text, the RGB modules'
# color (found on the bus by their backlight chips) and the contrast of
# those that set one.
@pytest.mark.parametrize("display, opening, described, color, contrast", [
    pytest.param("1:0x3e:grove-rgb-v4", "periph.Display(bus=1)", "1:0x3E:grove-rgb-v4:16x2:a00", "magenta", None,
                 id="grove-found"),
    pytest.param("1:0x3e:rgb1602", "periph.Display('1:0x3e:rgb1602')", "1:0x3E:rgb1602:16x2:a00", "magenta", None,
                 id="rgb1602"),
    pytest.param("1:0x3e:st7032i", "periph.Display(bus=1, address=0x3e, backpack='st7032i', contrast=20)",
                 "1:0x3E:st7032i:16x2:a00:contrast=20", None, 20, id="st7032i-contrast"),
    pytest.param("1:0x3c:us2066", "periph.Display('1:0x3c:us2066')", "1:0x3C:us2066:16x2:a00", None, 127,
                 id="us2066"),
])
def test_native_modules_show_text_color_and_contrast(board, display, opening, described, color, contrast):
    run = board.run(f"""
        import periph
        lcd = {opening}
        lcd.write_string("native \\x00")
        lcd.create_char(0, {BELL})
        lcd.color = (1, 0, 1)
        print(lcd.description, lcd.backpack)
        lcd.close()
        """, displays=(display,), script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == [f"{described} {described.split(':')[2]}"]
    last = run.last_frame()
    assert bytes(codes(last, 0)).decode("latin-1") == "native \x08" + " " * 8
    assert last["glyphs"][0] == BELL
    assert last.get("colour") == color
    assert last.get("contrast") == contrast


def test_a_contrast_out_of_range_is_the_librarys_message(board):
    run = board.run("""
        import periph
        try:
            periph.Display("1:0x3e:st7032i", contrast=64)
        except periph.Error as error:
            print(error)
        """, displays=("1:0x3e:st7032i",), script="5000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["LCD description '1:0x3e:st7032i::contrast=64': contrast '64' is not a whole number from 0 "
                         "to 63 (the st7032i's range)"]
