#!/usr/bin/python3
"""Trains the note reader's network on pieces this program writes and renders, and writes
its weights into the page (site/src/analyse/commun/ln_poids.ts) with the closing figures
beside them. Resumable: the checkpoint (weights and optimiser state) is small enough to
commit; the rendered sound is made again from the seed.

    nice -n 10 /usr/bin/python3 scripts/entrainement/entrainer.py --epoques 40
"""
import argparse
import base64
import json
import multiprocessing
import os
import sys
import time

# The feature processes compute with numpy alone, one core each.
for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn as nn  # noqa: E402
import torch.nn.functional as F  # noqa: E402

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
import lecteur as L  # noqa: E402
import musique as M  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(ICI))
POIDS = os.path.join(RACINE, "site/src/analyse/commun/ln_poids.ts")
CHIFFRES = os.path.join(RACINE, "site/src/analyse/commun/ln_poids.json")
POINT = os.path.join(ICI, "point_ln.pt")
CACHE = os.path.join(RACINE, "build/entrainement")
VERSION_DONNEES = 2  # change when the pieces or the features change

NOMS = ("c1", "c2", "c3", "c4", "c5", "fr", "on")


class Lecteur(nn.Module):
    """The note reader: (B, T, 228, 8) inputs → logits (B, T, 76) of sounding and of starting."""

    def __init__(self):
        super().__init__()
        self.c1 = nn.Conv2d(8, 16, (3, 3), padding=(1, 1))
        self.c2 = nn.Conv2d(16, 16, (3, 3), stride=(1, 3), padding=(1, 1))
        self.c3 = nn.Conv2d(16, 16, (5, 3), padding=(2, 1))
        self.c4 = nn.Conv2d(16, 16, (1, 13), padding=(0, 6))
        self.c5 = nn.Conv2d(16, 16, (5, 3), padding=(4, 1), dilation=(2, 1))
        self.fr = nn.Conv2d(16, 1, (3, 1), padding=(1, 0))
        self.on = nn.Conv2d(32, 1, (3, 1), padding=(1, 0))

    def forward(self, x):
        x = x.permute(0, 3, 1, 2)
        h1 = F.relu(self.c1(x))
        h2 = F.relu(self.c2(h1))
        h3 = F.relu(self.c3(h2))
        h4 = F.relu(self.c4(h3))
        h5 = F.relu(self.c5(h4))
        return self.fr(h5)[:, 0], self.on(torch.cat([h5, h2], 1))[:, 0]


def ln_p(modele):
    """The weights as the page reads them: name → [shape (time, frequency, in, out), base64 of LE f32]."""
    p = {}
    for n in NOMS:
        c = getattr(modele, n)
        w = c.weight.detach().permute(2, 3, 1, 0).contiguous().numpy().astype("<f4")
        b = c.bias.detach().numpy().astype("<f4")
        p[n + "w"] = [list(w.shape), base64.b64encode(w.tobytes()).decode()]
        p[n + "b"] = [list(b.shape), base64.b64encode(b.tobytes()).decode()]
    return p


def ecrire_poids(modele, chiffres):
    p = ln_p(modele)
    assert sum(int(np.prod(v[0])) for v in p.values()) == 14690
    lignes = ["// Weights of the note reader, written by scripts/entrainement/entrainer.py; do not edit.",
              "// name → [shape (time, frequency, input channel, output channel), base64 of little-endian f32].",
              "import type { PoidsLn } from './reseau.ts';", "",
              "export const LN_P: PoidsLn = {"]
    for n, (forme, texte) in p.items():
        lignes.append(f"  {n}: [{json.dumps(forme)}, '{texte}'],")
    lignes.append("};")
    with open(POIDS + ".tmp", "w") as f:
        f.write("\n".join(lignes) + "\n")
    os.replace(POIDS + ".tmp", POIDS)
    with open(CHIFFRES + ".tmp", "w") as f:
        json.dump(chiffres, f, indent=2)
        f.write("\n")
    os.replace(CHIFFRES + ".tmp", CHIFFRES)


def preparer(args):
    """The features and labels of one piece, kept in the cache."""
    graine, duree, evaluation = args
    chemin = os.path.join(CACHE, f"v{VERSION_DONNEES}-{'e' if evaluation else 'a'}{graine}.npz")
    if os.path.exists(chemin):
        try:
            d = np.load(chemin, allow_pickle=False)
            return chemin if "S" in d else None
        except Exception:
            pass
    x, notes, fr, on = M.piece(graine, duree, evaluation, os.path.join(CACHE, f"rendu-{os.getpid()}"))
    S = L.spectre(x)
    ref = L.percentile(S[::16], 99.5)
    notes = np.array([[d, f, p] for (d, f, p, _, _) in notes], dtype=np.float64).reshape(-1, 3)
    np.savez(chemin + ".tmp.npz", S=S.astype(np.float16), fr=fr.astype(np.uint8), on=on.astype(np.uint8),
             ref=np.array(ref), notes=notes)
    os.replace(chemin + ".tmp.npz", chemin)
    return chemin


