// Playback's face: the only entry of the other areas into playback (the
// player, the transport, the outputs). Its state is read here (`lecture`,
// read only) and changed through its functions.

// The area's settings are declared before any of its modules reads them.
import './commun/reglages.ts';
import { ST } from './etat.ts';
import { SO } from './minuterie.ts';
import { VO } from './volume.ts';

export { busLecture, type EvenementsLecture } from './evenements.ts';
export { installerEcoute, installerLecteur } from './installation.ts';
export { installerGestes } from './gestes.ts';
export { installerSoundFont } from './soundfont.ts';
export {
  installerTransport,
  repeindreInfosPiste,
  surInfosPiste,
  pasBoucle,
  resumeGarde,
  surPasBoucle,
  tempsDeBoucle,
  tempsSuiviParBoucle,
} from './transport.ts';
export { resumeBande, resumeSommeil, setBande, setSommeil } from './minuterie.ts';
export { basculerMuet, setVol, texteDb } from './volume.ts';
export { laBascule, laChoisirMode, laModeSuivant, reglagesEcoute } from './ecoute.ts';
export { lhAdopter } from './soundfont.ts';
export { lhSansSf, soundFontUtilisable } from './soundfont_etat.ts';
export { LH_MIDI } from './commun/soundfont.ts';
export { dur, goNext, goPrev, poserRegion, regionAB, seek, step, stop, toggle, toggleAuto, toggleKeepPos, toggleLoop, toggleShuffle } from './transport.ts';
export { audio, surNouveauLecteur, type Lecteur } from './lecteur.ts';
export { analyseursGraphe, finGraphe } from './graphe.ts';
export { jlog } from './recuperation.ts';
export { pasDe, SOMMEIL_PAS, type PasSommeil } from './commun/volume.ts';

/** Playback's state as the other areas see it: read only. */
export const lecture: Readonly<typeof ST> = ST;
/** The volume's state (mute, fades): read only. */
export const volumeLu: Readonly<typeof VO> = VO;
/** The sleep timer and the tape speed: read only. */
export const minuterieLue: Readonly<typeof SO> = SO;
