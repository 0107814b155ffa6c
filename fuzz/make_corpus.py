#!/usr/bin/env python3
"""Writes the evaluate fuzzer's seed corpus into corpus/evaluate/, one file per case, and its
dictionary of interesting doubles into evaluate.dict.

The layout is the one checking/evaluation_case.h gives: light count, host choices, fill byte,
the sample's 13 doubles, then per light a choice byte and six doubles. Run it again after
changing the cases; the files it writes are kept in the repository.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "evaluate")

NAN = float("nan")
INF = float("inf")
DENORM = 5e-324

WORKED_SAMPLE = dict(position=(0, 0, 0), normal=(0, 1, 0), color=(0.8, 0.6, 0.4), luminous=0.5,
                  diffuse=1, specular=1, roughness=0.5)
WORKED_LIGHT = ((0, -0.96, 0.28), (1, 1, 1))


def sample(**changes):
    s = dict(WORKED_SAMPLE)
    s.update(changes)
    return s


def encode(s, lights, no_service=False, fill=0, silent=()):
    out = bytearray([len(lights), 1 if no_service else 0, fill])
    for v in (*s["position"], *s["normal"], *s["color"], s["luminous"], s["diffuse"],
              s["specular"], s["roughness"]):
        out += struct.pack("<d", v)
    for i, (direction, colour) in enumerate(lights):
        out.append(1 if i in silent else 0)
        for v in (*direction, *colour):
            out += struct.pack("<d", v)
    return bytes(out)


def unit(x, y, z):
    n = math.sqrt(x * x + y * y + z * z)
    return (x / n, y / n, z / n)


CASES = {
    "worked-sample": encode(sample(), [WORKED_LIGHT]),
    "no-lights": encode(sample(), []),
    "no-item-service": encode(sample(), [WORKED_LIGHT], no_service=True),
    "luminous-0": encode(sample(luminous=0), [WORKED_LIGHT]),
    "luminous-near-1": encode(sample(luminous=1 - 1e-6), [WORKED_LIGHT]),
    "luminous-above-1": encode(sample(luminous=7.5), [WORKED_LIGHT]),
    "luminous-nan": encode(sample(luminous=NAN), [WORKED_LIGHT]),
    "light-along-minus-n": encode(sample(), [((0, -1, 0), (1, 2, 4))]),
    "normal-length-half": encode(sample(normal=(0, 0.5, 0)), [((0, -1, 0), (1, 1, 1))]),
    "normal-length-2": encode(sample(normal=(0, 2, 0)), [((0, -1, 0), (1, 1, 1))]),
    "light-behind": encode(sample(), [((0, 0.6, 0.8), (1, 1, 1))]),
    "normal-along-view": encode(sample(normal=(0, 0, 1)), [((0, -0.6, -0.8), (1, 1, 1))]),
    "normal-zero": encode(sample(normal=(0, 0, 0)), [((0, -0.6, -0.8), (1, 1, 1))]),
    "light-against-view": encode(sample(normal=(0, 0.6, 0.8)), [((0, 0, -1), (1, 1, 1))]),
    "roughness-1": encode(sample(roughness=1), [WORKED_LIGHT]),
    "roughness-0": encode(sample(roughness=0), [WORKED_LIGHT]),
    "roughness-negative": encode(sample(roughness=-0.5), [WORKED_LIGHT]),
    "negative-colour": encode(sample(), [((0, -0.96, 0.28), (-1, -2, -3))]),
    "bright-capped": encode(sample(), [((0, -0.96, 0.28), (10, 10, 0.5))]),
    "nan-inf-colour": encode(sample(), [((0, -0.96, 0.28), (NAN, INF, 1))]),
    "silent-light": encode(sample(), [WORKED_LIGHT, WORKED_LIGHT], silent=(1,)),
    "all-nan": encode(sample(position=(NAN,) * 3, normal=(NAN,) * 3, color=(NAN,) * 3,
                             luminous=NAN, diffuse=NAN, specular=NAN, roughness=NAN),
                      [((NAN,) * 3, (NAN,) * 3)], fill=0xFF),
    "infinities": encode(sample(position=(INF, -INF, 0), normal=(0, INF, 0),
                                color=(INF, 1, -INF), luminous=-INF, diffuse=INF,
                                specular=-INF, roughness=INF),
                         [((0, -INF, 0), (INF, -INF, 0))], fill=0xA5),
    "subnormals": encode(sample(normal=(DENORM, DENORM, 0), color=(DENORM,) * 3,
                                luminous=1 - DENORM, roughness=DENORM),
                         [((DENORM, -DENORM, 0), (DENORM, 1, DENORM))]),
    "huge": encode(sample(position=(1e300, -1e300, 1.7976931348623157e308),
                          normal=(1e300, 1e300, 0), color=(1e300,) * 3, luminous=-1e300,
                          diffuse=1e300, specular=1e300, roughness=1e-300),
                   [((1e300, -1e300, 1e300), (1e300, 1e300, 1e300))]),
    "sixteen-lights": encode(
        sample(normal=unit(0.3, 1, 0.2), luminous=0.2, roughness=0.3),
        [(unit(math.sin(i), -1.5, math.cos(i)), (i / 16, 1 - i / 16, 0.5)) for i in range(16)],
        silent=(3, 11), fill=0x5A),
    "forty-lights": encode(
        sample(normal=unit(-0.2, 1, 0.4), luminous=0.6, roughness=0.7),
        [(unit(math.cos(i), -1.2, math.sin(i)), (1, i / 40, 0.25)) for i in range(40)],
        silent=(16, 17, 39)),
}


# Doubles that sit on the shader's bounds and branches, or at the edges of the format.
DICTIONARY = [
    ("zero", 0.0), ("minus-zero", -0.0), ("one", 1.0), ("minus-one", -1.0), ("half", 0.5),
    ("two", 2.0), ("depth-floor", 0.05), ("cosine-floor", 0.0001), ("hundred", 100.0),
    ("lobe-weight", 0.7), ("attenuation-base", 0.15), ("exponent-scale", 0.0625),
    ("worked-cos", 0.96), ("worked-sin", 0.28), ("minus-worked-cos", -0.96),
    ("below-one", 1 - 2 ** -53), ("above-one", 1 + 2 ** -52), ("luminous-edge", 0.9995),
    ("nan", NAN), ("minus-nan", -NAN), ("inf", INF), ("minus-inf", -INF),
    ("denorm-min", DENORM), ("minus-denorm-min", -DENORM), ("dbl-min", 2.2250738585072014e-308),
    ("dbl-max", 1.7976931348623157e308), ("minus-dbl-max", -1.7976931348623157e308),
    ("tiny", 1e-300), ("huge", 1e300), ("sqrt-dbl-max", 1.3407807929942596e154),
]


def dictionary_line(name, value):
    escaped = "".join("\\x%02X" % b for b in struct.pack("<d", value))
    return 'double_%s="%s"' % (name.replace("-", "_"), escaped)


def main():
    with open(os.path.join(HERE, "evaluate.dict"), "w") as f:
        f.write("# Interesting doubles for the evaluate fuzzer, as 8 little-endian bytes;\n")
        f.write("# written by make_corpus.py.\n")
        for name, value in DICTIONARY:
            f.write(dictionary_line(name, value) + "\n")
    os.makedirs(OUT, exist_ok=True)
    for name, data in CASES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
