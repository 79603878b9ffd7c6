#!/usr/bin/env python3
"""Writes the click of the painted controls (Resources/Sounds/CLICK.wav).

A 25 ms burst of a 2 kHz tone that dies away, 16-bit mono PCM at 22050 Hz. The sound hook
opens it and plays nothing on this platform; the file is there so that the hook finds what the
controls ask for. Run from anywhere; the file is committed, so the build does not run this.
"""
import math
import os
import struct

RATE = 22050
SECONDS = 0.025
FREQUENCY = 2000.0
DECAY = 200.0          # 1/s: the tone falls to e^-5 of its start by the end
AMPLITUDE = 12000


def samples():
    count = int(RATE * SECONDS)
    for i in range(count):
        t = i / RATE
        yield int(AMPLITUDE * math.exp(-DECAY * t) * math.sin(2.0 * math.pi * FREQUENCY * t))


def wav(values):
    data = b"".join(struct.pack("<h", v) for v in values)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "Resources", "Sounds", "CLICK.wav")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(wav(list(samples())))


if __name__ == "__main__":
    main()
