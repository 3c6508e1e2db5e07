// A small generated piece for the window tests: drums, bass, chords and a melody at a known
// tempo, metre and chord progression, deterministic from a seed. The same score gives a
// WAV synthesised here (no sound font, no package) and a Standard MIDI File that the
// program plays through its own FluidSynth renderer. `partition` gives the truth a test
// compares with (beats, bars, chords, notes).

import { writeFileSync } from 'node:fs';

const NOMS = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };

/** 'Am', 'F#', 'Bb', 'C' → { fondamentale: 0..11, mineur }. */
export function lireAccord(nom) {
  const m = /^([A-G])([#b]?)(m?)$/.exec(nom);
  if (!m) throw new Error(`accord inconnu : ${nom}`);
  const alt = m[2] === '#' ? 1 : m[2] === 'b' ? -1 : 0;
  return { fondamentale: (NOMS[m[1]] + alt + 12) % 12, mineur: m[3] === 'm' };
}

export function hasard(graine) {
  let a = graine >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const KICK = 36;
export const CAISSE = 38;
export const CHARLESTON = 42;

/**
 * The score. Times are in beats. Voices: 'accords', 'basse', 'melodie' (pitched, MIDI
 * numbers) and 'batterie' (General MIDI drum keys: 36 kick, 38 snare, 42 closed hi-hat).
 * Kick on the first beat of the bar and, in 4/4, on the third; snare on the off beats
 * (2 and 4 in 4/4, 2 and 3 in 3/4); closed hi-hat on every half beat.
 */
export function partition({
  bpm = 120,
  temps = 4,
  accords = ['Am', 'F', 'C', 'G'],
  mesures = 16,
  batterie = true,
  basse = true,
  melodie = true,
  graine = 1,
} = {}) {
  const h = hasard(graine);
  const notes = [];
  const suite = [];
  for (let b = 0; b < mesures; b++) {
    const nom = accords[b % accords.length];
    const { fondamentale, mineur } = lireAccord(nom);
    suite.push(nom);
    const t0 = b * temps;
    // Chord in the middle register (root position around A3..G#4), held for the bar.
    const base = 57 + ((fondamentale - 9 + 12) % 12);
    const tons = [base, base + (mineur ? 3 : 4), base + 7];
    for (const n of tons) notes.push({ voix: 'accords', debut: t0, duree: temps - 0.1, note: n, force: 0.55 });
    if (basse) {
      const nb = 33 + ((fondamentale - 9 + 12) % 12);
      for (let k = 0; k < temps; k += temps === 4 ? 2 : 1) notes.push({ voix: 'basse', debut: t0 + k, duree: 0.9, note: nb, force: 0.8 });
    }
    if (melodie) {
      const echelle = [0, 2, mineur ? 3 : 4, 5, 7, 9, mineur ? 10 : 11];
      for (let k = 0; k < temps; k++) {
        if (h() < 0.2) continue;
        const degre = k === 0 ? [0, 2, 4][Math.floor(h() * 3)] : Math.floor(h() * echelle.length);
        const n = 72 + ((fondamentale + echelle[degre]) % 12);
        notes.push({ voix: 'melodie', debut: t0 + k, duree: 0.8, note: n, force: 0.6 });
      }
    }
    if (batterie) {
      for (let k = 0; k < temps; k++) {
        const fort = k === 0 || (temps === 4 && k === 2);
        notes.push({ voix: 'batterie', debut: t0 + k, duree: 0.25, note: fort ? KICK : CAISSE, force: fort ? 1 : 0.8 });
      }
      for (let k = 0; k < 2 * temps; k++) notes.push({ voix: 'batterie', debut: t0 + k / 2, duree: 0.1, note: CHARLESTON, force: k % 2 ? 0.35 : 0.5 });
    }
  }
  notes.sort((a, b) => a.debut - b.debut || a.note - b.note);
  const sec = 60 / bpm;
  return {
    bpm,
    temps,
    duree: mesures * temps * sec,
    battements: Array.from({ length: mesures * temps }, (_, i) => i * sec),
    mesures: Array.from({ length: mesures }, (_, i) => i * temps * sec),
    accords: suite,
    notes: notes.map((n) => ({ ...n, t: n.debut * sec, s: n.duree * sec })),
  };
}

const FREQ = 44100;
const hz = (n) => 440 * 2 ** ((n - 69) / 12);

/** Adds one voice's note into the left and right planes. */
function jouer(g, d, n, bruit) {
  const i0 = Math.round(n.t * FREQ);
  const ajouter = (len, f, pan = 0) => {
    const gl = Math.cos(((pan + 1) * Math.PI) / 4);
    const gr = Math.sin(((pan + 1) * Math.PI) / 4);
    for (let i = 0; i < len && i0 + i < g.length; i++) {
      const v = f(i / FREQ);
      g[i0 + i] += v * gl;
      d[i0 + i] += v * gr;
    }
  };
  const f0 = hz(n.note);
  if (n.voix === 'batterie') {
    if (n.note === KICK) {
      // A sine falling from 120 Hz to 45 Hz with a short click.
      ajouter(Math.round(0.35 * FREQ), (t) => {
        const ph = 2 * Math.PI * (45 * t + 75 * 0.04 * (1 - Math.exp(-t / 0.04)));
        return n.force * (0.9 * Math.sin(ph) * Math.exp(-t / 0.12) + (t < 0.002 ? 0.3 : 0));
      });
    } else if (n.note === CAISSE) {
      ajouter(
        Math.round(0.2 * FREQ),
        (t) => n.force * (0.45 * bruit() * Math.exp(-t / 0.05) + 0.3 * Math.sin(2 * Math.PI * 185 * t) * Math.exp(-t / 0.03)),
        0.1,
      );
    } else {
      let prec = 0;
      ajouter(
        Math.round(0.06 * FREQ),
        (t) => {
          const b = bruit();
          const v = b - prec;
          prec = b;
          return n.force * 0.25 * v * Math.exp(-t / 0.015);
        },
        0.3,
      );
    }
    return;
  }
  const len = Math.round((n.s + 0.15) * FREQ);
  const harmoniques = n.voix === 'basse' ? [1, 0.5, 0.3, 0.2] : n.voix === 'melodie' ? [1, 0.3, 0.12] : [1, 0.5, 0.3, 0.18, 0.1];
  const niveau = n.voix === 'basse' ? 0.4 : n.voix === 'melodie' ? 0.22 : 0.12;
  const pan = n.voix === 'melodie' ? -0.2 : 0;
  ajouter(
    len,
    (t) => {
      const att = Math.min(1, t / 0.01);
      const fin = t > n.s ? Math.max(0, 1 - (t - n.s) / 0.15) : 1;
      const dec = n.voix === 'accords' ? 0.6 + 0.4 * Math.exp(-t / 0.5) : Math.exp(-t / 1.2);
      let v = 0;
      for (let k = 0; k < harmoniques.length; k++) v += harmoniques[k] * Math.sin(2 * Math.PI * f0 * (k + 1) * t);
      return n.force * niveau * att * fin * dec * v;
    },
    pan,
  );
}

/** The piece as a 44.1 kHz 16-bit stereo WAV, peaks at about −2 dBFS. */
export function morceauWav(options = {}) {
  const p = partition(options);
  const n = Math.ceil((p.duree + 0.5) * FREQ);
  const g = new Float32Array(n);
  const d = new Float32Array(n);
  const bruit = hasard((options.graine ?? 1) * 7919 + 3);
  const blanc = () => 2 * bruit() - 1;
  for (const note of p.notes) jouer(g, d, note, blanc);
  let crete = 1e-9;
  for (let i = 0; i < n; i++) crete = Math.max(crete, Math.abs(g[i]), Math.abs(d[i]));
  const k = (0.8 * 32767) / crete;
  const b = Buffer.alloc(44 + n * 4);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n * 4, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(2, 22);
  b.writeUInt32LE(FREQ, 24);
  b.writeUInt32LE(FREQ * 4, 28);
  b.writeUInt16LE(4, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(n * 4, 40);
  for (let i = 0; i < n; i++) {
    b.writeInt16LE(Math.round(g[i] * k), 44 + i * 4);
    b.writeInt16LE(Math.round(d[i] * k), 46 + i * 4);
  }
  return b;
}

const vlq = (v) => {
  const o = [v & 0x7f];
  while ((v >>= 7)) o.unshift((v & 0x7f) | 0x80);
  return o;
};

function piste(evenements) {
  evenements.sort((a, b) => a.tic - b.tic || a.ordre - b.ordre);
  const o = [];
  let tic = 0;
  for (const e of evenements) {
    o.push(...vlq(e.tic - tic), ...e.octets);
    tic = e.tic;
  }
  o.push(0, 0xff, 0x2f, 0);
  const t = Buffer.alloc(8);
  t.write('MTrk', 0);
  t.writeUInt32BE(o.length, 4);
  return Buffer.concat([t, Buffer.from(o)]);
}

/** The piece as a type-1 Standard MIDI File (480 ticks a beat): chords on piano, bass, flute, drums on channel 10. */
/**
 * A score (`partition`'s shape: bpm, temps, notes in beats) as a type-1 Standard MIDI File
 * (480 ticks a beat), with the General MIDI programmes of its chords, bass and melody.
 */
export function midiDe(p, instr = { accords: 0, basse: 33, melodie: 73 }) {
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
  const voies = { accords: [0, instr.accords], basse: [1, instr.basse], melodie: [2, instr.melodie], batterie: [9, 0] };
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

export function morceauMidi(options = {}) {
  return midiDe(partition(options));
}

/** Writes the piece: a MIDI file for a .mid or .midi name, else a WAV. Returns its score. */
export function ecrireMorceau(chemin, options = {}) {
  writeFileSync(chemin, /\.midi?$/i.test(chemin) ? morceauMidi(options) : morceauWav(options));
  return partition(options);
}
