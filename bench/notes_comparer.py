#!/usr/bin/python3
"""bench/notes_comparer.py [--pieces 30]
The note reader's quality on held-out pieces (30 s each, written and rendered by the
training program with the SoundFont it never trains on, some with drums): note F-measure
(onset within 50 ms, pitch exact, each note matched once) and frame F-measure, against
Debian's aubionotes on the same files. The network runs with the page's committed weights
(site/src/analyse/commun/ln_poids.ts) through the training program's mirror of the page."""
import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402
import torch  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RACINE, "scripts/entrainement"))
import lecteur as L  # noqa: E402
import musique as M  # noqa: E402
from entrainer import Lecteur, NOMS, entree_torch, f_mesure, mesure_notes  # noqa: E402


def modele_de_la_page():
    texte = open(os.path.join(RACINE, "site/src/analyse/commun/ln_poids.ts")).read()
    poids = {m.group(1): (json.loads(m.group(2)), m.group(3))
             for m in re.finditer(r"^  (\w+): \[(\[[\d, ]+\]), '([A-Za-z0-9+/=]+)'\],$", texte, re.M)}
    m = Lecteur()
    with torch.no_grad():
        for n in NOMS:
            c = getattr(m, n)
            forme, b64 = poids[n + "w"]
            w = np.frombuffer(base64.b64decode(b64), dtype="<f4").reshape(forme)
            c.weight.copy_(torch.from_numpy(w.copy()).permute(3, 2, 0, 1))
            c.bias.copy_(torch.from_numpy(np.frombuffer(base64.b64decode(poids[n + "b"][1]), dtype="<f4").copy()))
    return m.eval()


def images_des_notes(notes, T):
    r = np.zeros((T, L.NP), dtype=bool)
    for (d, p, duree) in notes:
        if L.P0 <= p < L.P0 + L.NP:
            r[max(0, int(np.ceil(d * L.FPS))):min(T, int(np.ceil((d + duree) * L.FPS))), int(p) - L.P0] = True
    return r


def aubionotes(chemin):
    s = subprocess.run(["aubionotes", "-i", chemin], capture_output=True, text=True, check=False).stdout
    notes = []
    for ligne in s.splitlines():
        v = ligne.split()
        if len(v) == 3:
            p, d, f = float(v[0]), float(v[1]), float(v[2])
            notes.append([d, int(round(p)), f - d])
    return notes


class Compte:
    def __init__(self):
        self.n = [0, 0, 0]
        self.i = [0, 0, 0]

    def ajouter(self, notes, vraies, images, vraies_images):
        for k, v in enumerate(mesure_notes([[n[0], n[1]] for n in notes], vraies)):
            self.n[k] += v
        self.i[0] += int((images & vraies_images).sum())
        self.i[1] += int(images.sum())
        self.i[2] += int(vraies_images.sum())

    def texte(self):
        return (f"F notes {f_mesure(*self.n):.3f} (précision {self.n[0] / max(1, self.n[1]):.3f}, rappel "
                f"{self.n[0] / max(1, self.n[2]):.3f}), F images {f_mesure(*self.i):.3f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pieces", type=int, default=30)
    ap.add_argument("--graine", type=int, default=34)
    a = ap.parse_args()
    torch.set_num_threads(2)
    modele = modele_de_la_page()
    dossier = tempfile.mkdtemp()
    nous, aubio = Compte(), Compte()
    batterie = 0
    try:
        for i in range(a.pieces):
            x, notes, fr, _ = M.piece(10_000_000 + a.graine * 1000 + i, 30.0, True, dossier)
            batterie += int(np.random.default_rng(10_000_000 + a.graine * 1000 + i).random() < 0.4)
            vraies = [[d, 0, p] for (d, f, p, _, _) in notes]
            T = fr.shape[0]
            vraies_images = fr > 0
            S = L.spectre(x)
            ref = L.percentile(S[::16], 99.5)
            with torch.no_grad():
                lf, lo = modele(entree_torch(torch.from_numpy(S.astype(np.float32))[None], torch.tensor([ref])))
            pfr, pon = torch.sigmoid(lf[0]).numpy(), torch.sigmoid(lo[0]).numpy()
            lues = L.notes_de(pfr, pon)
            nous.ajouter(lues, vraies, pfr >= 0.5, vraies_images)
            chemin = os.path.join(dossier, f"{i}.wav")
            with wave.open(chemin, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(L.FREQ)
                w.writeframes((np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())
            if shutil.which("aubionotes"):
                an = aubionotes(chemin)
                aubio.ajouter(an, vraies, images_des_notes(an, T), vraies_images)
            os.remove(chemin)
    finally:
        shutil.rmtree(dossier, ignore_errors=True)
    print(f"{a.pieces} pièces de 30 s tenues à part ({os.path.basename(M.SF_EVALUATION)}, {batterie} avec batterie)")
    print(f"lecteur de notes : {nous.texte()} (but : F notes ≥ 0.80)")
    if shutil.which("aubionotes"):
        print(f"aubionotes : {aubio.texte()} ; rapport des F notes {f_mesure(*nous.n) / max(1e-9, f_mesure(*aubio.n)):.2f}")
    else:
        print("aubionotes absent (paquet aubio-tools)")


if __name__ == "__main__":
    main()
