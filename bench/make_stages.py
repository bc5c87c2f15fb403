#!/usr/bin/env python3
"""Writes benchmark stages of 100, 1,000 and 10,000 objects on a grid that fills the view:
half spheres of radius 10 to 30, half boxes of sides 20 to 60, sizes from a fixed seed."""
import math
import random
import sys




def write(path, count):
    rng = random.Random(count)
    columns = math.ceil(math.sqrt(count * 4 / 3))
    rows = math.ceil(count / columns)
    lines = ["//benchmark stage of %d objects" % count, "StageName,Bench %d" % count]
    for i in range(count):
        col, row = i % columns, i // columns
        x = round(-150 + 300 * (col + 0.5) / columns)
        y = round(-110 + 220 * (row + 0.5) / rows)
        if i % 2 == 0:
            lines.append("Object,Sphere,%d,%d,%d" % (x, y, rng.randint(10, 30)))
        else:
            w, h, d = (rng.randint(20, 60) for _ in range(3))
            lines.append("Object,Box,%d,%d,%d,%d,%d" % (x, y, w, h, d))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    out = sys.argv[1]
    for n in (100, 1000, 10000):
        write("%s/stage-%d.dat" % (out, n), n)
