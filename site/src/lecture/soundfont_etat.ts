// The SoundFont state the page last heard from the back end; written only by the
// SoundFont section (soundfont.ts), read by the error card.

import type { EtatSoundFont } from '../cadre/commun/index.ts';
import { NATIVE } from '../cadre/index.ts';
import { sansSoundFont } from './commun/soundfont.ts';

export const LOTH = {
  sf: null as EtatSoundFont | null,
  /** The back end does not know the SoundFont commands. */
  ancien: false,
  /** The choice dialog is open. */
  occupe: false,
};

/** No SoundFont can be used for MIDI files now. */
export function lhSansSf(): boolean {
  return sansSoundFont(NATIVE, LOTH.sf);
}

/** The name of the SoundFont MIDI files play with, or null when none can be used. */
export function soundFontUtilisable(): string | null {
  const sf = LOTH.sf;
  if (!sf || lhSansSf() || sf.chemin === null) return null;
  return sf.nom ?? sf.chemin;
}
