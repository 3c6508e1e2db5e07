"""The note reader's front end and note decoding in numpy, the mirror of the page's
site/src/analyse/commun/spectre.ts and notes.ts: the same levels to within 1e-3 dB, the
same inputs, the same notes."""
import numpy as np

FREQ = 22050
PAS = 256
FPS = FREQ / PAS  # 86.1328125 frames per second
NB = 373  # thirds of a semitone, MIDI 12 to 136
P0 = 24
NP = 76
LARGEUR = 228
DECALAGES = (-36, 0, 36, 57, 72, 84, 93, 101)
PLANCHER = 1e-7  # 20 log10 → −140 dB


def centre(b):
    return 440.0 * 2.0 ** ((12 + b / 3 - 69) / 12)


def taille_fft(f):
    if f < 110:
        return 8192
    if f < 440:
        return 4096
    if f < 1760:
        return 2048
    return 1024


def _poids(N):
    """For resolution N: its bins, and for each bin (lines, weights) over lines 0..N/2."""
    bins = [b for b in range(NB) if taille_fft(centre(b)) == N]
    res = []
    for b in bins:
        fb, fg, fd = centre(b), centre(b - 1), centre(b + 1)
        lignes, poids = [], []
        k0 = int(np.floor(fg * N / FREQ)) + 1
        for k in range(max(k0, 0), N // 2 + 1):
            f = k * FREQ / N
            if f >= fd:
                break
            if f <= fg:
                continue
            w = (f - fg) / (fb - fg) if f <= fb else (fd - f) / (fd - fb)
            lignes.append(k)
            poids.append(w)
        if lignes:
            s = sum(poids)
            poids = [w / s for w in poids]
        else:
            x = fb * N / FREQ
            k = int(np.floor(x))
            if k + 1 <= N // 2:
                lignes, poids = [k, k + 1], [1 - (x - k), x - k]
            # else: nothing below Nyquist, the bin reads the floor
        res.append((b, lignes, poids))
    return res


_TABLES = {}


def tables():
    if not _TABLES:
        for N in (8192, 4096, 2048, 1024):
            res = _poids(N)
            haut = max([max(l) for _, l, _ in res if l] + [0])
            M = np.zeros((haut + 1, len(res)))
            for j, (b, l, p) in enumerate(res):
                for k, w in zip(l, p):
                    M[k, j] = w
            fen = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N) / N)
            _TABLES[N] = ([b for b, _, _ in res], M, fen, haut)
    return _TABLES


def spectre(x, a=0, b=None, pas=1):
    """Levels in dB, (T, 373), of frames a, a + pas, … below b; frame t centred on sample t × 256."""
    x = np.asarray(x, dtype=np.float64)
    if b is None:
        b = len(x) // PAS + 1
    trames = np.arange(a, b, pas)
    S = np.empty((len(trames), NB))
    for N, (bins, M, fen, haut) in tables().items():
        ws = fen.sum()
        pad = N // 2 + N
        xp = np.concatenate([np.zeros(pad), x, np.zeros(pad)])
        for i0 in range(0, len(trames), 512):
            tt = trames[i0:i0 + 512]
            debuts = tt * PAS - N // 2 + pad
            idx = debuts[:, None] + np.arange(N)[None, :]
            cadres = xp[idx] * fen[None, :]
            mag = np.abs(np.fft.rfft(cadres, axis=1)[:, :haut + 1]) * 2 / ws
            S[i0:i0 + 512, bins] = 20 * np.log10(mag @ M + PLANCHER)
    return S


def percentile(v, p):
    v = np.sort(np.asarray(v, dtype=np.float64).ravel())
    if len(v) == 0:
        return 0.0
    x = p / 100 * (len(v) - 1)
    i = int(np.floor(x))
    j = min(i + 1, len(v) - 1)
    return float(v[i] + (v[j] - v[i]) * (x - i))


def reference(x):
    """The 99.5th percentile of the spectrum of every 16th frame."""
    return percentile(spectre(x, 0, None, 16), 99.5)


def entree(S, ref=None):
    """(T, 228, 8) inputs: levels at the 8 harmonic shifts, mapped by (v − ref + 80) / 80 in [0, 1.25]."""
    if ref is None:
        ref = percentile(S, 99.5)
    X = np.empty((S.shape[0], LARGEUR, 8), dtype=np.float32)
    for c, d in enumerate(DECALAGES):
        v = S[:, 36 + d:36 + d + LARGEUR]
        X[:, :, c] = np.clip((v - ref + 80) / 80, 0, 1.25)
    return X


def notes_de(fr, on, fps=FPS, s_on=0.35, s_fr=0.3, dmin=0.05, tenue=True, t_s=0.6, t_min=0.5):
    """Notes [start s, pitch, duration s, strength] (+ [1] for held notes), sorted by start then pitch."""
    T = fr.shape[0]
    nmin = max(2, round(dmin * fps))
    nt = max(nmin, round(t_min * fps))
    notes = []
    for p in range(fr.shape[1]):
        f, o = fr[:, p], on[:, p]
        pics = [t for t in range(T) if o[t] >= s_on and (t == 0 or o[t] >= o[t - 1]) and (t == T - 1 or o[t] > o[t + 1])]
        utilise = np.zeros(T, dtype=bool)
        for i, t in enumerate(pics):
            fin = pics[i + 1] if i + 1 < len(pics) else T
            u = t
            while u < fin and f[u] >= s_fr:
                u += 1
            n = u - t
            if n >= nmin or o[t] > 0.8:
                notes.append([t / fps, p + P0, max(n, 1) / fps, float(o[t])])
                utilise[t:u] = True
        if tenue:
            t = 0
            while t < T:
                if f[t] >= t_s and not utilise[t]:
                    u = t
                    while u < T and f[u] >= s_fr and not utilise[u]:
                        u += 1
                    if u - t >= nt:
                        notes.append([t / fps, p + P0, (u - t) / fps, float(f[t:u].mean() * 0.5), 1])
                    t = u + 1
                else:
                    t += 1
    notes.sort(key=lambda n: (n[0], n[1]))
    return notes
