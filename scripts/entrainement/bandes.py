"""The short-window semitone band levels in numpy, the mirror of the page's
site/src/analyse/commun/bandes.ts: FFT of 1,024 points, Hann window, hop 256, frame f
centred on sample f × 256, 98 bands, SB = ln(1 + 1,000 × mean power of the band's lines)
with a line's power (2 |X| ÷ Σ window)²."""
import numpy as np

FREQ = 22050
N = 1024
PAS = 256
FPS = FREQ / PAS
NB = 98
MIDI0 = 36


def _hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12)


_TABLE = []


def table():
    """(lines of each band, the (513, 98) matrix of mean weights)."""
    if not _TABLE:
        par_bande = [[] for _ in range(NB)]
        for k in range(1, N // 2 + 1):
            midi = 69 + 12 * np.log2(k * FREQ / N / 440)
            b = max(0, int(np.ceil(midi - MIDI0 - 0.5)))
            if b < NB:
                par_bande[b].append(k)
        M = np.zeros((N // 2 + 1, NB))
        for b, l in enumerate(par_bande):
            if not l:
                l.append(min(N // 2, max(1, int(np.floor(_hz(MIDI0 + b) * N / FREQ + 0.5)))))
            for k in l:
                M[k, b] = 1 / len(l)
        _TABLE.extend([par_bande, M])
    return _TABLE[0], _TABLE[1]


def registre(b):
    f = _hz(MIDI0 + b)
    return 0 if f < 150 else 1 if f < 600 else 2 if f < 2500 else 3


def bandes(x, a=0, b=None):
    """(T, 98) levels of frames a..b − 1 (default: all, length ÷ 256 + 1)."""
    x = np.asarray(x, dtype=np.float64)
    if b is None:
        b = len(x) // PAS + 1
    _, M = table()
    fen = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N) / N)
    g = (2 / fen.sum()) ** 2 * 1000
    pad = N
    xp = np.concatenate([np.zeros(pad), x, np.zeros(pad + N)])
    trames = np.arange(a, b)
    S = np.empty((len(trames), NB))
    for i0 in range(0, len(trames), 1024):
        tt = trames[i0:i0 + 1024]
        idx = (tt * PAS - N // 2 + pad)[:, None] + np.arange(N)[None, :]
        X = np.fft.rfft(xp[idx] * fen[None, :], axis=1)
        p = (X.real ** 2 + X.imag ** 2) * g
        S[i0:i0 + 1024] = np.log1p(p @ M)
    return S
