// The per-frame harmony's DOM-free face: chords and key of the playing sound, the chord
// path of what the note reader has read, the note colours and the names.

export * from './accords.ts';
export * from './couleurs.ts';
export * from './harmonie.ts';
export * from './etendue.ts';