def charger(taches, coeurs):
    os.makedirs(CACHE, exist_ok=True)
    with multiprocessing.get_context("fork").Pool(coeurs) as pool:
        chemins = pool.map(preparer, taches, chunksize=4)
    pieces = []
    for c in chemins:
        d = np.load(c)
        p = {k: d[k] for k in d.files}
        p["on"] = M.attaques(p["notes"], p["S"].shape[0]).astype(np.uint8)
        pieces.append(p)
    return pieces


def entree_torch(S, ref):
    """entree() on a (B, T, 373) tensor of levels with one reference per row."""
    idx = torch.tensor([[36 + d + f for d in L.DECALAGES] for f in range(L.LARGEUR)])  # (228, 8)
    v = S[:, :, idx]  # (B, T, 228, 8)
    return ((v - ref[:, None, None, None] + 80) / 80).clamp(0, 1.25)


# From this epoch on (the second phase): timbre augmentation, a lighter onset weight and a
# restarted learning rate. The first phase's pieces, seen through three SoundFonts only, left
# the network's onsets over-confident (the held-out F-measure peaked at onset thresholds of
# 0.5 to 0.6, above the 0.35 the page reads them with) and many octave confusions on the
# held-out SoundFont's timbres.
PHASE2 = 29


def timbre(rng):
    """A smooth random colouring of the spectrum (dB per bin): a tilt of up to ±4 dB per
    octave and three bumps of up to ±6 dB, as another instrument, room or microphone would."""
    b = np.arange(L.NB, dtype=np.float32)
    c = (b - L.NB / 2) / 36.0
    v = float(rng.uniform(-4, 4)) * c
    for _ in range(3):
        m, w, a = rng.uniform(0, L.NB), rng.uniform(12, 48), rng.uniform(-6, 6)
        v = v + a * np.exp(-0.5 * ((b - m) / w) ** 2)
    return v.astype(np.float32)


def lot(pieces, rng, B, T, augmenter=False):
    S, fr, on, refs = [], [], [], []
    for _ in range(B):
        p = pieces[int(rng.integers(len(pieces)))]
        n = p["S"].shape[0]
        a = int(rng.integers(-20, max(1, n - T + 20)))
        s = np.full((T, L.NB), -140.0, dtype=np.float32)
        f = np.zeros((T, L.NP), dtype=np.float32)
        o = np.zeros((T, L.NP), dtype=np.float32)
        i0, i1 = max(a, 0), min(a + T, n)
        s[i0 - a:i1 - a] = p["S"][i0:i1]
        f[i0 - a:i1 - a] = p["fr"][i0:i1]
        o[i0 - a:i1 - a] = p["on"][i0:i1]
        if augmenter and rng.random() < 0.8:
            # Bins at the floor (no FFT line, or silence) stay there.
            s = np.where(s > -139.0, s + timbre(rng)[None, :], s)
        S.append(s)
        fr.append(f)
        on.append(o)
        refs.append(float(p["ref"]) + float(rng.uniform(-4, 4)))
    return (torch.from_numpy(np.stack(S)), torch.tensor(refs, dtype=torch.float32),
            torch.from_numpy(np.stack(fr)), torch.from_numpy(np.stack(on)))


def pertes(modele, S, ref, fr, on, bord=9, poids_on=5.0):
    lf, lo = modele(entree_torch(S, ref))
    lf, lo, fr, on = (z[:, bord:z.shape[1] - bord] for z in (lf, lo, fr, on))
    pf = F.binary_cross_entropy_with_logits(lf, fr)
    po = F.binary_cross_entropy_with_logits(lo, on, pos_weight=torch.tensor(poids_on))
    return pf, po


def mesure_notes(predites, vraies, tol=0.05):
    """Note precision, recall, F: onset within tol, pitch exact, each note matched once."""
    paires = []
    for i, a in enumerate(predites):
        for j, b in enumerate(vraies):
            if a[1] == b[2] and abs(a[0] - b[0]) <= tol:
                paires.append((abs(a[0] - b[0]), i, j))
    paires.sort()
    pris_a, pris_b, n = set(), set(), 0
    for _, i, j in paires:
        if i not in pris_a and j not in pris_b:
            pris_a.add(i)
            pris_b.add(j)
            n += 1
    return n, len(predites), len(vraies)


def f_mesure(vp, np_, nv):
    p = vp / np_ if np_ else 0.0
    r = vp / nv if nv else 0.0
    return 2 * p * r / (p + r) if p + r else 0.0


