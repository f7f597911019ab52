"""mido_write.py FOLDER: MIDI files written by python3-mido, an independent
writer, into FOLDER:
  tune.mid      format 1 at 100 beats a minute, then 120: a melody on channel 1
                (a program, a pitch bend), a bass on channel 2, broken chords on
                channel 3, drums on channel 10, note offs as note ons of
                velocity 0 in running status (as mido writes them)
  format0.mid   the same notes as one track of format 0
  ballad.mid    examples/ballad.mid: a melody over held chords and a bass, with
                passing notes and suspensions, and drums, for sndimport -A
  arrange-NAME.mid and arrange-NAME.notes
                the cases of ARRANGED below, at 120 beats a minute and 480
                ticks a quarter (16 MIDI ticks a sound tick of 1/60 s), each
                note a line of its .notes: MIDI channel (1-16), start and end
                in sound ticks, key, velocity"""
import os
import random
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


# ballad.mid: eight bars at 90 beats a minute in C: a melody (channel 1) with
# passing notes over chords held a bar each (channel 2, a suspension in the
# seventh bar), a walking bass (channel 3), and drums (channel 10): bass drum
# and snare, closed hi-hats in eighths, crashes, an open hi-hat and a fill of
# toms.
bar = 4 * division
ballad_chords = [(55, 60, 64), (57, 60, 64), (57, 60, 65), (55, 59, 62),
                 (55, 60, 64), (57, 60, 65), (55, 60, 62), (55, 60, 64)]
ballad_bass = [[48, 48, 48, 47], [45, 45, 45, 52], [53, 53, 53, 52], [50, 50, 50, 47],
               [48, 48, 48, 52], [53, 53, 53, 52], [50, 50, 50, 47], [48, 48, 48, 48]]  # by beat
ballad_melody = [  # (beat, beats, key)
    (0, 1, 72), (1, 0.5, 74), (1.5, 0.5, 76), (2, 2, 79),
    (4, 1.5, 76), (5.5, 0.5, 74), (6, 1, 72), (7, 1, 69),
    (8, 1, 72), (9, 1, 77), (10, 1, 76), (11, 0.5, 74), (11.5, 0.5, 72),
    (12, 2, 74), (14, 1, 71), (15, 1, 67),
    (16, 1.5, 76), (17.5, 0.5, 77), (18, 1, 79), (19, 1, 84),
    (20, 1, 81), (21, 1, 77), (22, 1, 74), (23, 1, 72),
    (24, 1, 71), (25, 1, 72), (26, 1, 74), (27, 0.5, 77), (27.5, 0.5, 76),
    (28, 4, 72)]
ballad = [(0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(90)))]
for beat, beats, key in ballad_melody:
    ballad += notes(0, round(beat * division), round(beats * division), [key], velocity=100)
