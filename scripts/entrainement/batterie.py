#!/usr/bin/python3
"""Trains the drum-hit network on drum tracks this program writes and renders: patterns of
kick, snare and clap, hi-hat and cymbals (and toms) played by the General MIDI kits of
several SoundFonts, mixed with bass lines, other instruments and reversed kicks, labelled
from the MIDI. Inputs are the short-window band levels (bandes.py) of the sound × 256 less
the piece's median of each band. Writes the weights into the page (site/src/analyse/batterie/commun/sg_poids.ts)
with the closing figures beside them. Resumable from its small checkpoint; the rendered
sound is made again from the seed into build/entrainement-batterie/.

    nice -n 10 /usr/bin/python3 scripts/entrainement/batterie.py --epoques 40
"""
import argparse
import base64
import json
import multiprocessing
import os
import sys
import time

for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn as nn  # noqa: E402
import torch.nn.functional as F  # noqa: E402

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
import bandes as B  # noqa: E402
import musique as M  # noqa: E402

RACINE = os.path.dirname(os.path.dirname(ICI))
POIDS = os.path.join(RACINE, "site/src/analyse/batterie/commun/sg_poids.ts")
CHIFFRES = os.path.join(RACINE, "site/src/analyse/batterie/commun/sg_poids.json")
POINT = os.path.join(ICI, "point_sg.pt")
CACHE = os.path.join(RACINE, "build/entrainement-batterie")
VERSION_DONNEES = 1  # change when the pieces or the features change
# The sound's scale before the band levels, as the page's drum analysis and whole-track
# analysis read them (the sound × Σ window ÷ 2, i.e. on the FFT's own power |X|²): the cache
# holds the levels of the sound as rendered, converted exactly to this scale on loading.
ECHELLE = 256.0

KITS = (0, 8, 16, 24, 25, 32, 40)  # present in every SoundFont used
KICKS = (35, 36)
SNARES = (38, 40, 39, 39, 37)  # snares, claps, side stick
CHARLES = (42, 42, 44, 46, 51, 53, 59, 49, 57, 52, 55)  # hi-hats, rides, crashes, china, splash
TOMS = (41, 43, 45, 47, 48, 50)
AVANCE = 0.025  # the network marks a hit this long before the sound's attack
NOMS = ("w1", "w2", "w3", "w4", "w5")


def classe(p):
    if p in KICKS:
        return 0
    if p in (37, 38, 39, 40):
        return 1
    if p in (42, 44, 46, 49, 51, 52, 53, 55, 57, 59):
        return 2
    return -1


