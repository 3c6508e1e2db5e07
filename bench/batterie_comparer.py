#!/usr/bin/python3
"""bench/batterie_comparer.py [--pieces 20]
Kicks found by the page's drum-hit analysis (site/src/analyse/batterie/, run in Node by
bench/batterie_mesurer.mjs with the committed weights) against Debian's aubioonset, on drum
tracks of 30 s written by the training program (kick, snare and clap, hi-hat and cymbals,
toms, bass lines, other instruments, reversed kicks) and rendered with the SoundFont the
training never uses. A kick is found when a sure kick (an attack with kick score kk ≥ 0.4)
of impact ≥ 0.12 lies within 20 ms of it; bass notes and reversed kicks are not kicks. F-measure, each
kick matched once. Then the speed: the analysis of one 5-minute track, against the goal of
10 s and against aubioonset's time on the same file. Everything follows from the seed."""
import argparse
import json
import os
import subprocess
import sys
import time
import wave

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RACINE, "scripts/entrainement"))
import batterie as SG  # noqa: E402
import musique as M  # noqa: E402

DOSSIER = os.path.join(RACINE, "build-bench/batterie")
TOL = 0.020


def ecrire_wav(chemin, x):
    with wave.open(chemin, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes((np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())


def aubioonset(chemin):
    s = subprocess.run(["aubioonset", "-i", chemin], capture_output=True, text=True, check=True).stdout
    return [float(v) for v in s.split()]


def nos_kicks(ev):
    return [e[0] for e in ev if e[4] >= 0.4 and e[5] >= 0.12]


def mesurer(fichiers):
    r = subprocess.run(["node", os.path.join(RACINE, "bench/batterie_mesurer.mjs")] + fichiers, capture_output=True,
                       text=True, check=True)
    return [json.loads(l) for l in r.stdout.splitlines() if l.startswith("{")]


def score(trouves, vrais):
    n = SG.apparier(sorted(trouves), sorted(vrais), TOL)
    return n, len(trouves), len(vrais)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pieces", type=int, default=20)
    ap.add_argument("--graine", type=int, default=3500)
    a = ap.parse_args()
    os.makedirs(DOSSIER, exist_ok=True)
    fichiers, verites = [], []
    for i in range(a.pieces):
        g = 30_000_000 + a.graine * 1000 + i
        chemin = os.path.join(DOSSIER, f"piece-{g}.wav")
        vrai_chemin = chemin + ".json"
        if not (os.path.exists(chemin) and os.path.exists(vrai_chemin)):
            x, vrais, _ = SG.piece(g, 30.0, True, os.path.join(DOSSIER, "rendu"))
            ecrire_wav(chemin, x)
            with open(vrai_chemin, "w") as f:
                json.dump([v[0] for v in vrais if v[1] == 0], f)
        fichiers.append(chemin)
        verites.append(json.load(open(vrai_chemin)))
    nous, aubio = np.zeros(3), np.zeros(3)
    for res, vrais in zip(mesurer(fichiers), verites):
        nous += score(nos_kicks(res["ev"]), vrais)
        aubio += score(aubioonset(res["fichier"]), vrais)
    f_nous, f_aubio = SG.f_mesure(*nous), SG.f_mesure(*aubio)
    print(f"kicks within {TOL * 1000:.0f} ms on {a.pieces} pieces of 30 s ({os.path.basename(M.SF_EVALUATION)}, "
          f"{int(nous[2])} kicks):")
    print(f"  Ulma        F {f_nous:.3f}  (precision {nous[0] / max(1, nous[1]):.3f}, recall {nous[0] / max(1, nous[2]):.3f})")
    print(f"  aubioonset  F {f_aubio:.3f}  (precision {aubio[0] / max(1, aubio[1]):.3f}, recall {aubio[0] / max(1, aubio[2]):.3f})")
    print(f"  ratio Ulma / aubioonset: {f_nous / max(1e-9, f_aubio):.2f}×; goal F ≥ 0.9: {'met' if f_nous >= 0.9 else 'not met'}")
    # Speed: ten of the pieces end to end make one 5-minute track.
    long_ = os.path.join(DOSSIER, "cinq-minutes.wav")
    if not os.path.exists(long_):
        morceaux = []
        for f in fichiers[:10] * (1 + (10 - len(fichiers[:10])) // max(1, len(fichiers[:10]))):
            with wave.open(f, "rb") as w:
                morceaux.append(np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32767)
        ecrire_wav(long_, np.concatenate(morceaux)[: 300 * 22050])
    r = mesurer([long_])[0]
    t0 = time.time()
    aubioonset(long_)
    t_aubio = time.time() - t0
    print(f"drum analysis of a 5-minute track: {r['secondes']:.2f} s, {r['secondes'] / 10:.2f} of the 10 s goal; "
          f"aubioonset {t_aubio:.2f} s ({r['secondes'] / max(1e-9, t_aubio):.1f}× its time)")


if __name__ == "__main__":
    main()
