#!/usr/bin/python3
"""Writes the two small fixtures the page's tests compare its code with: the spectrum and
inputs of fixed frames of sound (this mirror's output), and one forward pass of the torch
network on a fixed input with fixed weights, with the notes this mirror reads from it."""
import base64
import json
import os
import sys

import numpy as np
import torch

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
import lecteur as L  # noqa: E402
from entrainer import Lecteur, ln_p  # noqa: E402

DOSSIER = os.path.join(os.path.dirname(os.path.dirname(ICI)), "site/src/analyse/commun/donnees_essai")


def b64(a):
    return base64.b64encode(np.ascontiguousarray(a, dtype="<f4").tobytes()).decode()


def son():
    rng = np.random.default_rng(11)
    n = 11025
    i = np.arange(n)
    x = np.zeros(n)
    for f, a in ((55, 0.3), (207.65, 0.2), (1000, 0.1), (4186, 0.05), (10500, 0.05), (11000, 0.02)):
        x += a * np.sin(2 * np.pi * f * i / L.FREQ + f)
    x += 0.2 * np.sin(2 * np.pi * (300 + 3000 * i / n) * i / L.FREQ) * (i > n // 2)
    x += 0.001 * rng.standard_normal(n)
    x[5000] += 0.8
    x[9000:] *= 0.0
    return x.astype(np.float32)


def ecrire(nom, constante, valeur):
    with open(os.path.join(DOSSIER, nom), "w") as f:
        f.write("// Written by scripts/entrainement/fixtures.py; do not edit.\n")
        f.write(f"export const {constante} = {json.dumps(valeur)};\n")


def main():
    os.makedirs(DOSSIER, exist_ok=True)
    x = son()
    S = L.spectre(x.astype(np.float64))
    trames = [0, 1, 7, 20, 35, 43]
    ref = -30.0
    X = L.entree(S[trames], ref)
    ecrire("spectre.ts", "SPECTRE", {"x": b64(x), "trames": trames, "S": b64(S[trames]), "ref": ref, "X": b64(X)})
    torch.manual_seed(7)
    m = Lecteur()
    with torch.no_grad():
        for p in m.parameters():
            p.add_(0.05 * torch.randn_like(p))
    T = 16
    rng = np.random.default_rng(5)
    Xp = np.clip(rng.uniform(-0.6, 1.4, size=(T, L.LARGEUR, 8)), 0, 1.25).astype(np.float32)
    Xp[3] = 0
    with torch.no_grad():
        lf, lo = m(torch.from_numpy(Xp)[None])
    fr, on = torch.sigmoid(lf[0]).numpy(), torch.sigmoid(lo[0]).numpy()
    notes = L.notes_de(fr, on)
    ecrire("passe.ts", "PASSE", {"T": T, "X": b64(Xp), "poids": ln_p(m), "fr": b64(fr), "on": b64(on), "notes": notes})


if __name__ == "__main__":
    main()