def composer(rng, duree):
    """Drum hits (t, pitch, velocity), bass notes, and hits to be played reversed."""
    tempo = float(rng.uniform(70, 180))
    pas = 60 / tempo / 4
    if rng.random() < 0.15:
        pas = 60 / tempo / 3  # triplet feel
    swing = float(rng.uniform(0, 0.3)) * pas if rng.random() < 0.3 else 0.0
    coups, basse = [], []
    avec_batterie = rng.random() < 0.85
    motif = None
    t, i = float(rng.uniform(0, 0.3)), 0
    silence_jusqua = -1.0
    while t < duree - 0.2:
        if i % 16 == 0:
            if motif is None or rng.random() < 0.3:
                style = int(rng.integers(4))
                k = rng.random(16) < rng.uniform(0.1, 0.4)
                k[0] = True
                if style == 0:
                    k[::4] = True  # four on the floor
                s = np.zeros(16, bool)
                s[[4, 12]] = True
                s |= rng.random(16) < rng.uniform(0, 0.15)
                h = rng.random(16) < rng.uniform(0.3, 1.0)
                if style == 1:
                    h[::2] = True
                motif = (k, s, h, int(rng.choice(CHARLES[:6])))
            if rng.random() < 0.08:
                silence_jusqua = t + 16 * pas
        tt = t + (swing if i % 2 else 0.0)
        k, s, h, ch = motif
        j = i % 16
        if avec_batterie and tt >= silence_jusqua:
            if k[j]:
                coups.append((tt, int(rng.choice(KICKS)), int(np.clip(rng.normal(100, 15), 40, 127))))
            if s[j]:
                coups.append((tt, int(rng.choice(SNARES)), int(np.clip(rng.normal(95, 20), 30, 127))))
            if h[j]:
                coups.append((tt, ch if rng.random() < 0.85 else int(rng.choice(CHARLES)),
                              int(np.clip(rng.normal(75, 20), 20, 127))))
            if j == 0 and rng.random() < 0.15:
                coups.append((tt, int(rng.choice((49, 57, 52, 55))), 110))
            if j >= 12 and rng.random() < 0.06:
                coups.append((tt, int(rng.choice(TOMS)), int(np.clip(rng.normal(95, 15), 40, 127))))
        t += pas
        i += 1
    # A bass line: on kicks (a bass note struck with a kick) or between them.
    if rng.random() < 0.8:
        racine = int(rng.integers(28, 45))
        t = float(rng.uniform(0, 0.2))
        sur_kick = rng.uniform(0.2, 0.9)
        kicks = [c[0] for c in coups if c[1] in KICKS]
        while t < duree - 0.2:
            suivants = [u for u in kicks if u >= t - 1e-6]
            if suivants and rng.random() < sur_kick:
                t = suivants[0]
                if t >= duree - 0.2:
                    break
            d = pas * float(rng.choice([1, 2, 2, 3, 4, 6, 8]))
            p = racine + int(rng.choice([0, 0, 0, 3, 5, 7, 7, 10, 12]))
            basse.append((t, min(duree, t + d * rng.uniform(0.4, 1.0)), p, int(np.clip(rng.normal(95, 15), 50, 127)), 0))
            t += d
    inverses = []
    if rng.random() < 0.45:
        t = float(rng.uniform(0.2, 2))
        while t < duree - 0.5:
            inverses.append((t, int(rng.choice(KICKS + (KICKS[1], 49, 57))), int(rng.integers(70, 127))))
            t += float(rng.uniform(0.8, 4))
    return coups, basse, inverses


def rendre_coups(rng, coups, kit, sf, dossier, nom, n):
    midi = os.path.join(dossier, nom + ".mid")
    M.ecrire_midi(midi, [(c[0], c[0] + 0.1, c[1], c[2], 9) for c in coups], {9: kit}, [])
    x = M.rendre(rng, midi, sf, dossier, nom, n)
    os.remove(midi)
    return x


def piece(graine, duree, evaluation, dossier):
    """Mono sound at 22,050 Hz and the true hits (onset s, class, pitch) of the piece."""
    rng = np.random.default_rng(graine)
    os.makedirs(dossier, exist_ok=True)
    n = int(duree * B.FREQ)

    def police():
        return M.SF_EVALUATION if evaluation else M.SF_ENTRAINEMENT[int(rng.integers(3))]

    coups, basse, inverses = composer(rng, duree)
    kit = int(rng.choice(KITS))
    x = np.zeros(n, np.float32)
    if coups:
        x += rendre_coups(rng, coups, kit, police(), dossier, f"{graine}-b", n) * float(rng.uniform(0.5, 1.3))
    if basse:
        midi = os.path.join(dossier, f"{graine}-l.mid")
        M.ecrire_midi(midi, basse, {0: int(rng.choice(M.BASSES))}, [])
        x += M.rendre(rng, midi, police(), dossier, f"{graine}-l", n) * float(rng.uniform(0.3, 1.5))
        os.remove(midi)
    if rng.random() < 0.7:
        notes, programmes, _ = M.composer(rng, duree, False)
        midi = os.path.join(dossier, f"{graine}-m.mid")
        M.ecrire_midi(midi, notes, programmes, [])
        x += M.rendre(rng, midi, police(), dossier, f"{graine}-m", n) * float(rng.uniform(0.2, 1.2))
        os.remove(midi)
    if inverses:
        y = rendre_coups(rng, inverses, kit, police(), dossier, f"{graine}-i", n)
        x += y[::-1] * float(rng.uniform(0.5, 1.5))
    # Peak level between −24 and 0 dB of full scale: the band levels are not scale-free.
    x *= float(10 ** (rng.uniform(-24, 0) / 20)) / max(1e-6, float(np.abs(x).max()))
    vrais = sorted((M.tick(t) / 960 + M.RETARD, classe(p), p) for (t, p, _) in coups)
    return x.astype(np.float32), vrais, basse


