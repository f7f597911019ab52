#!/usr/bin/env python3
"""pty_run.py [--stdout] CMD...: runs CMD with its standard error on a new
pseudo-terminal (and its standard output too with --stdout; else on
/dev/null), copies everything the terminal receives to this script's
standard output, and exits with CMD's exit status (128 + N for a signal)."""
import os
import pty
import sys


def main():
    args = sys.argv[1:]
    both = args[:1] == ["--stdout"]
    if both:
        args = args[1:]
    master, slave = pty.openpty()
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.dup2(slave, 2)
        if both:
            os.dup2(slave, 1)
        else:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
        os.execv(args[0], args)
    os.close(slave)
    received = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal closed with the last writer
            break
        if not chunk:
            break
        received += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(bytes(received))
    sys.exit(os.waitstatus_to_exitcode(status) if os.waitstatus_to_exitcode(status) >= 0
             else 128 - os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
