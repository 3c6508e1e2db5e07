// The benchmark set of the music analysis: generated pieces with a known truth (tempo,
// metre, key, the chord of every bar, the kick times), written as Standard MIDI Files.
// Tempi from 60 to 180 BPM, 3/4 and 4/4, major and minor keys on every tonic, several
// chord progressions and instruments, with and without drums; about 30 s each.

import { writeFileSync } from 'node:fs';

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

function hasard(graine) {
  let a = graine >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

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

const vlq = (v) => {
  const o = [v & 0x7f];
  while ((v >>= 7)) o.unshift((v & 0x7f) | 0x80);
  return o;
};

function piste(ev) {
  ev.sort((a, b) => a.tic - b.tic || a.ordre - b.ordre);
  const o = [];
  let tic = 0;
  for (const e of ev) {
    o.push(...vlq(e.tic - tic), ...e.octets);
    tic = e.tic;
  }
  o.push(0, 0xff, 0x2f, 0);
  const t = Buffer.alloc(8);
  t.write('MTrk', 0);
  t.writeUInt32BE(o.length, 4);
  return Buffer.concat([t, Buffer.from(o)]);
}

/** The piece as a type-1 Standard MIDI File (480 ticks a beat). */
export function midiDe(p) {
  const TPB = 480;
  const us = Math.round(60000000 / p.bpm);
  const tete = Buffer.alloc(14);
  tete.write('MThd', 0);
  tete.writeUInt32BE(6, 4);
  tete.writeUInt16BE(1, 8);
  tete.writeUInt16BE(5, 10);
  tete.writeUInt16BE(TPB, 12);
  const tempo = piste([
    { tic: 0, ordre: 0, octets: [0xff, 0x51, 3, (us >> 16) & 0xff, (us >> 8) & 0xff, us & 0xff] },
    { tic: 0, ordre: 1, octets: [0xff, 0x58, 4, p.temps, 2, 24, 8] },
  ]);
  const voies = { accords: [0, p.instr.accords], basse: [1, p.instr.basse], melodie: [2, p.instr.melodie], batterie: [9, 0] };
  const pistes = Object.entries(voies).map(([voix, [canal, programme]]) => {
    const ev = canal === 9 ? [] : [{ tic: 0, ordre: 0, octets: [0xc0 | canal, programme] }];
    for (const n of p.notes.filter((x) => x.voix === voix)) {
      const vel = Math.max(1, Math.min(127, Math.round(n.force * 110)));
      ev.push({ tic: Math.round(n.debut * TPB), ordre: 2, octets: [0x90 | canal, n.note, vel] });
      ev.push({ tic: Math.round((n.debut + n.duree) * TPB), ordre: 1, octets: [0x80 | canal, n.note, 0] });
    }
    return piste(ev);
  });
  return Buffer.concat([tete, tempo, ...pistes]);
}

/** Writes piece i's MIDI file at `chemin`; returns the piece. */
export function ecrirePiece(i, chemin) {
  const p = piece(i);
  writeFileSync(chemin, midiDe(p));
  return p;
}