def etiquettes(vrais, T):
    """(T, 3): kick, snare or clap, hi-hat or cymbal, on the two frames bracketing onset − AVANCE."""
    y = np.zeros((T, 3), np.float32)
    for (t, c, _) in vrais:
        if c < 0:
            continue
        a = int(np.floor((t - AVANCE) * B.FPS))
        y[max(a, 0):max(0, min(a + 2, T)), c] = 1
    return y


class Batterie(nn.Module):
    """(Bt, T, 98) band levels less their medians → logits (Bt, T, 3)."""

    def __init__(self):
        super().__init__()
        self.w1 = nn.Conv2d(1, 8, 3, padding=1)
        self.w2 = nn.Conv2d(8, 16, 3, padding=1)
        self.w3 = nn.Conv2d(16, 32, 3, padding=1)
        self.w4 = nn.Conv1d(160, 64, 9, padding=4)
        self.w5 = nn.Conv1d(64, 3, 1)

    def forward(self, x):
        h = x[:, None]  # (Bt, 1, T, 98)
        h = F.max_pool2d(F.relu(self.w1(h)), (1, 2))  # 49
        h = F.max_pool2d(F.relu(self.w2(h)), (1, 3))  # 16
        h = F.max_pool2d(F.relu(self.w3(h)), (1, 3))  # 5
        Bt, C, T, Nb = h.shape
        h = h.permute(0, 3, 1, 2).reshape(Bt, Nb * C, T)  # value band × 32 + channel
        h = F.relu(self.w4(h))
        return self.w5(h).permute(0, 2, 1)


def sg_w(m):
    """The weights as the page reads them: name → [shape, base64 of LE f32]; convolutions
    as (time, band, in, out), w4 as (time, in, out), w5 as (1, in, out)."""
    p = {}
    for n in NOMS:
        c = getattr(m, n)
        w = c.weight.detach()
        w = w.permute(2, 3, 1, 0) if w.dim() == 4 else w.permute(2, 1, 0)
        w = w.contiguous().numpy().astype("<f4")
        b = c.bias.detach().numpy().astype("<f4")
        p[n] = [list(w.shape), base64.b64encode(w.tobytes()).decode()]
        p["b" + n[1:]] = [list(b.shape), base64.b64encode(b.tobytes()).decode()]
    return p


def ecrire_poids(m, chiffres):
    p = sg_w(m)
    assert sum(int(np.prod(v[0])) for v in p.values()) == 98307
    os.makedirs(os.path.dirname(POIDS), exist_ok=True)
    lignes = ["// Weights of the drum-hit network, written by scripts/entrainement/batterie.py; do not edit.",
              "// name → [shape, base64 of little-endian f32].",
              "import type { PoidsSg } from './reseau_sg.ts';", "",
              "export const SGW_CNN_W: PoidsSg = {"]
    for n in ("w1", "b1", "w2", "b2", "w3", "b3", "w4", "b4", "w5", "b5"):
        forme, texte = p[n]
        lignes.append(f"  {n}: [{json.dumps(forme)}, '{texte}'],")
    lignes.append("};")
    with open(POIDS + ".tmp", "w") as f:
        f.write("\n".join(lignes) + "\n")
    os.replace(POIDS + ".tmp", POIDS)
    with open(CHIFFRES + ".tmp", "w") as f:
        json.dump(chiffres, f, indent=2)
        f.write("\n")
    os.replace(CHIFFRES + ".tmp", CHIFFRES)
    # The page's test of its forward pass compares it with torch's on these very weights.
    import fixtures_batterie
    fixtures_batterie.ecrire_passe(m)


def preparer(args):
    graine, duree, evaluation = args
    chemin = os.path.join(CACHE, f"v{VERSION_DONNEES}-{'e' if evaluation else 'a'}{graine}.npz")
    if os.path.exists(chemin):
        try:
            d = np.load(chemin, allow_pickle=False)
            return chemin if "S" in d else None
        except Exception:
            pass
    x, vrais, _ = piece(graine, duree, evaluation, os.path.join(CACHE, f"rendu-{os.getpid()}"))
    S = B.bandes(x)
    v = np.array([[t, c, p] for (t, c, p) in vrais], dtype=np.float64).reshape(-1, 3)
    np.savez(chemin + ".tmp.npz", S=S.astype(np.float32), vrais=v)
    os.replace(chemin + ".tmp.npz", chemin)
    return chemin


