#!/usr/bin/env python3
"""Writes benchmark stages into the folder given.

stage-N.dat (N = 100, 1,000, 10,000, 30,000): N objects on a grid that fills the view, half
spheres of radius 10 to 30, half boxes of sides 20 to 60, sizes from a fixed seed, in grid order.
stage-N-near-far.dat and stage-N-far-near.dat (1,000 and 10,000): the same objects drawn
nearest face first, and farthest first (the order that costs most under the depth test).
stage-tiny.dat: 10,000 objects of size 1 to 2. stage-offscreen.dat: 10,000 objects all
outside the view. stage-overdraw.dat: 400 boxes each covering the whole view, at many depths."""
import math
import random
import sys




def grid(count, sphere, box, seed=None, shift=0):
    rng = random.Random(count if seed is None else seed)
    columns = math.ceil(math.sqrt(count * 4 / 3))
    rows = math.ceil(count / columns)
    objects = []
    for i in range(count):
        col, row = i % columns, i // columns
        x = round(-150 + 300 * (col + 0.5) / columns) + shift
        y = round(-110 + 220 * (row + 0.5) / rows)
        if i % 2 == 0:
            r = sphere(rng)
            objects.append((-r, "Object,Sphere,%d,%d,%d" % (x, y, r)))
        else:
            w, h, d = box(rng)
            objects.append((-d / 2, "Object,Box,%d,%d,%d,%d,%d" % (x, y, w, h, d)))
    return objects


def save(path, name, rows):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(["//benchmark stage: " + name, "StageName," + name] + rows) + "\n")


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
    for n in (100, 1000, 10000, 30000):
        write("%s/stage-%d.dat" % (out, n), n)
    usual = (lambda rng: rng.randint(10, 30), lambda rng: tuple(rng.randint(20, 60) for _ in range(3)))
    for n in (1000, 10000):
        objects = grid(n, *usual)
        # The nearest point of an object is its front, at minus its radius or half its depth.
        nearest_first = [row for _, row in sorted(objects, key=lambda o: o[0])]
        save("%s/stage-%d-near-far.dat" % (out, n), "Near to far %d" % n, nearest_first)
        save("%s/stage-%d-far-near.dat" % (out, n), "Far to near %d" % n, nearest_first[::-1])
    tiny = grid(10000, lambda rng: rng.randint(1, 2), lambda rng: tuple(rng.randint(1, 2) for _ in range(3)))
    save("%s/stage-tiny.dat" % out, "Tiny 10000", [row for _, row in tiny])
    offscreen = [row for _, row in grid(10000, *usual, shift=4000)]
    save("%s/stage-offscreen.dat" % out, "Off-screen 10000", offscreen)
    overdraw = ["Object,Box,0,0,400,300,%d" % (2 + 2 * (i % 100)) for i in range(400)]
    save("%s/stage-overdraw.dat" % out, "Overdraw 400", overdraw)
