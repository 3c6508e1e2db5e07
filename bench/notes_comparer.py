#!/usr/bin/python3
"""bench/notes_comparer.py [--pieces 30] [--basic-pitch N | --sans-basic-pitch]
The note reader's quality on held-out pieces (30 s each, written and rendered by the
training program with the SoundFont it never trains on, some with drums): note F-measure
(onset within 50 ms, pitch exact, each note matched once) and frame F-measure, against
Debian's aubionotes and npm @spotify/basic-pitch (installed for the benchmark only into
build-bench/basic-pitch, never shipped; its CPU backend takes minutes per piece, so
--basic-pitch N gives it the first N pieces only, compared with ours on the same N). The network runs with the page's committed weights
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


def basic_pitch_pret():
    """The folder holding npm @spotify/basic-pitch, installed on first use; None when npm cannot."""
    dossier = os.path.join(RACINE, "build-bench/basic-pitch")
    if not os.path.exists(os.path.join(dossier, "node_modules/@spotify/basic-pitch/model/model.json")):
        os.makedirs(dossier, exist_ok=True)
        r = subprocess.run(["npm", "install", "--prefix", dossier, "--no-audit", "--no-fund", "--no-save",
                            "@spotify/basic-pitch@1"], capture_output=True, check=False)
        if r.returncode != 0:
            return None
    return dossier


def rapport(a, b):
    return f"{a / b:.2f}" if b > 0 else "—"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pieces", type=int, default=30)
    ap.add_argument("--graine", type=int, default=34)
    ap.add_argument("--sans-basic-pitch", action="store_true")
    ap.add_argument("--basic-pitch", type=int, default=None, help="pieces given to basic-pitch (default: all)")
    a = ap.parse_args()
    npm = None if a.sans_basic_pitch or a.basic_pitch == 0 else basic_pitch_pret()
    attendues = []
    torch.set_num_threads(2)
    modele = modele_de_la_page()
    dossier = tempfile.mkdtemp()
    nous, aubio, bp, nous_bp = Compte(), Compte(), Compte(), Compte()
    n_bp = a.pieces if a.basic_pitch is None else min(a.basic_pitch, a.pieces)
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
            if i < n_bp:
                nous_bp.ajouter(lues, vraies, pfr >= 0.5, vraies_images)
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
            if npm and i < n_bp:
                x.astype("<f4").tofile(os.path.join(dossier, f"{i}.f32"))
                attendues.append((vraies, T, vraies_images))
        if npm:
            r = subprocess.run(["node", os.path.join(RACINE, "bench/basic_pitch_notes.cjs"), npm]
                               + [os.path.join(dossier, f"{i}.f32") for i in range(n_bp)],
                               capture_output=True, text=True, check=False)
            lignes = [json.loads(l) for l in r.stdout.splitlines() if l.startswith("[")]
            if len(lignes) != n_bp:
                npm = None
            else:
                for notes_bp, (vraies, T, vraies_images) in zip(lignes, attendues):
                    bp.ajouter(notes_bp, vraies, images_des_notes(notes_bp, T), vraies_images)
    finally:
        shutil.rmtree(dossier, ignore_errors=True)
    print(f"{a.pieces} pièces de 30 s tenues à part ({os.path.basename(M.SF_EVALUATION)}, {batterie} avec batterie)")
    print(f"lecteur de notes : {nous.texte()} (but : F notes ≥ 0.80)")
    if shutil.which("aubionotes"):
        print(f"aubionotes : {aubio.texte()} ; rapport des F notes {rapport(f_mesure(*nous.n), f_mesure(*aubio.n))}")
    else:
        print("aubionotes absent (paquet aubio-tools)")
    if npm:
        print(f"@spotify/basic-pitch sur {n_bp} pièces : {bp.texte()} ; lecteur de notes sur les mêmes : "
              f"{nous_bp.texte()} ; rapport des F notes {rapport(f_mesure(*nous_bp.n), f_mesure(*bp.n))}")
    elif not a.sans_basic_pitch:
        print("@spotify/basic-pitch indisponible (npm)")


if __name__ == "__main__":
    main()
