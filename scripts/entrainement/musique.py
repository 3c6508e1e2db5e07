"""Pieces written as MIDI by the program itself (chords, melodies, arpeggios, bass lines,
several instruments, velocities, overlapping notes, drums under them), rendered with
FluidSynth, and their labels per frame and semitone. Everything follows from a seed."""
import os
import subprocess
import wave

import numpy as np

import lecteur as L

SF_ENTRAINEMENT = (
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",
)
SF_EVALUATION = "/usr/share/sounds/sf3/MuseScore_General.sf3"

# General MIDI programs by family; pianos come more often.
PIANOS = [0, 1, 2, 3, 4, 5, 6, 7]
MELODIQUES = PIANOS * 3 + [8, 11, 12, 13, 16, 17, 19, 21, 22, 24, 25, 26, 27, 40, 41, 42, 48, 49, 52, 56, 57, 60, 61,
                           64, 65, 66, 68, 69, 70, 71, 72, 73, 74, 75, 79, 80, 81, 82, 87, 88, 89, 90, 91, 104, 105, 108]
BASSES = [32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 0, 1, 2]
ACCORDS = [(0, 4, 7), (0, 3, 7), (0, 4, 7, 11), (0, 3, 7, 10), (0, 4, 7, 10), (0, 5, 7), (0, 3, 6), (0, 4, 8),
           (0, 2, 7), (0, 4, 7, 14), (0, 7, 12, 16)]
GAMMES = [(0, 2, 4, 5, 7, 9, 11), (0, 2, 3, 5, 7, 8, 10), (0, 2, 3, 5, 7, 9, 10), (0, 2, 4, 7, 9), (0, 3, 5, 7, 10)]
DIVISION = 480  # ticks per quarter at 120 bpm: 960 ticks per second


def tick(t):
    return int(round(t * 960))


def ecrire_midi(chemin, notes, programmes, batterie):
    """notes: (start s, end s, pitch, velocity, channel). One track, tempo 120 bpm."""
    ev = []
    for ca, prog in programmes.items():
        ev.append((0, 0, bytes([0xC0 | ca, prog])))
        ev.append((0, 0, bytes([0xB0 | ca, 7, 110])))
    for (d, f, p, v, ca) in notes:
        ev.append((tick(d), 2, bytes([0x90 | ca, p, v])))
        ev.append((tick(f), 1, bytes([0x80 | ca, p, 0])))
    for (d, p, v) in batterie:
        ev.append((tick(d), 2, bytes([0x99, p, v])))
        ev.append((tick(d + 0.1), 1, bytes([0x89, p, 0])))
    ev.sort(key=lambda e: (e[0], e[1]))
    piste = bytearray()
    avant = 0
    for (t, _, m) in ev:
        delta = t - avant
        avant = t
        vlq = [delta & 0x7F]
        delta >>= 7
        while delta:
            vlq.append(0x80 | (delta & 0x7F))
            delta >>= 7
        piste += bytes(reversed(vlq)) + m
    piste += b"\x00\xFF\x2F\x00"
    with open(chemin, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                + DIVISION.to_bytes(2, "big"))
        f.write(b"MTrk" + len(piste).to_bytes(4, "big") + bytes(piste))


