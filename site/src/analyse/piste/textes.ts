// Texts of the whole-track analysis, in the six languages.
// The French table gives the keys: a key missing from another table is a type error.

import type { Texte } from '../../cadre/commun/index.ts';

const fr = {
  'vt.bpm.ecrit': 'BPM écrit dans le fichier',
  'vt.bpm.detecte': 'BPM détecté par Ulma',
} as const;

type Cle = keyof typeof fr;

const en: Record<Cle, Texte> = {
  'vt.bpm.ecrit': 'BPM written in the file',
  'vt.bpm.detecte': 'BPM detected by Ulma',
};
const de: Record<Cle, Texte> = {
  'vt.bpm.ecrit': 'In der Datei angegebenes BPM',
  'vt.bpm.detecte': 'Von Ulma erkanntes BPM',
};
const es: Record<Cle, Texte> = {
  'vt.bpm.ecrit': 'BPM escrito en el archivo',
  'vt.bpm.detecte': 'BPM detectado por Ulma',
};
const ptBR: Record<Cle, Texte> = {
  'vt.bpm.ecrit': 'BPM gravado no arquivo',
  'vt.bpm.detecte': 'BPM detectado pelo Ulma',
};
const ja: Record<Cle, Texte> = {
  'vt.bpm.ecrit': 'ファイルに記録された BPM',
  'vt.bpm.detecte': 'Ulma が検出した BPM',
};

export const TEXTES_PISTE: Record<string, Record<string, Texte>> = { fr, en, de, es, 'pt-BR': ptBR, ja };

declare module '../../cadre/commun/langues.ts' {
  interface Textes extends Record<Cle, true> {}
}
