# SPDX-License-Identifier: MIT
"""periph.Sensors against boardsim's model of the sensor driver."""


def test_levels_registration_and_waiting_on_the_descriptor(board):
    run = board.run("""
        import select
        import selectors
        import periph

        with periph.Sensors([11, 13], param=20) as sensors:
            # Readable at start, then only once a level has changed.
            print(select.select([sensors], [], [], 1)[0] == [sensors], flush=True)
            print(sensors.gpios, sensors.read(), flush=True)
            print(select.select([sensors], [], [], 0.05), flush=True)
            print(select.select([sensors], [], [], 10)[0] == [sensors], sensors.read(), flush=True)
            for kind in (selectors.PollSelector, selectors.DefaultSelector):  # poll, then epoll
                with kind() as selector:
                    selector.register(sensors, selectors.EVENT_READ)
                    print(len(selector.select(timeout=10)), sensors.read(), flush=True)
        print(sensors.closed)
        sensors.close()                               # again: nothing
        """, script="0 sensor 11 1\n1500 sensor 13 1\n3000 sensor 13 0\n4500 sensor 11 0\n20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["True", "(17, 27) [(17, 1), (27, 0)]", "([], [], [])", "True [(17, 1), (27, 1)]",
                         "1 [(17, 1), (27, 0)]", "1 [(17, 0), (27, 0)]", "True"]
    requests = [e["request"] for e in run.of("sensor_request")]
    assert requests == ["add 17", "add 27", "start", "stop", "delete 2", "delete 1"]


def test_a_bouncing_press_is_one_change_after_the_debounce_time(board):
    run = board.run("""
        import select
        import time
        import periph

        with periph.Sensors([11], param=20) as sensors:
            sensors.read()
            changes, level, end = 0, 0, time.monotonic() + 1.5
            while time.monotonic() < end:
                if select.select([sensors], [], [], 0.1)[0]:
                    now = sensors.read()[0][1]
                    changes += now != level
                    level = now
            print(changes, level)
        """, script="400 bounce 11 1 5 9\n20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["1 1"], "five edges within 9 ms, read through a 20 ms debounce"


def test_the_drivers_errno_and_its_cause_follow_the_librarys_message(board):
    """The same pin twice is EBUSY, as the driver answers, with what it
    means after the library's own words."""
    run = board.run("""
        import errno
        import periph

        try:
            periph.Sensors([11, 11])
        except periph.Error as error:
            print(errno.errorcode[error.errno], flush=True)
            print(error, flush=True)
        """, script="20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["EBUSY", "Fail to add sensor: a pin's line is taken already: by another pin of these, "
                                  "another program's sensors or the kernel"]