def composer(rng, duree, avec_batterie):
    """One piece: (notes, programs, drum hits)."""
    notes, programmes, batterie = [], {}, []
    tonique = int(rng.integers(0, 12))
    gamme = GAMMES[int(rng.integers(len(GAMMES)))]
    tempo = float(rng.uniform(60, 170))
    temps = 60 / tempo
    canal = 0

    def nouveau(prog):
        nonlocal canal
        c = canal
        canal += 1
        if canal == 9:
            canal += 1
        programmes[c] = prog
        return c

    def vel(base):
        return int(np.clip(rng.normal(base, 15), 20, 127))

    degres = [int(rng.integers(7)) for _ in range(64)]
    parties = rng.permutation(["accords", "melodie", "basse", "arpege", "libre"])[: int(rng.integers(1, 5))]
    if rng.random() < 0.25:
        parties = ["piano_seul"]
    for partie in parties:
        if partie == "piano_seul":
            ca = nouveau(int(rng.choice(PIANOS)))
            t = 0.0
            base_v = rng.uniform(50, 100)
            while t < duree:
                d = temps * float(rng.choice([0.25, 0.5, 0.5, 1, 1, 2]))
                k = int(rng.integers(1, 5))
                for _ in range(k):
                    p = int(rng.integers(28, 98))
                    notes.append((t, min(duree, t + d * rng.uniform(0.5, 2.5)), p, vel(base_v), ca))
                t += d
        elif partie == "accords":
            ca = nouveau(int(rng.choice(MELODIQUES)))
            t, i = 0.0, 0
            bas = int(rng.integers(45, 62))
            base_v = rng.uniform(40, 100)
            while t < duree:
                d = temps * float(rng.choice([1, 2, 2, 4]))
                racine = bas + (tonique + gamme[degres[i % 64] % len(gamme)]) % 12
                acc = ACCORDS[int(rng.integers(len(ACCORDS)))]
                lie = rng.uniform(0.6, 1.2)
                for iv in acc:
                    if rng.random() < 0.9:
                        notes.append((t, min(duree, t + d * lie), racine + iv, vel(base_v), ca))
                t += d
                i += 1
        elif partie == "arpege":
            ca = nouveau(int(rng.choice(MELODIQUES)))
            t, i = 0.0, 0
            bas = int(rng.integers(40, 70))
            pas = temps * float(rng.choice([0.25, 0.5, 1 / 3]))
            base_v = rng.uniform(40, 100)
            while t < duree:
                racine = bas + (tonique + gamme[degres[i // 8 % 64] % len(gamme)]) % 12
                acc = ACCORDS[int(rng.integers(len(ACCORDS)))] if i % 8 == 0 else acc
                p = racine + acc[i % len(acc)] + 12 * (i // len(acc) % 2)
                notes.append((t, min(duree, t + pas * rng.uniform(0.8, 4)), p, vel(base_v), ca))
                t += pas
                i += 1
        elif partie == "melodie":
            ca = nouveau(int(rng.choice(MELODIQUES)))
            t = 0.0
            centre = int(rng.integers(60, 86))
            j = 0
            base_v = rng.uniform(50, 110)
            while t < duree:
                d = temps * float(rng.choice([0.25, 0.5, 0.5, 1, 1, 1.5, 2]))
                j = int(np.clip(j + rng.integers(-3, 4), -9, 9))
                oct_, deg = divmod(j, len(gamme))
                p = centre + 12 * oct_ + (gamme[deg] + tonique) % 12 - 6
                if rng.random() < 0.85:
                    notes.append((t, min(duree, t + d * rng.uniform(0.5, 1.3)), int(np.clip(p, 24, 99)), vel(base_v), ca))
                t += d
        elif partie == "basse":
            ca = nouveau(int(rng.choice(BASSES)))
            t, i = 0.0, 0
            bas = int(rng.integers(28, 46))
            base_v = rng.uniform(60, 115)
            while t < duree:
                d = temps * float(rng.choice([0.5, 1, 1, 2]))
                p = bas + (tonique + gamme[degres[i // 2 % 64] % len(gamme)]) % 12
                if rng.random() < 0.2:
                    p += 7
                notes.append((t, min(duree, t + d * rng.uniform(0.5, 1.0)), p, vel(base_v), ca))
                t += d
                i += 1
        else:  # free notes, no key
            ca = nouveau(int(rng.choice(MELODIQUES)))
            t = float(rng.uniform(0, 0.5))
            base_v = rng.uniform(40, 110)
            while t < duree:
                p = int(rng.integers(24, 100))
                d = float(rng.uniform(0.05, 1.5))
                notes.append((t, min(duree, t + d), p, vel(base_v), ca))
                t += float(rng.exponential(0.3))
    if avec_batterie:
        t = 0.0
        motif = rng.integers(0, 2, size=(3, 16))
        i = 0
        while t < duree:
            if motif[0, i % 16] or i % 8 == 0:
                batterie.append((t, 36, vel(100)))
            if motif[1, i % 16] and i % 4 == 2:
                batterie.append((t, int(rng.choice([38, 40])), vel(95)))
            if rng.random() < 0.7:
                batterie.append((t, int(rng.choice([42, 42, 44, 46, 51])), vel(70)))
            if rng.random() < 0.02:
                batterie.append((t, int(rng.choice([49, 57, 45, 47, 50])), vel(100)))
            t += temps / 2
            i += 1
    notes = [n for n in notes if n[1] - n[0] > 0.03 and 0 < n[2] < 128]
    return notes, programmes, batterie


def lire_wav(chemin):
    with wave.open(chemin, "rb") as w:
        n, c = w.getnframes(), w.getnchannels()
        x = np.frombuffer(w.readframes(n), dtype="<i2").astype(np.float32) / 32768
    return x.reshape(-1, c).mean(axis=1)


def rendre(rng, midi, sf, dossier, nom, n_images):
    wav = os.path.join(dossier, nom + ".wav")
    reverb = "1" if rng.random() < 0.5 else "0"
    chorus = "1" if rng.random() < 0.4 else "0"
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", "0.5", "-r", str(L.FREQ), "-T", "wav", "-O", "s16",
                    "-o", "synth.reverb.active=" + reverb, "-o", "synth.chorus.active=" + chorus,
                    "-o", "synth.cpu-cores=1", "-F", wav, sf, midi], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = lire_wav(wav)
    os.remove(wav)
    y = np.zeros(n_images, dtype=np.float32)
    y[: min(len(x), n_images)] = x[:n_images]
    return y


# The synthesizer's sound starts this much after its event (its 64-frame blocks).
RETARD = 80 / L.FREQ


def etiquettes(notes, T):
    """(T, 76) sounding and starting: frame t (time t / fps) lies in [start, end). Times are
    those of the sound."""
    fr = np.zeros((T, L.NP), dtype=np.float32)
    sons = [(tick(d) / 960 + RETARD, tick(f) / 960 + RETARD, p) for (d, f, p, _, _) in notes]
    for (d, f, p) in sons:
        if not (L.P0 <= p < L.P0 + L.NP):
            continue
        a = int(np.ceil(d * L.FPS - 1e-9))
        b = int(np.ceil(f * L.FPS - 1e-9))
        fr[max(a, 0):min(b, T), p - L.P0] = 1
    return fr, attaques(sons, T)


def attaques(notes, T):
    """(T, 76) starting: the two frames whose centres bracket the start (the start of a
    rendered note is known to a fraction of a frame only)."""
    on = np.zeros((T, L.NP), dtype=np.float32)
    for n in notes:
        d, p = n[0], int(n[2])
        if not (L.P0 <= p < L.P0 + L.NP):
            continue
        a = int(np.floor(d * L.FPS))
        on[max(a, 0):max(0, min(a + 2, T)), p - L.P0] = 1
    return on


def piece(graine, duree, evaluation, dossier):
    """The piece of this seed: mono sound at 22,050 Hz, its notes, labels (T, 76) × 2."""
    rng = np.random.default_rng(graine)
    avec_batterie = rng.random() < (0.4 if evaluation else 0.45)
    notes, programmes, batterie = composer(rng, duree, avec_batterie)
    n = int(duree * L.FREQ)
    os.makedirs(dossier, exist_ok=True)
    midi = os.path.join(dossier, f"{graine}.mid")
    ecrire_midi(midi, notes, programmes, [])
    sf = SF_EVALUATION if evaluation else SF_ENTRAINEMENT[int(rng.integers(3))]
    x = rendre(rng, midi, sf, dossier, f"{graine}-n", n)
    if batterie:
        ecrire_midi(midi, [], {}, batterie)
        sf_b = SF_EVALUATION if evaluation else SF_ENTRAINEMENT[int(rng.integers(3))]
        x = x + rendre(rng, midi, sf_b, dossier, f"{graine}-b", n) * float(rng.uniform(0.3, 1.2))
    os.remove(midi)
    x = x * float(10 ** (rng.uniform(-20, 6) / 20))
    T = n // L.PAS + 1
    fr, on = etiquettes(notes, T)
    notes = [(tick(d) / 960 + RETARD, tick(f) / 960 + RETARD, p, v, c) for (d, f, p, v, c) in notes if L.P0 <= p < L.P0 + L.NP]
    return x.astype(np.float32), notes, fr, on