def charger(taches, coeurs):
    os.makedirs(CACHE, exist_ok=True)
    with multiprocessing.get_context("fork").Pool(coeurs) as pool:
        chemins = pool.map(preparer, taches, chunksize=4)
    pieces = []
    for c in chemins:
        d = np.load(c)
        S = d["S"].astype(np.float64)
        if ECHELLE != 1.0:
            S = np.log1p(ECHELLE ** 2 * np.expm1(S))
        X = (S - np.median(S, axis=0, keepdims=True)).astype(np.float32)
        vrais = [tuple(r) for r in d["vrais"].tolist()]
        pieces.append({"X": X, "y": etiquettes([(t, int(c), int(p)) for t, c, p in vrais], S.shape[0]),
                       "vrais": vrais})
    return pieces


def lot(pieces, rng, Bt, T):
    X = np.zeros((Bt, T, B.NB), np.float32)
    y = np.zeros((Bt, T, 3), np.float32)
    for i in range(Bt):
        p = pieces[int(rng.integers(len(pieces)))]
        n = p["X"].shape[0]
        a = int(rng.integers(-20, max(1, n - T + 20)))
        i0, i1 = max(a, 0), min(a + T, n)
        X[i, i0 - a:i1 - a] = p["X"][i0:i1] + float(rng.normal(0, 0.3))  # median jitter
        y[i, i0 - a:i1 - a] = p["y"][i0:i1]
    return torch.from_numpy(X), torch.from_numpy(y)


POIDS_POS = torch.tensor([4.0, 4.0, 3.0])


def perte(m, X, y, bord=9):
    z = m(X)[:, bord:X.shape[1] - bord]
    return F.binary_cross_entropy_with_logits(z, y[:, bord:y.shape[1] - bord], pos_weight=POIDS_POS)


def pics(p, seuil=0.3, ecart=4):
    """Frames of the peaks of one probability curve at least `seuil`, `ecart` frames apart
    (a higher peak within `ecart` frames replaces the previous)."""
    r = []
    for f in range(1, len(p) - 1):
        if p[f] >= seuil and p[f] >= p[f - 1] and p[f] > p[f + 1]:
            if r and f - r[-1] < ecart:
                if p[f] > p[r[-1]]:
                    r[-1] = f
            else:
                r.append(f)
    return r


def apparier(a, b, tol):
    """Matches of sorted times a with sorted times b within tol, each used once."""
    paires = sorted((abs(x - y), i, j) for i, x in enumerate(a) for j, y in enumerate(b) if abs(x - y) <= tol)
    pa, pb, n = set(), set(), 0
    for _, i, j in paires:
        if i not in pa and j not in pb:
            pa.add(i)
            pb.add(j)
            n += 1
    return n


def f_mesure(n, npred, nvrai):
    p = n / npred if npred else 0.0
    r = n / nvrai if nvrai else 0.0
    return 2 * p * r / (p + r) if p + r else 0.0


def evaluer(m, pieces):
    m.eval()
    tot, res = 0.0, np.zeros((3, 3))
    with torch.no_grad():
        for p in pieces:
            X = torch.from_numpy(p["X"])[None]
            tot += float(perte(m, X, torch.from_numpy(p["y"])[None], bord=0))
            q = torch.sigmoid(m(X)[0]).numpy()
            for c in range(3):
                predits = [f / B.FPS + AVANCE for f in pics(q[:, c])]
                vrais = [t for (t, k, _) in p["vrais"] if int(k) == c]
                res[c] += (apparier(predits, vrais, 0.03), len(predits), len(vrais))
    m.train()
    f = [f_mesure(*res[c]) for c in range(3)]
    return {"perte": tot / len(pieces), "f_kick": f[0], "f_caisse": f[1], "f_cymbales": f[2],
            "precision_kick": res[0, 0] / max(1, res[0, 1]), "rappel_kick": res[0, 0] / max(1, res[0, 2])}


