"""mido_write.py FOLDER: MIDI files written by python3-mido, an independent
writer, into FOLDER:
  tune.mid      format 1 at 100 beats a minute, then 120: a melody on channel 1
                (a program, a pitch bend), a bass on channel 2, broken chords on
                channel 3, drums on channel 10, note offs as note ons of
                velocity 0 in running status (as mido writes them)
  format0.mid   the same notes as one track of format 0"""
import os
import sys

import mido

folder = sys.argv[1]
division = 96


def track_of(events):
    """(absolute tick, message) pairs to a track of delta times."""
    track = mido.MidiTrack()
    now = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        track.append(message.copy(time=tick - now))
        now = tick
    return track


def notes(channel, start, length, keys, velocity=96, gap=0):
    events = []
    for i, key in enumerate(keys):
        on = start + i * length
        events.append((on, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((on + length - gap, mido.Message("note_on", channel=channel, note=key, velocity=0)))
    return events


tempo = [(0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(100))),
         (8 * division, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120)))]
melody = [(0, mido.Message("program_change", channel=0, program=80)),
          (4 * division, mido.Message("pitchwheel", channel=0, pitch=2048))]
melody += notes(0, 0, division, [72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74], gap=8)
bass = notes(1, 0, 2 * division, [48, 55, 57, 53, 48, 55], velocity=110)
chords = notes(2, 0, division // 2, [60, 64, 67, 64] * 2 + [59, 62, 67, 62] * 2 + [60, 64, 69, 64] * 2, velocity=70)
drums = []
for beat in range(12):
    drums += notes(9, beat * division, division // 4, [36 if beat % 2 == 0 else 38], velocity=100)
    drums += notes(9, beat * division + division // 2, division // 4, [42], velocity=60)

one = mido.MidiFile(type=1, ticks_per_beat=division)
one.tracks.append(track_of(tempo + [(0, mido.MetaMessage("track_name", name="tune"))]))
for part in (melody, bass, chords, drums):
    one.tracks.append(track_of(part))
one.save(os.path.join(folder, "tune.mid"))

zero = mido.MidiFile(type=0, ticks_per_beat=division)
zero.tracks.append(track_of(tempo + melody + bass + chords + drums))
zero.save(os.path.join(folder, "format0.mid"))
