"""mido_dump.py FILE: a MIDI file as python3-mido (an independent reader)
reads it: a header line, then each track's messages with their absolute
times in ticks, one a line, fields after the type in name order."""
import sys

import mido

midi = mido.MidiFile(sys.argv[1])
print(f"type {midi.type} division {midi.ticks_per_beat} length {midi.length:.3f}")
for number, track in enumerate(midi.tracks):
    print(f"track {number}")
    now = 0
    for message in track:
        now += message.time
        fields = message.dict()
        kind = fields.pop("type")
        del fields["time"]
        print(now, " ".join([f"type={kind}"] + [f"{key}={fields[key]}" for key in sorted(fields)]))