def evaluer(modele, pieces):
    modele.eval()
    perte, vp, npred, nvraies = 0.0, 0, 0, 0
    fvp, fnp, fnv = 0, 0, 0
    with torch.no_grad():
        for p in pieces:
            S = torch.from_numpy(p["S"].astype(np.float32))[None]
            ref = torch.tensor([float(p["ref"])])
            fr = torch.from_numpy(p["fr"].astype(np.float32))[None]
            on = torch.from_numpy(p["on"].astype(np.float32))[None]
            pf, po = pertes(modele, S, ref, fr, on, bord=0)
            perte += float(pf + po)
            lf, lo = modele(entree_torch(S, ref))
            pfr, pon = torch.sigmoid(lf[0]).numpy(), torch.sigmoid(lo[0]).numpy()
            notes = L.notes_de(pfr, pon)
            a, b, c = mesure_notes(notes, p["notes"].tolist())
            vp, npred, nvraies = vp + a, npred + b, nvraies + c
            vrai = p["fr"] > 0
            pred = pfr >= 0.5
            fvp += int((vrai & pred).sum())
            fnp += int(pred.sum())
            fnv += int(vrai.sum())
    modele.train()
    return {"perte": perte / len(pieces), "f_notes": f_mesure(vp, npred, nvraies),
            "precision_notes": vp / npred if npred else 0.0, "rappel_notes": vp / nvraies if nvraies else 0.0,
            "f_images": f_mesure(fvp, fnp, fnv)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--graine", type=int, default=34)
    ap.add_argument("--epoques", type=int, default=40)
    ap.add_argument("--pieces", type=int, default=360, help="training pieces of 20 s")
    ap.add_argument("--evaluation", type=int, default=30, help="held-out pieces of 30 s")
    ap.add_argument("--coeurs", type=int, default=2)
    ap.add_argument("--neuf", action="store_true", help="start again instead of resuming the checkpoint")
    a = ap.parse_args()
    torch.set_num_threads(a.coeurs)
    torch.manual_seed(a.graine)
    t0 = time.time()
    entrainement = charger([(a.graine * 100000 + i, 20.0, False) for i in range(a.pieces)], a.coeurs)
    evaluation = charger([(10_000_000 + a.graine * 1000 + i, 30.0, True) for i in range(a.evaluation)], a.coeurs)
    print(f"données prêtes en {time.time() - t0:.0f} s : {len(entrainement)} pièces, {len(evaluation)} tenues à part",
          flush=True)
    modele = Lecteur()
    opt = torch.optim.Adam(modele.parameters(), lr=2e-3)
    epoque = 0
    historique = []
    if os.path.exists(POINT) and not a.neuf:
        point = torch.load(POINT)
        if point.get("graine") == a.graine:
            modele.load_state_dict(point["modele"])
            opt.load_state_dict(point["opt"])
            epoque = point["epoque"]
            historique = point.get("historique", [])
            print(f"reprise après l'époque {epoque}", flush=True)
    B, T = 12, 192
    images = sum(p["S"].shape[0] for p in entrainement)
    pas_par_epoque = max(1, images // (B * (T - 18)))
    while epoque < a.epoques:
        rng = np.random.default_rng([a.graine, epoque])
        torch.manual_seed(a.graine * 1000 + epoque)
        phase2 = epoque >= PHASE2
        for g in opt.param_groups:
            g["lr"] = max(1e-4, 8e-4 * 0.85 ** (epoque - PHASE2)) if phase2 else max(1e-4, 2e-3 * 0.92 ** epoque)
        t = time.time()
        somme = 0.0
        for _ in range(pas_par_epoque):
            S, ref, fr, on = lot(entrainement, rng, B, T, augmenter=phase2)
            pf, po = pertes(modele, S, ref, fr, on, poids_on=3.0 if phase2 else 5.0)
            perte = pf + po
            opt.zero_grad()
            perte.backward()
            opt.step()
            somme += float(perte)
        epoque += 1
        chiffres = evaluer(modele, evaluation)
        chiffres.update({"epoque": epoque, "perte_entrainement": somme / pas_par_epoque, "graine": a.graine,
                         "pieces": a.pieces, "evaluation": a.evaluation})
        historique.append(chiffres)
        print(f"époque {epoque} : perte {chiffres['perte_entrainement']:.4f}, tenue à part {chiffres['perte']:.4f}, "
              f"F notes {chiffres['f_notes']:.3f} (précision {chiffres['precision_notes']:.3f}, rappel "
              f"{chiffres['rappel_notes']:.3f}), F images {chiffres['f_images']:.3f} ({time.time() - t:.0f} s)",
              flush=True)
        # The page's weights and their figures are those of the best epoch on the held-out
        # note F-measure; the checkpoint is always the last epoch's, to resume from.
        if chiffres["f_notes"] >= max(h["f_notes"] for h in historique):
            ecrire_poids(modele, {**chiffres, "soundfont_evaluation": os.path.basename(M.SF_EVALUATION)})
        torch.save({"modele": modele.state_dict(), "opt": opt.state_dict(), "epoque": epoque, "graine": a.graine,
                    "historique": historique}, POINT + ".tmp")
        os.replace(POINT + ".tmp", POINT)


if __name__ == "__main__":
    main()
