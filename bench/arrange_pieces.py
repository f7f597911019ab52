#!/usr/bin/python3
"""bench/arrange_pieces.py FOLDER: multi-voice MIDI files written with
python3-mido, to measure how sndimport -A arranges many voices for three:

  chorale4.mid  four voices (MIDI channels 1-4) in block chords, a chord a
                beat, with passing notes, suspensions and held cadences
  chorale5.mid  the same with five voices (channels 1-5)
  piano.mid     a piano piece on one MIDI channel as notation programs export
                it: a melody with passing notes over chords held a bar or
                half a bar, some struck again or broken, and a walking bass
  band.mid      a melody (channel 1), held chords (channel 2), a bass
                (channel 3) and drums (channel 10), with legato overlaps
                between the melody's notes as sequencers record them

Each is about 100 seconds and made the same for the same seed.  Nothing
here is a real game's music."""
import os
import random
import sys

import mido

DIVISION = 480  # MIDI ticks a quarter

# Diatonic triads of C major as pitch classes (root first), and the chords
# that may follow each, as hymn tunes move.
TRIADS = {1: (0, 4, 7), 2: (2, 5, 9), 3: (4, 7, 11), 4: (5, 9, 0), 5: (7, 11, 2), 6: (9, 0, 4), 7: (11, 2, 5)}
FOLLOWS = {1: (4, 5, 6, 2), 2: (5, 7), 3: (6, 4), 4: (5, 1, 2), 5: (1, 6), 6: (2, 4), 7: (1,)}


def progression(chance, length):
    """Chords (triad numbers) for length beats, cadences on I every 8 beats."""
    chords, chord = [], 1
    for beat in range(length):
        if beat % 8 == 6:
            chord = 5
        elif beat % 8 == 7:
            chord = 1
        elif beat % 8 != 0:
            chord = chance.choice(FOLLOWS[chord])
        chords.append(chord)
    return chords


def nearest(pitch, classes, low, high):
    """The pitch of one of the classes nearest to pitch within [low, high],
    or an octave lower where none is."""
    options = [p for p in range(low, high + 1) if p % 12 in classes]
    if not options:
        return nearest(pitch, classes, low - 12, high)
    return min(options, key=lambda p: (abs(p - pitch), p))