def main():
    global ECHELLE, POIDS, CHIFFRES, POINT
    ap = argparse.ArgumentParser()
    ap.add_argument("--graine", type=int, default=35)
    ap.add_argument("--epoques", type=int, default=30)
    ap.add_argument("--pieces", type=int, default=320, help="training pieces of 15 s")
    ap.add_argument("--evaluation", type=int, default=24, help="held-out pieces of 20 s")
    ap.add_argument("--coeurs", type=int, default=2)
    ap.add_argument("--neuf", action="store_true", help="start again instead of resuming the checkpoint")
    ap.add_argument("--echelle", type=float, default=ECHELLE, help="scale of the sound before its band levels")
    ap.add_argument("--suffixe", default="", help="written files get this suffix (a trial beside the committed ones)")
    a = ap.parse_args()
    ECHELLE = a.echelle
    if a.suffixe:
        POIDS, CHIFFRES, POINT = (c + "." + a.suffixe for c in (POIDS, CHIFFRES, POINT))
        import fixtures_batterie
        fixtures_batterie.PASSE += "." + a.suffixe
    torch.set_num_threads(a.coeurs)
    torch.manual_seed(a.graine)
    t0 = time.time()
    entrainement = charger([(a.graine * 100000 + i, 15.0, False) for i in range(a.pieces)], a.coeurs)
    evaluation = charger([(20_000_000 + a.graine * 1000 + i, 20.0, True) for i in range(a.evaluation)], a.coeurs)
    print(f"données prêtes en {time.time() - t0:.0f} s : {len(entrainement)} pièces, {len(evaluation)} tenues à part",
          flush=True)
    m = Batterie()
    opt = torch.optim.Adam(m.parameters(), lr=2e-3)
    epoque, historique = 0, []
    if os.path.exists(POINT) and not a.neuf:
        point = torch.load(POINT)
        if point.get("graine") == a.graine:
            m.load_state_dict(point["modele"])
            if "opt" in point:
                opt.load_state_dict(point["opt"])
            epoque = point["epoque"]
            historique = point.get("historique", [])
            print(f"reprise après l'époque {epoque}", flush=True)
    Bt, T = 16, 256
    images = sum(p["X"].shape[0] for p in entrainement)
    pas_par_epoque = max(1, images // (Bt * (T - 18)))
    while epoque < a.epoques:
        rng = np.random.default_rng([a.graine, epoque])
        torch.manual_seed(a.graine * 1000 + epoque)
        for g in opt.param_groups:
            g["lr"] = max(1e-4, 2e-3 * 0.9 ** epoque)
        t = time.time()
        somme = 0.0
        for _ in range(pas_par_epoque):
            X, y = lot(entrainement, rng, Bt, T)
            pe = perte(m, X, y)
            opt.zero_grad()
            pe.backward()
            opt.step()
            somme += float(pe)
        epoque += 1
        ch = evaluer(m, evaluation)
        ch.update({"epoque": epoque, "perte_entrainement": somme / pas_par_epoque, "graine": a.graine,
                   "pieces": a.pieces, "evaluation": a.evaluation,
                   "soundfont_evaluation": os.path.basename(M.SF_EVALUATION)})
        historique.append(ch)
        print(f"époque {epoque} : perte {ch['perte_entrainement']:.4f}, tenue à part {ch['perte']:.4f}, F kick "
              f"{ch['f_kick']:.3f} (précision {ch['precision_kick']:.3f}, rappel {ch['rappel_kick']:.3f}), F caisse "
              f"{ch['f_caisse']:.3f}, F cymbales {ch['f_cymbales']:.3f} ({time.time() - t:.0f} s)", flush=True)
        ecrire_poids(m, ch)
        # The checkpoint: the weights, and the optimiser's moments in half precision (about 0.8 MB).
        etat = opt.state_dict()  # its tensors are the optimiser's own: copied, not changed
        etat = {"param_groups": etat["param_groups"],
                "state": {i: {k: (v.half() if k in ("exp_avg", "exp_avg_sq") else v.clone()) for k, v in s.items()}
                          for i, s in etat["state"].items()}}
        torch.save({"modele": m.state_dict(), "opt": etat, "epoque": epoque,
                    "graine": a.graine, "historique": historique}, POINT + ".tmp")
        os.replace(POINT + ".tmp", POINT)


if __name__ == "__main__":
    main()
