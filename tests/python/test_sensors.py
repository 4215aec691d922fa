# SPDX-License-Identifier: MIT
"""periph.Sensors against boardsim's model of the sensor driver."""


def test_levels_registration_and_waiting_on_the_descriptor(board):
    run = board.run("""
        import select
        import selectors
        import time
        import periph

        with periph.Sensors([11, 13], param=20) as sensors:
            print(sensors.gpios, sensors.read(), flush=True)
            # The model has no poll (the driver's is tested in its kernel):
            # here the waits only time out, on the descriptor fileno() gives.
            print(select.select([sensors], [], [], 0.05))
            with selectors.DefaultSelector() as selector:
                selector.register(sensors, selectors.EVENT_READ)
                print(selector.select(timeout=0.05))
            while sensors.read()[1][1] == 0:
                time.sleep(0.01)
            print(sensors.read())
        print(sensors.closed)
        sensors.close()                               # again: nothing
        """, script="0 sensor 11 1\n2000 sensor 13 1\n20000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["(17, 27) [(17, 1), (27, 0)]", "([], [], [])", "[]", "[(17, 1), (27, 1)]", "True"]
    requests = [e["request"] for e in run.of("sensor_request")]
    assert requests == ["add 17", "add 27", "start", "stop", "delete 2", "delete 1"]
