// The track information line under the track's name, without the page: the format, the
// rate, the sample size, the channels, the size and the folder, joined by " · ", with
// how the program plays the files only it plays (DSD, MIDI, multitrack Ogg).

import type { Traduire } from '../../cadre/commun/index.ts';
import { familleDsd, LH_DSD, LH_EXT, LH_MIDI, nomDsd } from './soundfont.ts';

/** What the line is made of; 0 for an unknown number. */
export interface DonneesInfo {
  /** The extension, without its dot. */
  ext: string;
  sr: number;
  bits: number;
  flottant: boolean;
  ch: number;
  taille: number | null;
  /** The folder's path as shown. */
  dossier: string;
  /** The file's name, shown after the folder when the title comes from a tag. */
  nomFichier: string | null;
}

export interface FormatsInfo {
  tr: Traduire;
  /** A number with at most `dec` decimals in the page language. */
  nombre: (n: number, dec: number) => string;
  /** A size in the page's size text. */
  taille: (octets: number) => string;
}

const khz = (sr: number, f: FormatsInfo) => f.nombre(Math.round(sr / 100) / 10, 1);

/** The parts of the line, in order. */
export function partiesInfo(d: DonneesInfo, f: FormatsInfo): string[] {
  const { tr } = f;
  const ext = d.ext.toLowerCase();
  const p: string[] = [];
  if (d.ext) p.push(d.ext.toUpperCase());
  let bits = d.bits > 0;
  if (d.sr > 0) {
    if (LH_DSD.has(ext) && d.sr > 1_000_000) {
      // A 1-bit stream: its DSD name, its rate in MHz and the PCM rate it is played at.
      p.push(nomDsd(d.sr), `${f.nombre(d.sr / 1_000_000, 4)} MHz`, tr('lh.info.dsd', { f: khz(2 * familleDsd(d.sr), f) }));
      bits = false;
    } else if (LH_MIDI.has(ext)) {
      p.push(tr('lh.info.midi', { f: khz(d.sr, f) }));
    } else {
      p.push(`${khz(d.sr, f)} kHz`);
    }
  }
  if (bits) p.push(tr(d.flottant ? 'ti.bitsF' : 'ti.bits', { n: d.bits }));
  if (d.ch > 0) {
    if (LH_EXT.has(ext) && !LH_MIDI.has(ext) && !LH_DSD.has(ext) && d.ch > 2) p.push(tr('lh.info.mogg', { n: d.ch }));
    else p.push(d.ch === 1 ? tr('ti.mono') : d.ch === 2 ? tr('ti.stereo') : tr('ti.canaux', { n: d.ch }));
  }
  if (d.taille !== null && d.taille > 0) p.push(f.taille(d.taille));
  const lieu = [d.dossier, d.nomFichier].filter((x): x is string => !!x).join(' / ');
  if (lieu) p.push(lieu);
  return p;
}

export const ligneInfo = (d: DonneesInfo, f: FormatsInfo): string => partiesInfo(d, f).join(' · ');
