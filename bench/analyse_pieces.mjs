// The benchmark set of the music analysis: generated pieces with a known truth (tempo,
// metre, key, the chord of every bar, the kick times), written as Standard MIDI Files.
// Tempi from 60 to 180 BPM, 3/4 and 4/4, major and minor keys on every tonic, several
// chord progressions and instruments, with and without drums; about 30 s each.

import { writeFileSync } from 'node:fs';
import { hasard, midiDe } from '../e2e/musique.mjs';

const NOMS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

/** Progressions as [semitones above the tonic, minor triad] per bar. */
const MAJEUR = [
  [
    [0, false],
    [7, false],
    [9, true],
    [5, false],
  ],
  [
    [0, false],
    [5, false],
    [7, false],
    [0, false],
  ],
  [
    [0, false],
    [9, true],
    [5, false],
    [7, false],
  ],
  [
    [2, true],
    [7, false],
    [0, false],
    [0, false],
  ],
  [
    [0, false],
    [4, true],
    [5, false],
    [7, false],
  ],
];
const MINEUR = [
  [
    [0, true],
    [5, true],
    [7, false],
    [0, true],
  ],
  [
    [0, true],
    [8, false],
    [5, true],
    [7, false],
  ],
  [
    [0, true],
    [10, false],
    [8, false],
    [7, false],
  ],
  [
    [0, true],
    [3, false],
    [5, true],
    [7, false],
  ],
];
const ACCORDS_INSTR = [0, 4, 48, 16, 24, 1];
const BASSES = [32, 33, 38, 34];
const CHANTS = [73, 40, 65, 56, 71, 11];

/** Piece i of the set: its settings, its notes (beats) and its truth (seconds). */
export function piece(i) {
  const h = hasard(1000 + i);
  const tonique = (i * 7) % 12;
  const mineur = i % 2 === 1;
  const bpm = 60 + ((i * 53) % 121);
  const temps = i % 3 === 0 ? 3 : 4;
  const batterie = i % 4 !== 1;
  const prog = (mineur ? MINEUR : MAJEUR)[Math.floor(i / 2) % (mineur ? MINEUR.length : MAJEUR.length)];
  const sec = 60 / bpm;
  const mesures = Math.max(8, Math.min(32, Math.round(30 / (temps * sec) / 4) * 4));
  const instr = { accords: ACCORDS_INSTR[i % ACCORDS_INSTR.length], basse: BASSES[i % BASSES.length], melodie: CHANTS[(i * 5) % CHANTS.length] };
  const gamme = (dominante) => (mineur ? [0, 2, 3, 5, 7, 8, dominante ? 11 : 10] : [0, 2, 4, 5, 7, 9, 11]);
  const notes = [];
  const accords = [];
  for (let b = 0; b < mesures; b++) {
    const [deg, min] = prog[b % prog.length];
    const racine = (tonique + deg) % 12;
    accords.push({ racine, mineur: min, nom: NOMS[racine] + (min ? 'm' : '') });
    const t0 = b * temps;
    const tons = [0, min ? 3 : 4, 7].map((iv) => (racine + iv) % 12);
    // Close voicing in G3..F#4, whatever the inversion.
    for (const pc of tons) notes.push({ voix: 'accords', debut: t0, duree: temps - 0.05, note: 55 + ((pc - 7 + 12) % 12), force: 0.6 });
    const basse = 36 + ((racine - 0 + 12) % 12);
    for (let k = 0; k < temps; k += temps === 4 ? 2 : 1)
      notes.push({ voix: 'basse', debut: t0 + k, duree: (temps === 4 ? 2 : 1) - 0.1, note: basse, force: 0.75 });
    const g = gamme(deg === 7 && !min);
    for (let k = 0; k < temps; k++) {
      if (h() < 0.2) continue;
      const pc = k === 0 ? tons[Math.floor(h() * 3)] : (tonique + g[Math.floor(h() * g.length)]) % 12;
      notes.push({ voix: 'melodie', debut: t0 + k, duree: 0.9, note: 67 + ((pc - 7 + 12) % 12), force: 0.55 + 0.2 * h() });
    }
    if (batterie) {
      for (let k = 0; k < temps; k++) {
        const fort = k === 0 || (temps === 4 && k === 2);
        if (fort) notes.push({ voix: 'batterie', debut: t0 + k, duree: 0.2, note: 36, force: 0.95 });
        if (k > 0 && (temps === 3 || k % 2 === 1)) notes.push({ voix: 'batterie', debut: t0 + k, duree: 0.2, note: 38, force: 0.8 });
      }
      for (let k = 0; k < 2 * temps; k++) notes.push({ voix: 'batterie', debut: t0 + k / 2, duree: 0.1, note: 42, force: k % 2 ? 0.35 : 0.5 });
    }
  }
  return {
    nom: `p${String(i).padStart(2, '0')}-${bpm}bpm-${temps}-${NOMS[tonique]}${mineur ? 'm' : ''}${batterie ? '' : '-sans'}`,
    bpm,
    temps,
    batterie,
    instr,
    notes,
    verite: {
      bpm,
      temps,
      ton: { tonique, mineur },
      mesure: temps * sec,
      accords,
      duree: mesures * temps * sec,
      kicks: notes.filter((n) => n.voix === 'batterie' && n.note === 36).map((n) => n.debut * sec),
    },
  };
}

/** Writes piece i's MIDI file at `chemin`; returns the piece. */
export function ecrirePiece(i, chemin) {
  const p = piece(i);
  writeFileSync(chemin, midiDe(p, p.instr));
  return p;
}
