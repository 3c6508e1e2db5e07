#!/usr/bin/python3
"""Writes the small fixtures the page's tests compare its drum-hit code with: the band levels
of fixed frames of a fixed sound (this program's mirror, bandes.py), and one forward pass of
the drum-hit network with the committed weights on a fixed input (torch's output)."""
import base64
import json
import os
import sys

import numpy as np
import torch

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
import bandes as B  # noqa: E402
from fixtures import son  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(ICI))
BANDES = os.path.join(RACINE, "site/src/analyse/commun/donnees_essai/bandes.ts")
PASSE = os.path.join(RACINE, "site/src/analyse/batterie/commun/donnees_essai/passe_sg.ts")


def b64(a):
    return base64.b64encode(np.ascontiguousarray(a, dtype="<f4").tobytes()).decode()


def ecrire(chemin, constante, valeur):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin + ".tmp", "w") as f:
        f.write("// Written by scripts/entrainement/fixtures_batterie.py; do not edit.\n")
        f.write(f"export const {constante} = {json.dumps(valeur)};\n")
    os.replace(chemin + ".tmp", chemin)


def entree_passe():
    """A fixed input of 40 frames × 98 bands, with a silent frame and a loud burst."""
    rng = np.random.default_rng(9)
    X = rng.normal(0, 0.8, size=(40, B.NB)).astype(np.float32)
    X[5] = 0
    X[20:23, :12] += 3
    return X


def ecrire_passe(modele):
    """torch's probabilities of the model on the fixed input: the page's pass must equal them."""
    X = entree_passe()
    with torch.no_grad():
        p = torch.sigmoid(modele(torch.from_numpy(X)[None]))[0].numpy()
    ecrire(PASSE, "PASSE_SG", {"T": int(X.shape[0]), "X": b64(X), "p": b64(p)})


def main():
    x = son()
    trames = [0, 1, 2, 9, 20, 21, 35, 43]
    S = B.bandes(x.astype(np.float64))
    ecrire(BANDES, "BANDES_ESSAI", {"x": b64(x), "trames": trames, "SB": b64(S[trames])})
    if len(sys.argv) > 1 and sys.argv[1] == "--passe":
        import batterie as SG
        m = SG.Batterie()
        point = torch.load(SG.POINT)
        m.load_state_dict(point["modele"])
        ecrire_passe(m)


if __name__ == "__main__":
    main()
