# SPDX-License-Identifier: MIT
"""The checks of values that fail in Python, before the library is called."""


def check_int(name: str, value: object) -> int:
    """`value`, or TypeError when it is not an int (a bool is not one here)."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} is an int, not {type(value).__name__}")
    return value
