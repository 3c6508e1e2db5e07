// The remote-control area's settings: working folders, global shortcuts,
// MIDI control and the help bar; their types, and the rules the load applies.

import { declarerReglages, duType, objetRegle, type TableReglages } from '../../cadre/commun/index.ts';

declare module '../../cadre/commun/reglages.ts' {
  interface Reglages {
    /** Folders chosen for recordings, extracts and videos; empty: the default. */
    dosEnr: string;
    dosExt: string;
    dosVid: string;
    /** Media keys, the global shortcuts by order, MIDI control, its device and its mappings by action. */
    lgMedia: boolean;
    lgRacc: Record<string, unknown>;
    lgMidi: boolean;
    lgMidiApp: string;
    lgMidiMap: Record<string, unknown>;
    /** The help bar's shortcut line is off; its zoom. */
    piedRaccOff: boolean;
    liZoom?: number;
  }
}

export const REGLES_TELECOMMANDE: TableReglages<'dosEnr' | 'dosExt' | 'dosVid' | 'lgMedia' | 'lgRacc' | 'lgMidi' | 'lgMidiApp' | 'lgMidiMap' | 'piedRaccOff'> =
  {
    dosEnr: duType(''),
    dosExt: duType(''),
    dosVid: duType(''),
    lgMedia: duType(true),
    lgRacc: objetRegle(() => ({})),
    lgMidi: duType(false),
    lgMidiApp: duType(''),
    lgMidiMap: objetRegle(() => ({})),
    piedRaccOff: duType(false),
  };

declarerReglages(REGLES_TELECOMMANDE);