for i, chord in enumerate(ballad_chords):
    for key in chord:
        if i == 6 and key == 60:  # the suspension: the fourth held half a bar, then the third
            ballad += notes(1, i * bar, bar // 2, [60], velocity=64) + notes(1, i * bar + bar // 2, bar // 2, [59], velocity=64)
        else:
            ballad += notes(1, i * bar, bar, [key], velocity=64)
    ballad += notes(2, i * bar, division, ballad_bass[i], velocity=110)
for i in range(8):
    for beat in range(4):
        at = i * bar + beat * division
        if not (i == 7 and beat >= 2):
            ballad += notes(9, at, division // 4, [36 if beat % 2 == 0 else 38], velocity=100)
            ballad += notes(9, at + division // 2, division // 4, [46 if (i, beat) == (3, 3) else 42], velocity=70)
    if i in (0, 4):
        ballad += notes(9, i * bar, division, [49], velocity=90)
ballad += notes(9, 7 * bar + 2 * division, division // 2, [50, 48, 45, 41], velocity=100)
ballad_file = mido.MidiFile(type=1, ticks_per_beat=division)
ballad_file.tracks.append(track_of([ballad[0], (0, mido.MetaMessage("track_name", name="ballad"))]))
for channel in (0, 1, 2, 9):
    ballad_file.tracks.append(track_of([e for e in ballad[1:] if e[1].channel == channel]))
ballad_file.save(os.path.join(folder, "ballad.mid"))

# The arranger's cases, in sound ticks: (MIDI channel 0-15, start, end, key[, velocity]).
C3, E3, G3, A3, C4, D4, E4, F4, G4, A4, B4, C5, D5, E5, G5 = 48, 52, 55, 57, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 79
ARRANGED = {
    # a melody of eight notes over a chord held under it and a bass
    "melody-chord-bass": [(0, i * 16, i * 16 + 14, key) for i, key in enumerate([C5, D5, E5, G5, E5, D5, C5, D5])]
    + [(1, 0, 128, C4), (1, 0, 128, E4), (1, 0, 128, G4), (2, 0, 128, C3)],
    # five notes struck together: three between the top and the bass; then
    # again for 10 ticks only
    "chord-of-five": [(0, start, end, key) for start, end in ((0, 60), (70, 80)) for key in (C3, E3, G3, C4, E4)],
    # a melody held over three chords in turn, each of three notes, and a bass
    "chord-changes": [(0, 0, 120, G5), (2, 0, 120, C3)]
    + [(1, start, start + 40, key) for start, chord in ((0, (C4, E4, G4)), (40, (F4, A4, C5)), (80, (G4, B4, D5)))
       for key in chord],
    # a chord held while passing notes run over it and through it, and a
    # grace note shorter than a tick: every held note comes back, and the
    # chord ends the piece
    "held-and-passing": [(1, 0, 150, key) for key in (C4, E4, G4)] + [(2, 0, 150, C3)]
    + [(0, 10 + i * 12, 18 + i * 12, key) for i, key in enumerate([C5, D5, E5, D5, C5, B4, A4])]
    + [(3, 99.75, 100, D5), (3, 100, 104, F4), (3, 110, 140, D4)],
    # every row of the drum table alone, then a bass drum and a hi-hat struck
    # together, and a crash with a hi-hat under it
    "drums": [(9, i * 32, i * 32 + 2, key, 127) for i, key in enumerate([36, 38, 39, 41, 45, 48, 49, 51, 46, 42, 56])]
    + [(9, 400, 401, 42, 127), (9, 400, 401, 36, 127), (9, 440, 441, 49, 127), (9, 446, 447, 42, 127)],
    # a chord of four held for 13,200 ticks: its arpeggio fits only at -s 2
    "too-big": [(0, 0, 13200, key) for key in (C3, G3, C4, E4)],
}


def texture(seed, voices, ticks):
    """Voices of random notes and rests on their own channels, crossing,
    no two at the same key at once."""
    chance = random.Random(seed)
    notes = []
    for voice in range(voices):
        now = chance.randrange(8)
        while now < ticks:
            length = chance.choice([1, 2, 3, 5, 8, 12, 20, 40])
            key = 48 + 5 * voice + chance.randrange(14)
            if chance.random() < 0.8 and not any(n[3] == key and n[1] < now + length and now < n[2] for n in notes):
                notes.append((voice, now, now + length, key))
            now += length + chance.choice([0, 0, 0, 1, 4])
    return notes


# four voices, then six (on MIDI channels 11 to 16), that cross and share keys at different times
ARRANGED["random-texture"] = texture(7, 4, 300) + [(10 + n[0], n[1] + 300, n[2] + 300, n[3]) for n in texture(8, 6, 300)]

for name, table in ARRANGED.items():
    events = []
    for row in table:
        channel, start, end, key = row[:4]
        velocity = row[4] if len(row) > 4 else 100
        events.append((round(start * 16), mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((round(end * 16), mido.Message("note_off", channel=channel, note=key, velocity=0)))
    piece = mido.MidiFile(type=0, ticks_per_beat=480)
    piece.tracks.append(track_of(events))
    piece.save(os.path.join(folder, f"arrange-{name}.mid"))
    with open(os.path.join(folder, f"arrange-{name}.notes"), "w") as notes:
        for row in table:
            velocity = row[4] if len(row) > 4 else 100
            notes.write(f"{row[0] + 1} {round(row[1])} {round(row[2])} {row[3]} {velocity}\n")
