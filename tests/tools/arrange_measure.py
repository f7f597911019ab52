"""arrange_measure.py SNDIMPORT FOLDER WORK: how much of the MIDI files in
FOLDER sndimport -A keeps, counted as bench/arrange_quality counts it.

Imports each *.mid of FOLDER (sorted by name) into WORK plainly and with -A,
raising -s from 1 only while the arrangement is refused, and prints a line
a file:
  NAME STEP HEARD NOTES TOP TOP_TICKS BASS BASS_TICKS PLAIN_BYTES A_BYTES
(STEP 0 where even -s 8 is refused), then the pooled figures:
  pooled HEARD% worst WORST% top TOP% bass BASS% size-at-median RATIO
  median-size RATIO largest-size RATIO fit-at-1 K/N
(size-at-median: the median -A object's size over the median plain one's;
median-size and largest-size: of each file's -A size over its plain size)
Exits 1 where a plain import fails."""
import os
import statistics
import subprocess
import sys
import types

# bench/arrange_quality's counting, run as a module of its own (its file
# has no .py ending to import it by).
BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "arrange_quality")
quality = types.ModuleType("arrange_quality")
quality.__file__ = BENCH
with open(BENCH, encoding="utf-8") as source:
    exec(compile(source.read(), BENCH, "exec"), quality.__dict__)


def imported(tool, source, out, options):
    done = subprocess.run([tool, *options, "-i", source, "-o", out], capture_output=True, text=True)
    return done.returncode == 0, done.stdout


def main():
    tool, folder, work = sys.argv[1:4]
    heard = total = top = top_ticks = bass = bass_ticks = fit_at_1 = files = 0
    worst, ratios, plain_sizes, arranged_sizes = 1.0, [], [], []
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".mid")):
        source = os.path.join(folder, name)
        notes = quality.tone_notes(source)
        if not notes:
            continue
        files += 1
        plain = os.path.join(work, "plain.aso")
        ok, said = imported(tool, source, plain, [])
        if not ok:
            print(f"{name}: the plain import failed: {said.strip()}")
            sys.exit(1)
        arranged = os.path.join(work, "arranged.aso")
        step = 0
        for s in range(1, 9):
            ok, said = imported(tool, source, arranged, ["-A", "-s", str(s)])
            if ok:
                step = s
                break
        if step == 0:
            print(f"{name} 0 0 {len(notes)} 0 0 0 0 {os.path.getsize(plain)} 0")
            total += len(notes)
            worst = 0.0
            continue
        fit_at_1 += step == 1
        h, n, t, tt, b, bt, _, _ = quality.measure_counts(notes, quality.object_ticks(arranged), True)
        plain_bytes, arranged_bytes = os.path.getsize(plain), os.path.getsize(arranged)
        print(f"{name} {step} {h} {n} {t} {tt} {b} {bt} {plain_bytes} {arranged_bytes}")
        heard, total, top, top_ticks = heard + h, total + n, top + t, top_ticks + tt
        bass, bass_ticks = bass + b, bass_ticks + bt
        worst = min(worst, h / n)
        ratios.append(arranged_bytes / plain_bytes)
        plain_sizes.append(plain_bytes)
        arranged_sizes.append(arranged_bytes)
    at_median = statistics.median(arranged_sizes) / statistics.median(plain_sizes) if ratios else 0
    print(f"pooled {100 * heard / max(total, 1):.2f}% worst {100 * worst:.2f}% "
          f"top {100 * top / max(top_ticks, 1):.3f}% "
          f"bass {100 * bass / max(bass_ticks, 1):.3f}% size-at-median {at_median:.3f} "
          f"median-size {statistics.median(ratios) if ratios else 0:.3f} largest-size {max(ratios, default=0):.3f} "
          f"fit-at-1 {fit_at_1}/{files}")


if __name__ == "__main__":
    main()
