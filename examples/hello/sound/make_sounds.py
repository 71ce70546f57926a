#!/usr/bin/env python3
"""Makes the hello example's sounds (needs Debian's lame): a one-second
four-note tune that loops cleanly (sound/theme.mp3) and a short click for the
button (sound/click.mp3). The files are committed; run this only to change
them:  python3 examples/hello/sound/make_sounds.py

64 kbit/s, not less: at 22.05 kHz a smaller frame cannot hold the encoder's
record of its delay and padding, and without it the loop would gain a gap.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
SOUND = HERE
RATE = 22050


def note(freq, secs, amp):
    n = int(RATE * secs)
    out = []
    for i in range(n):
        # A soft start and end, so the notes and the loop join without clicks.
        env = min(1.0, i / (0.01 * RATE), (n - i) / (0.03 * RATE))
        out.append(amp * env * math.sin(2 * math.pi * freq * i / RATE))
    return out


def write(name, samples, kbps):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, name + ".wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))
        subprocess.run(["lame", "--quiet", "-b", str(kbps), wav, os.path.join(SOUND, name + ".mp3")], check=True)


def main():
    os.makedirs(SOUND, exist_ok=True)
    tune = []
    for freq in (262, 330, 392, 330):  # C E G E
        tune += note(freq, 0.25, 0.3)
    write("theme", tune, 64)
    click = [0.6 * math.exp(-i / (0.01 * RATE)) * math.sin(2 * math.pi * 1500 * i / RATE) for i in range(int(0.06 * RATE))]
    write("click", click, 64)


if __name__ == "__main__":
    main()