class Piece:
    def __init__(self, tempo):
        self.events = [(0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(tempo)))]

    def note(self, channel, start, length, key, velocity=80):
        """A note from beat start for length beats."""
        on, off = round(start * DIVISION), round((start + length) * DIVISION)
        self.events.append((on, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        self.events.append((off, mido.Message("note_off", channel=channel, note=key, velocity=64)))

    def save(self, path, tracks_by_channel=True):
        midi = mido.MidiFile(type=1, ticks_per_beat=DIVISION)
        groups = {}
        for tick, message in self.events:
            groups.setdefault(-1 if message.is_meta else message.channel, []).append((tick, message))
        for channel in sorted(groups):
            track = mido.MidiTrack()
            now = 0
            # note offs before note ons at the same tick, as sequencers write them
            for tick, message in sorted(groups[channel], key=lambda e: (e[0], e[1].type == "note_on")):
                track.append(message.copy(time=tick - now))
                now = tick
            midi.tracks.append(track)
        midi.save(path)


def chorale(voices, seed, tempo=76, beats=128):
    """Block chords a beat each; voices lead to the nearest chord tone, some
    move through a passing note on the half beat, the top voice holds over
    into the next chord and resolves down (a suspension), cadences held two
    beats."""
    chance = random.Random(seed)
    ranges = {4: [(64, 79), (55, 74), (48, 67), (40, 60)],
              5: [(67, 84), (60, 79), (55, 74), (48, 67), (40, 60)]}[voices]
    piece = Piece(tempo)
    chords = progression(chance, beats)
    pitch = [(low + high) // 2 for low, high in ranges]
    held = [None] * voices  # a note going on: (start, key)
    for beat, chord in enumerate(chords):
        classes = TRIADS[chord]
        cadence = beat % 8 == 7
        above = 128  # each voice below the one above it
        for v, (low, high) in enumerate(ranges):
            target = nearest(pitch[v], (classes[0],) if v == voices - 1 else classes, low, min(high, above - 3))
            above = target
            if beat % 8 == 0 and held[v] is not None:  # a cadence held into the phrase's first beat ends
                start, key = held[v]
                piece.note(v, start, beat - start, key)
                held[v] = None
            if cadence:
                held[v] = (beat, target)
            elif v == 0 and chance.random() < 0.15 and beat % 8 not in (6, 7) and target - 2 >= low:
                # a suspension: the last note held half a beat into the chord, then down a step
                piece.note(v, beat, 0.5, pitch[v] if abs(pitch[v] - target) <= 2 else target + 2)
                piece.note(v, beat + 0.5, 0.5, target)
            elif 0 < v < voices - 1 and chance.random() < 0.3 and beat % 8 != 6:
                # a passing note on the half beat, a step below
                piece.note(v, beat, 0.5, target)
                piece.note(v, beat + 0.5, 0.5, target - 1)
            else:
                piece.note(v, beat, 1, target, velocity=70 + chance.randrange(20))
            pitch[v] = target
    for v in range(voices):
        if held[v] is not None:
            start, key = held[v]
            piece.note(v, start, 3, key)
    return piece


def piano(seed, tempo=84, bars=36):
    """One channel: a melody of quarters and eighths over chords of three or
    four notes held a bar or half a bar (struck again, or broken upward
    under the melody), a bass of quarters walking between roots."""
    chance = random.Random(seed)
    piece = Piece(tempo)
    chords = progression(chance, bars * 2)  # a chord a half bar
    melody = 79
    for half, chord in enumerate(chords):
        start = half * 2
        classes = TRIADS[chord]
        root = classes[0]
        # the chord, in the octave above middle C's
        keys = sorted({nearest(60 + i * 4, classes, 55, 70) for i in range(3)})
        if chance.random() < 0.3:
            keys.append(nearest(keys[-1] + 3, classes, 55, 72))
        style = chance.random()
        if half % 2 == 0 and style < 0.5 and half + 1 < len(chords) and chords[half + 1] == chord:
            for key in keys:  # held the whole bar
                piece.note(0, start, 4, key, 60)
        elif style < 0.75:
            for key in keys:
                piece.note(0, start, 2, key, 60)
        else:  # broken upward, each held on
            for i, key in enumerate(keys):
                piece.note(0, start + i * 0.5, 2 - i * 0.5, key, 60)
        # the bass: root, then a step toward the next root
        bass = nearest(48, (root,), 45, 57)
        piece.note(0, start, 1, bass, 90)
        piece.note(0, start + 1, 1, nearest(bass + 2, (classes[2], (root + 2) % 12), 45, 59), 80)
        # the melody: chord tones on the beats, passing notes between
        beat = 0.0
        while beat < 2:
            length = chance.choice([0.5, 0.5, 1, 1, 1.5]) if beat + 1.5 <= 2 else 2 - beat
            if beat == int(beat):
                melody = nearest(melody + chance.choice([-4, -2, 0, 2, 4]), classes, 74, 91)
            else:
                melody = max(74, min(91, melody + chance.choice([-2, -1, 1, 2])))
            piece.note(0, start + beat, length, melody, 95)
            beat += length
    return piece


def band(seed, tempo=104, bars=44):
    """A melody that overlaps its next note by a little, chords held a bar
    with a note changing at the half bar now and then, a bass of eighths
    and quarters, and drums: bass drum, snare, hi-hats, crashes, toms."""
    chance = random.Random(seed)
    piece = Piece(tempo)
    chords = progression(chance, bars)
    melody = 79
    for bar, chord in enumerate(chords):
        start = bar * 4
        classes = TRIADS[chord]
        keys = sorted({nearest(62 + i * 4, classes, 57, 72) for i in range(3)})
        for i, key in enumerate(keys):
            if i == 1 and chance.random() < 0.3:  # an inner note moves at the half bar
                piece.note(1, start, 2, key, 64)
                piece.note(1, start + 2, 2, key + (2 if key + 2 < 72 else -1), 64)
            else:
                piece.note(1, start, 4, key, 64)
        root = nearest(45, (classes[0],), 45, 56)
        for b in range(4):
            piece.note(2, start + b, 0.9 if b % 2 else 0.45, root if b % 2 == 0 else root + 7, 100)
            if b % 2 == 0:
                piece.note(2, start + b + 0.5, 0.45, root + 7 if chance.random() < 0.5 else root, 90)
        beat = 0.0
        while beat < 4:
            length = chance.choice([0.5, 1, 1, 1.5, 2]) if beat + 2 <= 4 else 4 - beat
            melody = nearest(melody + chance.choice([-3, -2, -1, 1, 2, 3]), classes if beat == int(beat) else range(12), 74, 93)
            # held past the next note's start by a sixteenth, as played
            piece.note(0, start + beat, length + (0.25 if beat + length < 4 else 0), melody, 100)
            beat += length
        for b in range(4):
            piece.note(9, start + b, 0.25, 36 if b % 2 == 0 else 38, 110)
            piece.note(9, start + b + 0.5, 0.25, 42 if (bar % 4, b) != (3, 3) else 46, 70)
        if bar % 8 == 0:
            piece.note(9, start, 1, 49, 100)
        if bar % 8 == 7:
            for i, tom in enumerate((50, 48, 45, 41)):
                piece.note(9, start + 2 + i * 0.5, 0.5, tom, 100)
    return piece


PIECES = {
    "chorale4": lambda: chorale(4, 1),
    "chorale5": lambda: chorale(5, 2),
    "piano": lambda: piano(3),
    "band": lambda: band(4),
}


def write(folder):
    """Writes every piece into folder; returns their paths by name."""
    paths = {}
    for name, make in PIECES.items():
        paths[name] = os.path.join(folder, name + ".mid")
        make().save(paths[name])
    return paths


if __name__ == "__main__":
    write(sys.argv[1])
